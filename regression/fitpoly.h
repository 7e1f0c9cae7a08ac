#pragma once
// Model unit of the polynomial y = b0 + b1.x + ... + bDEG.x^DEG.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitpoly {

using matrices::PMATRIX;
using matrices::PVECTOR;

extern int32_t DEG;  // 2

// DEG := CSTPAR[0] rounded half to even, only when that is above 1.
void INITMODEL(const PVECTOR& CSTPAR);
std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
// Exact least-squares fit: METHOD 0 unweighted, 1 weighted; any other value returns -1.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B, const PMATRIX& V);

}  // namespace fitpoly
