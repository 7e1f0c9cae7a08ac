#pragma once
// Model unit of the logistic curve y = A + (B - A) / [1 + exp(-a.x + b)] (A = 0 without the
// constant term). Parameters: A at 0 (only with the constant term), B, a, b at 1, 2, 3.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitlogis {

using matrices::PVECTOR;

extern bool CONSTERM;  // true

// CONSTERM := (CSTPAR[0] = 1).
void INITMODEL(const PVECTOR& CSTPAR);
std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D);
// Selection sort of X and Y together, in place, by ascending X (equal X keep their order of
// first appearance at the front).
void SORTPOINTS(const PVECTOR& X, const PVECTOR& Y, int32_t N);
// Sorts X and Y (they stay sorted); A := Y[1] (0 without the constant term), B := Y[N]; then
// the weighted logit line of the points strictly inside the X range gives a and b. The line
// fit's code; a and b are written only on success.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B);

}  // namespace fitlogis
