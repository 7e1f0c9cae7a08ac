#pragma once
// Polynomials and rational fractions, and the real roots of a polynomial: closed forms up to
// the third degree, the companion matrix beyond.
#include <cstdint>

#include "regression/matrices.h"

namespace polynom {

using matrices::PVECTOR;

// Highest degree solved in closed form.
inline constexpr int32_t MAXDEG = 3;

// COEF[0] + COEF[1].X + ... + COEF[DEG].X^DEG, by Horner.
double POLY(double X, const PVECTOR& COEF, int32_t DEG);
// Numerator COEF[0..DEG1] over 1 + COEF[DEG1 + 1].X + ... + COEF[DEG1 + DEG2].X^DEG2.
double RFRAC(double X, const PVECTOR& COEF, int32_t DEG1, int32_t DEG2);

// Real roots of a polynomial of degree 1 to 3 in X[1..], ascending; returns their number.
// Complex roots are not reported. A degree outside 1..3, or a leading coefficient of 0,
// gives 0 with X untouched. Repeated roots at a vanishing discriminant are given in full
// (x^2: 0 twice; a triple root three times).
int32_t ROOTPOL3(const PVECTOR& COEF, int32_t DEG, const PVECTOR& X);
// Real roots of a polynomial of any degree in X[1..], ascending; X[count + 1..DEG] := 0
// beyond the third degree. 0 with X untouched when the eigenvalue road fails.
int32_t RROOTPOL(const PVECTOR& COEF, int32_t DEG, const PVECTOR& X);

}  // namespace polynom
