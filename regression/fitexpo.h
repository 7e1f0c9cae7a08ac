#pragma once
// Model unit of the sum of exponentials y = Ymin + A1.exp(-a1.x) + ... + AN.exp(-aN.x).
// Parameters: Ymin at 0 (only with the constant term), then Ai at 2i - 1 and ai at 2i.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitexpo {

using matrices::PVECTOR;

extern int32_t N_EXP;   // 1: number of exponentials
extern bool CONSTERM;   // false

// The characteristic polynomial has fewer real roots than exponentials.
inline constexpr int32_t NO_REAL_ROOT = -2;

// N_EXP := CSTPAR[0] rounded half to even, only when above 0; CONSTERM := (CSTPAR[1] = 1).
void INITMODEL(const PVECTOR& CSTPAR);
std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D);
// Start values by the integral method (X ascending): the rates are the real roots of the
// characteristic polynomial of a linear fit on the repeated trapezoidal integrals, the
// amplitudes a second linear fit. METHOD 0 unweighted, 1 weighted; -1 for another METHOD or
// a failed linear fit, NO_REAL_ROOT, else 0.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B);

}  // namespace fitexpo
