/*
 * Implements the matrix handles' storage, the range-checked copy and swap helpers, and the dense
 * solvers: Gauss-Jordan inversion and solution, Cholesky factorisation, singular value
 * decomposition and the solve built on it. Each public routine first checks its index ranges
 * against the handles' bounds and either does nothing or returns MAT_BAD_ARG, so the loops after
 * that index without further checks. The solvers write into caller-given output handles:
 * GAUSSJORDAN and INVMAT copy A into A_INV and eliminate there, while SV_DECOMP overwrites A with
 * U and fills S and V, which SV_SETZERO thresholds and SV_SOLVE then uses. GAUSSJORDAN, INVMAT and
 * SV_DECOMP also scan their results and report infinities or NaNs as MAT_SINGUL or MAT_NON_CONV.
 */
#include "regression/matrices.h"

#include <cmath>

#include "regression/fmath.h"

namespace matrices {

// Resets first, so a row bound outside 0..MAX_VEC or a column bound outside 0..MAX_FLT leaves the
// matrix null. All elements live in one zero-filled block, and each row handle is a non-owning
// view of its slice. For ubound1 = 2 and ubound2 = 3 the block holds 12 doubles and row 1 starts
// at offset 4. Moving the matrix moves the unique_ptrs without moving the heap block, so the views
// stay valid.
void PMATRIX::allocate(int32_t ubound1, int32_t ubound2) {
    reset();
    if (ubound1 < 0 || ubound1 > MAX_VEC || ubound2 < 0 || ubound2 > MAX_FLT) return;
    const size_t cols = static_cast<size_t>(ubound2) + 1;
    store_ = std::make_unique<double[]>((static_cast<size_t>(ubound1) + 1) * cols);  // zero-filled
    rows_ = std::make_unique<PVECTOR[]>(static_cast<size_t>(ubound1) + 1);
    // i is converted to size_t for the product with cols, so the offset is computed in size_t, not
    // int32_t.
    for (int32_t i = 0; i <= ubound1; ++i) rows_[i].view(store_.get() + i * cols, ubound2);
    ub1_ = ubound1;
    ub2_ = ubound2;
}

// Uses the bound rule of PArray::allocate: MAX_FLT for doubles, MAX_INT for integers.
void DIMVECTOR(PVECTOR& V, int32_t Ubound) { V.allocate(Ubound, MAX_FLT); }
void DIMINTVECTOR(PINTVECTOR& V, int32_t Ubound) { V.allocate(Ubound, MAX_INT); }
void DIMMATRIX(PMATRIX& A, int32_t Ubound1, int32_t Ubound2) { A.allocate(Ubound1, Ubound2); }
// The bound argument is ignored, and reset releases whatever the handle owns.
void DELVECTOR(PVECTOR& V, int32_t) { V.reset(); }
void DELINTVECTOR(PINTVECTOR& V, int32_t) { V.reset(); }
void DELMATRIX(PMATRIX& A, int32_t, int32_t) { A.reset(); }

void SWAPROWS(int32_t I, int32_t K, const PMATRIX& A, int32_t Lbound, int32_t Ubound) {
    if (Ubound < Lbound || !A.holds(I, I, Lbound, Ubound) || !A.holds(K, K, Lbound, Ubound)) return;
    const PVECTOR& ri = A[I];
    const PVECTOR& rk = A[K];
    for (int32_t j = Lbound; j <= Ubound; ++j) std::swap(ri[j], rk[j]);
}

// Skipped when either column, or the row range, falls outside A.
void SWAPCOLS(int32_t J, int32_t K, const PMATRIX& A, int32_t Lbound, int32_t Ubound) {
    if (Ubound < Lbound || !A.holds(Lbound, Ubound, J, J) || !A.holds(Lbound, Ubound, K, K)) return;
    for (int32_t i = Lbound; i <= Ubound; ++i) std::swap(A[i][J], A[i][K]);
}

// If any part of the range lies outside either vector, nothing is copied and no error is reported;
// the other copy helpers follow the same rule.
void COPYVECTOR(const PVECTOR& Dest, const PVECTOR& Source, int32_t Lbound, int32_t Ubound) {
    if (!Dest.holds(Lbound, Ubound) || !Source.holds(Lbound, Ubound)) return;
    for (int32_t i = Lbound; i <= Ubound; ++i) Dest[i] = Source[i];
}

// The bounds come lows first: Lbound1, Lbound2, then Ubound1, Ubound2.
void COPYMATRIX(const PMATRIX& Dest, const PMATRIX& Source, int32_t Lbound1, int32_t Lbound2,
                int32_t Ubound1, int32_t Ubound2) {
    if (!Dest.holds(Lbound1, Ubound1, Lbound2, Ubound2) ||
        !Source.holds(Lbound1, Ubound1, Lbound2, Ubound2))
        return;
    for (int32_t i = Lbound1; i <= Ubound1; ++i)
        for (int32_t j = Lbound2; j <= Ubound2; ++j) Dest[i][j] = Source[i][j];
}

void COPYCOLFROMVECTOR(const PMATRIX& Dest, const PVECTOR& Source, int32_t Lbound, int32_t Ubound,
                       int32_t Col) {
    if (!Dest.holds(Lbound, Ubound, Col, Col) || !Source.holds(Lbound, Ubound)) return;
    for (int32_t i = Lbound; i <= Ubound; ++i) Dest[i][Col] = Source[i];
}

void COPYVECTORFROMCOL(const PVECTOR& Dest, const PMATRIX& Source, int32_t Lbound, int32_t Ubound,
                       int32_t Col) {
    if (!Dest.holds(Lbound, Ubound) || !Source.holds(Lbound, Ubound, Col, Col)) return;
    for (int32_t i = Lbound; i <= Ubound; ++i) Dest[i] = Source[i][Col];
}

double MIN(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    // Checked on its own because holds accepts an empty range: when Ubound < Lbound the loop does
    // not run and X[Lbound] is returned, so that element must exist.
    if (!X.holds(Lbound, Lbound)) return 0.0;
    if (!X.holds(Lbound, Ubound)) return 0.0;
    double r = X[Lbound];
    for (int32_t i = Lbound + 1; i <= Ubound; ++i)
        if (X[i] < r) r = X[i];
    return r;
}

double MAX(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    if (!X.holds(Lbound, Lbound)) return 0.0;
    if (!X.holds(Lbound, Ubound)) return 0.0;
    double r = X[Lbound];
    for (int32_t i = Lbound + 1; i <= Ubound; ++i)
        if (X[i] > r) r = X[i];
    return r;
}

namespace {

// A negative Lbound is refused even for an empty range, which holds alone would accept. An empty
// range with Lbound >= 0 passes, and the solvers then return MAT_OK having done nothing.
bool squareFits(const PMATRIX& A, int32_t Lbound, int32_t Ubound) {
    return Lbound >= 0 && A.holds(Lbound, Ubound, Lbound, Ubound);
}

// Used after elimination or decomposition to turn an overflowed or NaN result into an error code.
bool finiteRange(const PMATRIX& A, int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
    for (int32_t i = lo1; i <= hi1; ++i) {
        const PVECTOR& r = A[i];
        for (int32_t j = lo2; j <= hi2; ++j)
            if (!std::isfinite(r[j])) return false;
    }
    return true;
}

bool finiteRange(const PVECTOR& V, int32_t lo, int32_t hi) {
    for (int32_t i = lo; i <= hi; ++i)
        if (!std::isfinite(V[i])) return false;
    return true;
}

// Gauss-Jordan elimination with full pivoting on A_INV (and X when withRhs).
int32_t gaussJordan(const PMATRIX& A_INV, const PVECTOR& X, bool withRhs, int32_t Lb, int32_t Ub) {
    // PROW[i] and PCOL[i] record where the pivot of step i was found, and the unscrambling loops
    // replay them in reverse. Allocating up to Ub makes indices Lb..Ub valid.
    PINTVECTOR PROW, PCOL;
    DIMINTVECTOR(PROW, Ub);
    DIMINTVECTOR(PCOL, Ub);

    for (int32_t i = Lb; i <= Ub; ++i) {
        // The search starts from the diagonal and replaces it only on a strictly larger magnitude,
        // so ties keep the earliest candidate. An all-zero block keeps a zero pivot, which the
        // test below rejects.
        double PIVOT = A_INV[i][i];
        PROW[i] = i;
        PCOL[i] = i;
        for (int32_t j = i; j <= Ub; ++j) {
            const PVECTOR& row = A_INV[j];
            for (int32_t k = i; k <= Ub; ++k)
                if (std::fabs(row[k]) > std::fabs(PIVOT)) {
                    PIVOT = row[k];
                    PROW[i] = j;
                    PCOL[i] = k;
                }
        }
        // Written negated so that a pivot that is not a number counts as singular too.
        if (!(std::fabs(PIVOT) >= static_cast<double>(fmath::MACHEP))) return MAT_SINGUL;

        // The row swap brings the pivot into row i, and the right-hand side is swapped with it so
        // that X stays paired with its equation.
        if (PROW[i] != i) {
            SWAPROWS(PROW[i], i, A_INV, Lb, Ub);
            if (withRhs) fmath::FSWAP(X[PROW[i]], X[i]);
        }
        // The column swap only renumbers unknowns; it is undone after elimination by swapping rows
        // of the inverse.
        if (PCOL[i] != i) SWAPCOLS(PCOL[i], i, A_INV, Lb, Ub);

        const PVECTOR& ri = A_INV[i];
        // In-place inversion: setting the pivot slot to 1 before dividing leaves 1/PIVOT there,
        // which is the inverse's entry. With PIVOT = 4 the slot ends at 0.25 and the rest of row i
        // is scaled by 1/4.
        ri[i] = 1.0;
        for (int32_t k = Lb; k <= Ub; ++k) ri[k] = ri[k] / PIVOT;
        if (withRhs) X[i] = X[i] / PIVOT;

        for (int32_t j = Lb; j <= Ub; ++j) {
            if (j == i) continue;
            const PVECTOR& rj = A_INV[j];
            const double T = rj[i];
            // Zeroing column i before the update leaves -T/PIVOT in it, so the eliminated column
            // becomes a column of the inverse instead of being discarded.
            rj[i] = 0.0;
            for (int32_t k = Lb; k <= Ub; ++k) rj[k] = rj[k] - T * ri[k];
            if (withRhs) X[j] = X[j] - T * X[i];
        }
    }

    // Unscrambling runs from the last step to the first. A column swap of A permutes rows of the
    // inverse, so PCOL is undone by row swaps, and X, indexed by the permuted unknowns, is swapped
    // along. Row swaps of A permute columns of the inverse and are undone in the next loop.
    for (int32_t j = Ub; j >= Lb; --j)
        if (PCOL[j] != j) {
            SWAPROWS(PCOL[j], j, A_INV, Lb, Ub);
            if (withRhs) fmath::FSWAP(X[PCOL[j]], X[j]);
        }
    for (int32_t j = Ub; j >= Lb; --j)
        if (PROW[j] != j) SWAPCOLS(PROW[j], j, A_INV, Lb, Ub);

    // An inverse that overflowed is no inverse.
    if (!finiteRange(A_INV, Lb, Ub, Lb, Ub)) return MAT_SINGUL;
    if (withRhs && !finiteRange(X, Lb, Ub)) return MAT_SINGUL;
    return MAT_OK;
}

}  // namespace

// A and B are only read; the work is done in A_INV and X. Those are written even when MAT_SINGUL
// follows, and are then left partly eliminated.
int32_t GAUSSJORDAN(const PMATRIX& A, const PVECTOR& B, int32_t Lbound, int32_t Ubound,
                    const PMATRIX& A_INV, const PVECTOR& X) {
    if (!squareFits(A, Lbound, Ubound) || !squareFits(A_INV, Lbound, Ubound) ||
        !B.holds(Lbound, Ubound) || !X.holds(Lbound, Ubound))
        return MAT_BAD_ARG;
    COPYMATRIX(A_INV, A, Lbound, Lbound, Ubound, Ubound);
    COPYVECTOR(X, B, Lbound, Ubound);
    return gaussJordan(A_INV, X, true, Lbound, Ubound);
}

int32_t INVMAT(const PMATRIX& A, int32_t Lbound, int32_t Ubound, const PMATRIX& A_INV) {
    if (!squareFits(A, Lbound, Ubound) || !squareFits(A_INV, Lbound, Ubound)) return MAT_BAD_ARG;
    COPYMATRIX(A_INV, A, Lbound, Lbound, Ubound, Ubound);
    // A null vector is passed because withRhs is false, so X is never indexed.
    return gaussJordan(A_INV, PVECTOR(), false, Lbound, Ubound);
}

// Row by row, the diagonal is the square root of A[i][i] minus the squares to its left in L, and
// each entry below it divides its remaining sum by that diagonal. For A = [[4,2],[2,5]] this gives
// L[0][0] = 2, L[1][0] = 2/2 = 1 and L[1][1] = sqrt(5 - 1) = 2. A failure at row i leaves the
// earlier rows of L already written.
int32_t CHOLESKY(const PMATRIX& A, int32_t Lbound, int32_t Ubound, const PMATRIX& L) {
    if (!squareFits(A, Lbound, Ubound) || !squareFits(L, Lbound, Ubound)) return MAT_BAD_ARG;
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        const PVECTOR& Li = L[i];
        double SUM = A[i][i];
        for (int32_t k = Lbound; k <= i - 1; ++k) SUM = SUM - Li[k] * Li[k];
        if (!(SUM > 0.0)) return MAT_NOT_PD;  // also a value that is not a number
        Li[i] = std::sqrt(SUM);
        for (int32_t j = i + 1; j <= Ubound; ++j) {
            const PVECTOR& Lj = L[j];
            SUM = A[j][i];
            for (int32_t k = Lbound; k <= i - 1; ++k) SUM = SUM - Lj[k] * Li[k];
            Lj[i] = SUM / Li[i];
        }
    }
    return MAT_OK;
}

// Three phases run in place. Householder reflections reduce A to bidiagonal form, with the
// diagonal in W and the superdiagonal in R. The reflections are then accumulated into V and into
// A, which becomes U. Finally, shifted QR sweeps drive R to zero. W is another name for S, so the
// singular values land directly in the caller's vector. ANORM, the largest |W[i]| + |R[i]|, is the
// scale for negligibility: x counts as zero when x + ANORM == ANORM.
int32_t SV_DECOMP(const PMATRIX& A, int32_t Lbound, int32_t Ubound1, int32_t Ubound2,
                  const PVECTOR& S, const PMATRIX& V) {
    using fmath::FMAX;
    using fmath::PYTHAG;
    using fmath::SGN;
    const int32_t m = Ubound1, n = Ubound2, Lb = Lbound;
    // The reduction needs at least as many rows as columns. S and V are sized by the column range.
    if (Lb < 0 || n < Lb || m < n || !A.holds(Lb, m, Lb, n) || !S.holds(Lb, n) ||
        !V.holds(Lb, n, Lb, n))
        return MAT_BAD_ARG;
    const PVECTOR& W = S;
    PVECTOR R;
    DIMVECTOR(R, n);

    double G = 0.0, SCALE = 0.0, ANORM = 0.0;
    double F, H, SUM;
    int32_t l = Lb;

    // Householder reduction to bidiagonal form.
    for (int32_t i = Lb; i <= n; ++i) {
        // R[i] receives the superdiagonal G left by the previous row step, scaled back by its
        // SCALE. For i = Lb both are 0, which is why R[Lb] is always 0.
        l = i + 1;
        R[i] = SCALE * G;
        G = 0.0;
        SUM = 0.0;
        SCALE = 0.0;
        if (i <= m) {
            // The column below the diagonal is divided by its 1-norm before squaring so the sum of
            // squares does not overflow or underflow; the reflector is scaled back afterwards.
            for (int32_t k = i; k <= m; ++k) SCALE = SCALE + std::fabs(A[k][i]);
            if (SCALE != 0.0) {
                for (int32_t k = i; k <= m; ++k) {
                    A[k][i] = A[k][i] / SCALE;
                    SUM = SUM + A[k][i] * A[k][i];
                }
                F = A[i][i];
                // G takes the sign opposite to F, so F - G adds magnitudes instead of cancelling.
                // H = F*G - SUM is then minus half the reflector's squared length.
                G = -SGN(F) * std::sqrt(SUM);
                H = F * G - SUM;
                A[i][i] = F - G;
                if (i != n) {
                    for (int32_t j = l; j <= n; ++j) {
                        double s = 0.0;
                        for (int32_t k = i; k <= m; ++k) s = s + A[k][i] * A[k][j];
                        F = s / H;
                        for (int32_t k = i; k <= m; ++k) A[k][j] = A[k][j] + F * A[k][i];
                    }
                }
                for (int32_t k = i; k <= m; ++k) A[k][i] = A[k][i] * SCALE;
            }
        }
        W[i] = SCALE * G;
        G = 0.0;
        SUM = 0.0;
        SCALE = 0.0;
        // The same reduction from the right on row i, columns l..n, produces the superdiagonal.
        // R[l..n] holds the scaled reflector meanwhile for the updates of the rows below.
        if (i <= m && i != n) {
            const PVECTOR& Ai = A[i];
            for (int32_t k = l; k <= n; ++k) SCALE = SCALE + std::fabs(Ai[k]);
            if (SCALE != 0.0) {
                for (int32_t k = l; k <= n; ++k) {
                    Ai[k] = Ai[k] / SCALE;
                    SUM = SUM + Ai[k] * Ai[k];
                }
                F = Ai[l];
                G = -SGN(F) * std::sqrt(SUM);
                H = F * G - SUM;
                Ai[l] = F - G;
                for (int32_t k = l; k <= n; ++k) R[k] = Ai[k] / H;
                if (i != m) {
                    for (int32_t j = l; j <= m; ++j) {
                        const PVECTOR& Aj = A[j];
                        SUM = 0.0;
                        for (int32_t k = l; k <= n; ++k) SUM = SUM + Aj[k] * Ai[k];
                        for (int32_t k = l; k <= n; ++k) Aj[k] = Aj[k] + SUM * R[k];
                    }
                }
                for (int32_t k = l; k <= n; ++k) Ai[k] = Ai[k] * SCALE;
            }
        }
        ANORM = FMAX(ANORM, std::fabs(W[i]) + std::fabs(R[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int32_t i = n; i >= Lb; --i) {
        if (i < n) {
            const PVECTOR& Ai = A[i];
            if (G != 0.0) {
                for (int32_t j = l; j <= n; ++j) V[j][i] = (Ai[j] / Ai[l]) / G;
                for (int32_t j = l; j <= n; ++j) {
                    SUM = 0.0;
                    for (int32_t k = l; k <= n; ++k) SUM = SUM + Ai[k] * V[k][j];
                    for (int32_t k = l; k <= n; ++k) V[k][j] = V[k][j] + SUM * V[k][i];
                }
            }
            for (int32_t j = l; j <= n; ++j) {
                V[i][j] = 0.0;
                V[j][i] = 0.0;
            }
        }
        V[i][i] = 1.0;
        G = R[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int32_t i = n; i >= Lb; --i) {
        l = i + 1;
        G = W[i];
        if (i < n)
            for (int32_t j = l; j <= n; ++j) A[i][j] = 0.0;
        if (G != 0.0) {
            G = 1.0 / G;
            if (i != n) {
                for (int32_t j = l; j <= n; ++j) {
                    SUM = 0.0;
                    for (int32_t k = l; k <= m; ++k) SUM = SUM + A[k][i] * A[k][j];
                    F = (SUM / A[i][i]) * G;
                    for (int32_t k = i; k <= m; ++k) A[k][j] = A[k][j] + F * A[k][i];
                }
            }
            for (int32_t j = i; j <= m; ++j) A[j][i] = A[j][i] * G;
        } else {
            for (int32_t j = i; j <= m; ++j) A[j][i] = 0.0;
        }
        A[i][i] = A[i][i] + 1.0;
    }

    // Diagonalisation of the bidiagonal form.
    for (int32_t k = n; k >= Lb; --k) {
        // At most 30 sweeps per singular value. The search finds the largest l whose R[l] is
        // negligible, splitting off the block l..k. If W[l-1] proves negligible first, the
        // cancellation below zeroes R[l..k] by rotations.
        for (int32_t ITS = 1; ITS <= 30; ++ITS) {
            bool cancel = true;
            int32_t nm = Lb;
            for (l = k; l >= Lb; --l) {
                nm = l - 1;
                // R[Lb] is always 0, so the search ends at Lb by the first test.
                if (l == Lb || std::fabs(R[l]) + ANORM == ANORM) {
                    cancel = false;
                    break;
                }
                if (std::fabs(W[nm]) + ANORM == ANORM) break;
            }
            if (cancel) {
                // Each rotation also scales R[i] by C and the chase stops at the first negligible
                // F; leaving R[i] unscaled changes the bidiagonal form and so the singular values.
                double C = 0.0, Sn = 1.0;
                // C = 0 and Sn = 1 make the first F equal R[l] and set R[l] to 0. Each rotation
                // mixes column nm, whose W is negligible, with column i of U.
                for (int32_t i = l; i <= k; ++i) {
                    F = Sn * R[i];
                    R[i] = C * R[i];
                    if (std::fabs(F) + ANORM == ANORM) break;
                    G = W[i];
                    H = PYTHAG(F, G);
                    W[i] = H;
                    H = 1.0 / H;
                    C = G * H;
                    Sn = -F * H;
                    for (int32_t j = Lb; j <= m; ++j) {
                        const PVECTOR& Aj = A[j];
                        const double Y = Aj[nm];
                        const double Z = Aj[i];
                        Aj[nm] = Y * C + Z * Sn;
                        Aj[i] = Z * C - Y * Sn;
                    }
                }
            }
            double Z = W[k];
            // l == k means R[k] is negligible, so W[k] is converged. A negative value is made
            // positive by negating column k of V, which keeps the product U.diag(S).V' unchanged.
            if (l == k) {
                if (Z < 0.0) {
                    W[k] = -Z;
                    for (int32_t j = Lb; j <= n; ++j) V[j][k] = -V[j][k];
                }
                break;
            }
            // Reached when the thirtieth sweep still leaves R[k] above the threshold. U, S and V
            // are left mid-iteration.
            if (ITS == 30) return MAT_NON_CONV;

            // The shift comes from the trailing 2x2 block (W[k-1], R[k-1], R[k], W[k]). F is set
            // up so that the first rotation acts on the shifted first column, with X = W[l] at the
            // top of the block.
            double X = W[l];
            nm = k - 1;
            double Y = W[nm];
            G = R[nm];
            H = R[k];
            F = ((Y - Z) * (Y + Z) + (G - H) * (G + H)) / (2.0 * H * Y);
            G = PYTHAG(F, 1.0);
            F = ((X - Z) * (X + Z) + H * (Y / (F + SGN(F) * std::fabs(G)) - H)) / X;

            double C = 1.0, Sn = 1.0;
            // Each j chases the bulge one place down: a right rotation of columns j and i updates
            // V, then a left rotation updates U. R[j] and W[j] receive the rotated lengths.
            for (int32_t j = l; j <= nm; ++j) {
                const int32_t i = j + 1;
                G = R[i];
                Y = W[i];
                H = Sn * G;
                G = C * G;
                Z = PYTHAG(F, H);
                R[j] = Z;
                // A zero rotation has nothing to annihilate: keep it the identity.
                if (Z != 0.0) {
                    C = F / Z;
                    Sn = H / Z;
                } else {
                    C = 1.0;
                    Sn = 0.0;
                }
                F = X * C + G * Sn;
                G = G * C - X * Sn;
                H = Y * Sn;
                Y = Y * C;
                for (int32_t jj = Lb; jj <= n; ++jj) {
                    const PVECTOR& Vj = V[jj];
                    const double x = Vj[j];
                    const double z = Vj[i];
                    Vj[j] = x * C + z * Sn;
                    Vj[i] = z * C - x * Sn;
                }
                Z = PYTHAG(F, H);
                W[j] = Z;
                // When Z is 0, the left rotation reuses the C and Sn of the right rotation.
                if (Z != 0.0) {
                    Z = 1.0 / Z;
                    C = F * Z;
                    Sn = H * Z;
                }
                F = C * G + Sn * Y;
                X = C * Y - Sn * G;
                for (int32_t jj = Lb; jj <= m; ++jj) {
                    const PVECTOR& Aj = A[jj];
                    const double y = Aj[j];
                    const double z = Aj[i];
                    Aj[j] = y * C + z * Sn;
                    Aj[i] = z * C - y * Sn;
                }
            }
            // R[l] is cleared, and the last rotated values become the new R[k] and W[k] for the
            // next convergence test.
            R[l] = 0.0;
            R[k] = F;
            W[k] = X;
        }
    }

    // Values that overflowed or were not numbers to begin with give no decomposition.
    if (!finiteRange(W, Lb, n) || !finiteRange(V, Lb, n, Lb, n) || !finiteRange(A, Lb, m, Lb, n))
        return MAT_NON_CONV;
    return MAT_OK;
}

// The threshold is relative: with Tol = 1e-6 and a largest value of 100, every S[i] below 1e-4
// becomes 0, and SV_SOLVE then leaves those terms out.
void SV_SETZERO(const PVECTOR& S, int32_t Lbound, int32_t Ubound, double Tol) {
    if (Ubound < Lbound || !S.holds(Lbound, Ubound)) return;
    const double THRESHOLD = Tol * MAX(S, Lbound, Ubound);
    for (int32_t i = Lbound; i <= Ubound; ++i)
        if (S[i] < THRESHOLD) S[i] = 0.0;
}

// Computes T = diag(1/S).U'.B, then X = V.T. The test S[j] > 0 also skips negative and NaN values,
// giving T[j] = 0 for them. T is local, so X is written only in the second loop.
int32_t SV_SOLVE(const PMATRIX& U, const PVECTOR& S, const PMATRIX& V, const PVECTOR& B,
                 int32_t Lbound, int32_t Ubound1, int32_t Ubound2, const PVECTOR& X) {
    if (Lbound < 0 || !U.holds(Lbound, Ubound1, Lbound, Ubound2) || !S.holds(Lbound, Ubound2) ||
        !V.holds(Lbound, Ubound2, Lbound, Ubound2) || !B.holds(Lbound, Ubound1) ||
        !X.holds(Lbound, Ubound2))
        return MAT_BAD_ARG;
    PVECTOR T;
    DIMVECTOR(T, Ubound2);
    for (int32_t j = Lbound; j <= Ubound2; ++j) {
        double SUM = 0.0;
        if (S[j] > 0.0) {
            for (int32_t i = Lbound; i <= Ubound1; ++i) SUM = SUM + U[i][j] * B[i];
            SUM = SUM / S[j];
        }
        T[j] = SUM;
    }
    for (int32_t j = Lbound; j <= Ubound2; ++j) {
        double SUM = 0.0;
        const PVECTOR& Vj = V[j];
        for (int32_t jj = Lbound; jj <= Ubound2; ++jj) SUM = SUM + Vj[jj] * T[jj];
        X[j] = SUM;
    }
    return MAT_OK;
}

}  // namespace matrices
