#pragma once
// Model unit of the Michaelis-Menten curve y = Ymax . x / (Km + x).
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitmich {

using matrices::PVECTOR;

std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
// Derivatives at X; Y is the model value there.
void DERIVPROC(double X, double Y, const PVECTOR& B, const PVECTOR& D);
// Weighted double-reciprocal line through (1/x, 1/y) of the points with x > 0 and y > 0,
// weights y^4 (times W when METHOD = 1). The line fit's code, or MAT_SINGUL when its
// intercept is 0 (no finite Ymax); B is written only on success.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B);

}  // namespace fitmich
