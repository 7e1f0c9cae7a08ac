#pragma once
// Model unit of the rational fraction
// y = (p0 + p1.x + ... + pDEG1.x^DEG1) / (1 + q1.x + ... + qDEG2.x^DEG2).
// Parameters: p0..pDEG1 at 0..DEG1 (p0 only with the constant term), q1..qDEG2 after them.
#include <cstdint>
#include <string>

#include "regression/matrices.h"

namespace fitfrac {

using matrices::PVECTOR;

extern int32_t DEG1;    // 1: numerator degree
extern int32_t DEG2;    // 1: denominator degree
extern bool CONSTERM;   // true

// DEG1, DEG2 := CSTPAR[0], CSTPAR[1] rounded half to even, each only when above 0;
// CONSTERM := (CSTPAR[2] = 1).
void INITMODEL(const PVECTOR& CSTPAR);
std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
double REGFUNC(double X, const PVECTOR& B);
// Derivatives at X; Y is the model value there.
void DERIVPROC(double X, double Y, const PVECTOR& B, const PVECTOR& D);
// Linearised fit Y = p0 + p1.x + ... - q1.x.Y - ...; METHOD 0 unweighted, 1 weighted, any
// other value -1. Without the constant term B[0] := 0.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B);

}  // namespace fitfrac
