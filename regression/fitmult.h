#pragma once
// Model unit of the multiple linear regression y = b0 + b1.x1 + ... + bNVAR.xNVAR.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitmult {

using matrices::PMATRIX;
using matrices::PVECTOR;

// Model constants: number of explanatory variables, and whether b0 is in the model.
extern int32_t NVAR;     // 2
extern bool CONSTERM;    // true

// NVAR := CSTPAR[0] rounded half to even; CONSTERM := (CSTPAR[1] = 1).
void INITMODEL(const PVECTOR& CSTPAR);
// The model's text for nvar maps, with or without b0.
std::string funcNameOf(int32_t nvar, bool constTerm);
std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
// (B[0] when CONSTERM) + sum of B[i].X[i], i = 1..NVAR; X[0] is not read.
double REGFUNC(const PVECTOR& X, const PVECTOR& B);
// METHOD 0 unweighted, 1 weighted; any other value returns -1.
int32_t FITMODEL(int32_t METHOD, const PMATRIX& U, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B, const PMATRIX& V);

}  // namespace fitmult
