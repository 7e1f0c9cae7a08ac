#pragma once
// Model unit of the straight line y = a + b.x.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitlin {

using matrices::PMATRIX;
using matrices::PVECTOR;

std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
// METHOD 0 unweighted, 1 weighted; any other value returns -1.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B, const PMATRIX& V);

}  // namespace fitlin
