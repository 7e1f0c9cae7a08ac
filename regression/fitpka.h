#pragma once
// Model unit of the titration curve y = A + (B - A) / [1 + 10^(pKa - x)].
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitpka {

using matrices::PVECTOR;

std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D);
// Selection sort of X and Y together, in place, by ascending X.
void SORTPOINTS(const PVECTOR& X, const PVECTOR& Y, int32_t N);
// Sorts X and Y (they stay sorted); A := Y[1], B := Y[N]; pKa := the x of the last crossing
// of the mid-level (kept when the curve never crosses it). 0, or MAT_BAD_ARG without points.
int32_t FITMODEL(const PVECTOR& X, const PVECTOR& Y, int32_t N, const PVECTOR& B);

}  // namespace fitpka
