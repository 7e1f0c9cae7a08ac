#pragma once
// Eigenvalues of a real upper Hessenberg matrix by the shifted double QR iteration, with
// balancing, and the roots of a real polynomial as the eigenvalues of its companion matrix.
#include <cstdint>

#include "regression/matrices.h"

namespace eigen {

using matrices::PMATRIX;
using matrices::PVECTOR;

// Scales rows and columns of A[Lbound..Ubound] by powers of 2 (a similarity transform) until
// the off-diagonal row and column norms are balanced. A range that does not fit A is left alone.
void BALANCE(const PMATRIX& A, int32_t Lbound, int32_t Ubound);

// All eigenvalues of the upper Hessenberg matrix A[Lbound..Ubound] (overwritten), in the
// order they deflate from Ubound downward; a complex pair takes two neighbouring indices,
// the negative imaginary part first. MAT_NON_CONV when an eigenvalue (or pair) has not
// deflated after 30 iterations: the ones found so far stay. MAT_BAD_ARG, with nothing
// touched, when the range does not fit A or the vectors.
int32_t HQR(const PMATRIX& A, int32_t Lbound, int32_t Ubound, const PVECTOR& Lambda_Re,
            const PVECTOR& Lambda_Im);

// Roots of Coef[0] + Coef[1].x + ... + Coef[Deg].x^Deg in X_Re[1..Deg], X_Im[1..Deg], sorted
// by ascending real part; X_Re and X_Im need room for 0..Deg. On MAT_NON_CONV they hold the
// unsorted partial output at 0..Deg-1. MAT_BAD_ARG, with nothing touched, for Deg < 1,
// Coef[Deg] = 0 or vectors too small.
int32_t ROOTPOL(const PVECTOR& Coef, int32_t Deg, const PVECTOR& X_Re, const PVECTOR& X_Im);

}  // namespace eigen
