/*
 * Inverts A in place by Gauss-Jordan elimination with full pivoting and solves for any right-hand
 * columns past Ub1. Each step records its pivot's row and column swaps and folds the pivot into
 * the determinant. The swaps are undone in reverse at the end. On MATERRDIM nothing is touched. On
 * MATSING, A is left partly reduced.
 */
#include "curvefit/ugausjor.h"

#include <cmath>

#include "curvefit/uminmax.h"

namespace ugausjor {

using namespace utypes;

void GAUSSJORDAN(const TMatrix& A, int32_t Lb, int32_t Ub1, int32_t Ub2, double& Det) {
    if (Ub1 > Ub2) {
        SETERRCODE(MATERRDIM);
        return;
    }
    TIntVector PROW, PCOL;
    TVector MCOL;
    DIMINTVECTOR(PROW, Ub1);
    DIMINTVECTOR(PCOL, Ub1);
    DIMVECTOR(MCOL, Ub1);
    Det = 1.0;

    for (int32_t K = Lb; K <= Ub1; ++K) {
        // The first largest magnitude in row-major order wins.
        double Pvt = A[K][K];
        int32_t IK = K, JK = K;
        for (int32_t I = K; I <= Ub1; ++I)
            for (int32_t J = K; J <= Ub1; ++J)
                if (std::fabs(A[I][J]) > std::fabs(Pvt)) {
                    Pvt = A[I][J];
                    IK = I;
                    JK = J;
                }
        PROW[K] = IK;
        PCOL[K] = JK;

        // The pivot enters Det before the singularity test, so on MATSING Det already includes the
        // tiny pivot. Each swap flips the sign.
        Det *= Pvt;
        if (IK != K) Det = -Det;
        if (JK != K) Det = -Det;

        if (std::fabs(Pvt) < MACHEP) {
            SETERRCODE(MATSING);
            return;
        }

        if (IK != K)
            for (int32_t J = Lb; J <= Ub2; ++J) uminmax::FSWAP(A[IK][J], A[K][J]);
        if (JK != K)
            for (int32_t I = Lb; I <= Ub1; ++I) uminmax::FSWAP(A[I][JK], A[I][K]);

        // Column K's multipliers are saved before that column is reset to the identity column. The
        // same row operations that clear the other rows then build the inverse in the columns
        // already reduced.
        for (int32_t I = Lb; I <= Ub1; ++I) {
            if (I != K) {
                MCOL[I] = A[I][K];
                A[I][K] = 0.0;
            } else {
                MCOL[K] = 0.0;
                A[K][K] = 1.0;
            }
        }

        const TVector RowK = A[K];
        const double InvPvt = 1.0 / Pvt;
        for (int32_t J = Lb; J <= Ub2; ++J) RowK[J] *= InvPvt;

        for (int32_t I = Lb; I <= Ub1; ++I) {
            if (I == K) continue;
            const TVector RowI = A[I];
            const double M = MCOL[I];
            for (int32_t J = Lb; J <= Ub2; ++J) RowI[J] -= M * RowK[J];
        }
    }

    // Unpermutes in reverse order of the steps. A column swap of the pivot search becomes a row
    // swap of the result, across all columns including the solutions. A row swap becomes a column
    // swap of the inverse.
    for (int32_t I = Ub1; I >= Lb; --I)
        if (PCOL[I] != I)
            for (int32_t J = Lb; J <= Ub2; ++J) uminmax::FSWAP(A[I][J], A[PCOL[I]][J]);
    for (int32_t J = Ub1; J >= Lb; --J)
        if (PROW[J] != J)
            for (int32_t I = Lb; I <= Ub1; ++I) uminmax::FSWAP(A[I][J], A[I][PROW[J]]);

    SETERRCODE(MATOK);
}

}  // namespace ugausjor
