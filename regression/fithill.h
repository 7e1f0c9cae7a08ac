#pragma once
// Model unit of the Hill curve y = Ymax . x^n / (K^n + x^n).
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fithill {

using matrices::PVECTOR;

std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
// At X = 0: 0 for a positive exponent, else Ymax.
double REGFUNC(double X, const PVECTOR& B);
// Derivatives at X; Y is the model value there.
void DERIVPROC(double X, double Y, const PVECTOR& B, const PVECTOR& D);
// Ymax := the largest Y; weighted Hill plot, ln(Ymax/y - 1) against ln x, of the points with
// x > 0 and 0 < y < Ymax. The line fit's code, or MAT_SINGUL when its slope is 0 (no
// exponent); B is written only on success.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B);

}  // namespace fithill
