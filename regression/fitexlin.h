#pragma once
// Model unit of the increasing exponential with a linear term y = A[1 - exp(-k.x)] + B.x.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitexlin {

using matrices::PVECTOR;

std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D);
// Start values from the slopes at both ends of the curve (points in ascending X): 0.
// MAT_BAD_ARG for fewer than 2 points, MAT_SINGUL (B untouched) when the chosen points have
// equal X or the intercept A comes out 0.
int32_t FITMODEL(const PVECTOR& X, const PVECTOR& Y, int32_t N, const PVECTOR& B);

}  // namespace fitexlin
