#pragma once
// Model unit of the power law y = A.x^n.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitpower {

using matrices::PVECTOR;

std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
// Derivatives at X; Y is the model value there.
void DERIVPROC(double X, double Y, const PVECTOR& B, const PVECTOR& D);
// Weighted line through (ln x, ln y) of the points with x > 0 and y > 0, weights y^2 (times
// W when METHOD = 1). The line fit's code; B is written only on success.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B);

}  // namespace fitpower
