// Multiple regression on a column-major design with work space kept between calls. The steps are
// those of SVD_GENMULFIT (unweighted, first observation 1) and of SV_DECOMP, SV_SETZERO and
// SV_SOLVE, operation for operation and sum for sum in the same order, so the results carry the
// same bits; only the storage differs: columns lie contiguously, and independent sums run side
// by side instead of one after another.
#include <cmath>

#include "regression/fmath.h"
#include "regression/regress.h"

namespace regress {

using namespace matrices;

namespace {

// Returns false at the first entry that is infinite or NaN; a count of zero gives true.
bool finiteAll(const double* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

// Dot products of column c with columns j0..j1 over rows k0..M-1, each summed in row order.
void columnDots(const double* a, size_t M, size_t c, size_t j0, size_t j1, size_t k0, double* out) {
    const double* ac = a + c * M;
    size_t j = j0;
    // Four columns per pass while all of j..j+3 are at most j1. For example, j0 = 1 and j1 = 6 run
    // the block for columns 1..4, then the tail loop below for 5 and 6.
    for (; j + 4 <= j1 + 1; j += 4) {
        const double* p0 = a + j * M;
        const double* p1 = p0 + M;
        const double* p2 = p1 + M;
        const double* p3 = p2 + M;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (size_t k = k0; k < M; ++k) {
            const double x = ac[k];
            s0 = s0 + x * p0[k];
            s1 = s1 + x * p1[k];
            s2 = s2 + x * p2[k];
            s3 = s3 + x * p3[k];
        }
        out[j] = s0;
        out[j + 1] = s1;
        out[j + 2] = s2;
        out[j + 3] = s3;
    }
    for (; j <= j1; ++j) {
        const double* pj = a + j * M;
        double s = 0.0;
        for (size_t k = k0; k < M; ++k) s = s + ac[k] * pj[k];
        out[j] = s;
    }
}

// SV_DECOMP on a (M rows, n columns, column-major, index 0 for the library's Lbound).
int32_t svDecomp(double* a, size_t M, size_t n, double* W, double* V, double* R, double* rowSums) {
    using fmath::FMAX;
    using fmath::PYTHAG;
    using fmath::SGN;
    const size_t m = M - 1, last = n - 1;
    // A reads the column-major work matrix; VV reads the n x n right singular vectors, which are
    // stored row-major.
    auto A = [a, M](size_t row, size_t col) -> double& { return a[col * M + row]; };
    auto VV = [V, n](size_t row, size_t col) -> double& { return V[row * n + col]; };
    for (size_t k = 0; k < n; ++k) R[k] = 0.0;

    double G = 0.0, SCALE = 0.0, ANORM = 0.0;
    double F, H, SUM;
    size_t l = 0;
    // The caller's MULFITMAXPAR check keeps n within 512.
    double dots[512];  // one per column; the caller keeps n within it

    for (size_t i = 0; i <= last; ++i) {
        l = i + 1;
        // Stores the superdiagonal produced by the previous row's reflection. On the first pass
        // SCALE and G are 0, so R[0] is 0.
        R[i] = SCALE * G;
        G = 0.0;
        SUM = 0.0;
        SCALE = 0.0;
        if (i <= m) {
            double* ai = a + i * M;
            for (size_t k = i; k <= m; ++k) SCALE = SCALE + std::fabs(ai[k]);
            if (SCALE != 0.0) {
                for (size_t k = i; k <= m; ++k) {
                    ai[k] = ai[k] / SCALE;
                    SUM = SUM + ai[k] * ai[k];
                }
                F = ai[i];
                // G takes the sign opposite to F, so F - G adds magnitudes instead of cancelling
                // them.
                G = -SGN(F) * std::sqrt(SUM);
                H = F * G - SUM;
                ai[i] = F - G;
                if (i != last) {
                    // All dots are taken before any column changes. Updating column j touches only
                    // column j, and column i stays fixed, so every dot has the same value it would
                    // have in the one-at-a-time order.
                    columnDots(a, M, i, l, last, i, dots);
                    for (size_t j = l; j <= last; ++j) {
                        F = dots[j] / H;
                        double* aj = a + j * M;
                        for (size_t k = i; k <= m; ++k) aj[k] = aj[k] + F * ai[k];
                    }
                }
                for (size_t k = i; k <= m; ++k) ai[k] = ai[k] * SCALE;
            }
        }
        W[i] = SCALE * G;
        G = 0.0;
        SUM = 0.0;
        SCALE = 0.0;
        if (i <= m && i != last) {
            for (size_t k = l; k <= last; ++k) SCALE = SCALE + std::fabs(A(i, k));
            if (SCALE != 0.0) {
                for (size_t k = l; k <= last; ++k) {
                    A(i, k) = A(i, k) / SCALE;
                    SUM = SUM + A(i, k) * A(i, k);
                }
                F = A(i, l);
                G = -SGN(F) * std::sqrt(SUM);
                H = F * G - SUM;
                A(i, l) = F - G;
                for (size_t k = l; k <= last; ++k) R[k] = A(i, k) / H;
                if (i != m) {
                    // every row j >= l: its sum over the columns, in column order, then its update
                    for (size_t j = l; j <= m; ++j) rowSums[j] = 0.0;
                    for (size_t k = l; k <= last; ++k) {
                        const double aik = A(i, k);
                        const double* ak = a + k * M;
                        for (size_t j = l; j <= m; ++j) rowSums[j] = rowSums[j] + ak[j] * aik;
                    }
                    for (size_t k = l; k <= last; ++k) {
                        const double rk = R[k];
                        double* ak = a + k * M;
                        for (size_t j = l; j <= m; ++j) ak[j] = ak[j] + rowSums[j] * rk;
                    }
                }
                for (size_t k = l; k <= last; ++k) A(i, k) = A(i, k) * SCALE;
            }
        }
        // ANORM is the largest |W| + |R|. Later tests treat a value as zero when adding it to
        // ANORM leaves ANORM unchanged.
        ANORM = FMAX(ANORM, std::fabs(W[i]) + std::fabs(R[i]));
    }

    // Accumulation of the right-hand transformations.
    for (size_t ii = n; ii-- > 0;) {
        const size_t i = ii;
        if (i < last) {
            if (G != 0.0) {
                // Dividing twice, instead of dividing by the product A(i, l) * G, avoids forming a
                // product that could underflow.
                for (size_t j = l; j <= last; ++j) VV(j, i) = (A(i, j) / A(i, l)) / G;
                for (size_t j = l; j <= last; ++j) {
                    SUM = 0.0;
                    for (size_t k = l; k <= last; ++k) SUM = SUM + A(i, k) * VV(k, j);
                    for (size_t k = l; k <= last; ++k) VV(k, j) = VV(k, j) + SUM * VV(k, i);
                }
            }
            for (size_t j = l; j <= last; ++j) {
                VV(i, j) = 0.0;
                VV(j, i) = 0.0;
            }
        }
        VV(i, i) = 1.0;
        G = R[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (size_t ii = n; ii-- > 0;) {
        const size_t i = ii;
        l = i + 1;
        G = W[i];
        if (i < last)
            for (size_t j = l; j <= last; ++j) A(i, j) = 0.0;
        double* ai = a + i * M;
        if (G != 0.0) {
            G = 1.0 / G;
            if (i != last) {
                columnDots(a, M, i, l, last, l, dots);
                for (size_t j = l; j <= last; ++j) {
                    F = (dots[j] / ai[i]) * G;
                    double* aj = a + j * M;
                    for (size_t k = i; k <= m; ++k) aj[k] = aj[k] + F * ai[k];
                }
            }
            for (size_t j = i; j <= m; ++j) ai[j] = ai[j] * G;
        } else {
            for (size_t j = i; j <= m; ++j) ai[j] = 0.0;
        }
        // Adds the identity part of the accumulated reflection.
        ai[i] = ai[i] + 1.0;
    }

    // Diagonalisation of the bidiagonal form.
    for (size_t kk = n; kk-- > 0;) {
        const size_t k = kk;
        for (int32_t ITS = 1; ITS <= 30; ++ITS) {
            bool cancel = true;
            size_t nm = 0;
            // Searches down from k for a negligible superdiagonal R[l]. l = 0 always stops the
            // search, since R[0] is 0. A negligible W[nm] stops it with cancel still true.
            for (size_t ll = k + 1; ll-- > 0;) {
                l = ll;
                nm = l - 1;  // not used when l is 0
                if (l == 0 || std::fabs(R[l]) + ANORM == ANORM) {
                    cancel = false;
                    break;
                }
                if (std::fabs(W[nm]) + ANORM == ANORM) break;
            }
            // W[nm] is negligible, so rotations pass R[l..k] into the diagonal. Each rotation also
            // combines columns nm and i of U.
            if (cancel) {
                double C = 0.0, Sn = 1.0;
                for (size_t i = l; i <= k; ++i) {
                    F = Sn * R[i];
                    R[i] = C * R[i];
                    if (std::fabs(F) + ANORM == ANORM) break;
                    G = W[i];
                    H = PYTHAG(F, G);
                    W[i] = H;
                    H = 1.0 / H;
                    C = G * H;
                    Sn = -F * H;
                    double* an = a + nm * M;
                    double* ai = a + i * M;
                    for (size_t j = 0; j <= m; ++j) {
                        const double Y = an[j];
                        const double Z = ai[j];
                        an[j] = Y * C + Z * Sn;
                        ai[j] = Z * C - Y * Sn;
                    }
                }
            }
            double Z = W[k];
            // W[k] has converged. A negative value is made positive by negating column k of V,
            // which keeps the product U diag(W) V' unchanged.
            if (l == k) {
                if (Z < 0.0) {
                    W[k] = -Z;
                    for (size_t j = 0; j <= last; ++j) VV(j, k) = -VV(j, k);
                }
                break;
            }
            if (ITS == 30) return MAT_NON_CONV;

            double X = W[l];
            nm = k - 1;
            double Y = W[nm];
            G = R[nm];
            H = R[k];
            // The shift comes from the trailing 2 x 2 block (W[nm], W[k], R[nm], R[k]).
            F = ((Y - Z) * (Y + Z) + (G - H) * (G + H)) / (2.0 * H * Y);
            G = PYTHAG(F, 1.0);
            F = ((X - Z) * (X + Z) + H * (Y / (F + SGN(F) * std::fabs(G)) - H)) / X;

            double C = 1.0, Sn = 1.0;
            // The bulge is chased down the diagonal. Each step applies one rotation to columns j,
            // i of V and another to columns j, i of U.
            for (size_t j = l; j <= nm; ++j) {
                const size_t i = j + 1;
                G = R[i];
                Y = W[i];
                H = Sn * G;
                G = C * G;
                Z = PYTHAG(F, H);
                R[j] = Z;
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
                for (size_t jj = 0; jj <= last; ++jj) {
                    const double x = VV(jj, j);
                    const double z = VV(jj, i);
                    VV(jj, j) = x * C + z * Sn;
                    VV(jj, i) = z * C - x * Sn;
                }
                Z = PYTHAG(F, H);
                W[j] = Z;
                if (Z != 0.0) {
                    Z = 1.0 / Z;
                    C = F * Z;
                    Sn = H * Z;
                }
                F = C * G + Sn * Y;
                X = C * Y - Sn * G;
                double* aj = a + j * M;
                double* ai = a + i * M;
                for (size_t jj = 0; jj <= m; ++jj) {
                    const double y = aj[jj];
                    const double z = ai[jj];
                    aj[jj] = y * C + z * Sn;
                    ai[jj] = z * C - y * Sn;
                }
            }
            R[l] = 0.0;
            R[k] = F;
            W[k] = X;
        }
    }

    // Overflow during the sweeps shows up here as an entry that is not finite.
    if (!finiteAll(W, n) || !finiteAll(V, n * n) || !finiteAll(a, n * M)) return MAT_NON_CONV;
    return MAT_OK;
}

}  // namespace

int32_t SVD_MULFITCOLS(const double* const* X, const double* Y, int32_t N, int32_t NVAR, bool CONSTERM,
                       double* B, double* V, int32_t& RANK, MULFITWORK& work) {
    // LB is the index of the first coefficient: 0 when there is a constant term, 1 when there is
    // not.
    const int32_t LB = CONSTERM ? 0 : 1;
    if (NVAR < LB || NVAR > MAX_FLT || N < 1 || N > MAX_FLT || NVAR - LB + 1 > MULFITMAXPAR) return MAT_BAD_ARG;
    const auto M = static_cast<size_t>(N);
    const auto n = static_cast<size_t>(NVAR - LB + 1);
    // Fewer observations than parameters is refused before any allocation.
    if (M < n) return MAT_BAD_ARG;
    if (!finiteAll(Y, M)) return MAT_BAD_ARG;
    for (int32_t j = 0; j < NVAR; ++j)
        if (!finiteAll(X[j], M)) return MAT_BAD_ARG;

    // The vectors keep their capacity between calls, so repeated fits of the same or smaller size
    // do not reallocate.
    work.a.resize(M * n);
    work.rowSums.resize(M);
    work.v.resize(n * n);
    work.w.resize(n);
    work.r.resize(n);
    work.t.resize(n);
    double* a = work.a.data();
    if (CONSTERM)
        for (size_t k = 0; k < M; ++k) a[k] = 1.0;
    // Variable j goes to column j - LB. With a constant term, column 0 holds the ones and variable
    // 1 sits in column 1; without one, variable 1 sits in column 0.
    for (int32_t j = 1; j <= NVAR; ++j) {
        const double* xj = X[j - 1];
        double* col = a + static_cast<size_t>(j - LB) * M;
        for (size_t k = 0; k < M; ++k) col[k] = xj[k];
    }
    for (size_t k = 0; k < n * n; ++k) work.v[k] = 0.0;

    // Columns scaled to a largest magnitude in [1, 2) by exact powers of two.
    work.c.resize(n);
    double* C = work.c.data();
    for (size_t j = 0; j < n; ++j) {
        double* col = a + j * M;
        double big = 0.0;
        for (size_t k = 0; k < M; ++k) big = std::fmax(big, std::fabs(col[k]));
        // C[j] is the factor applied to the column. A largest magnitude of 10 gives C[j] = 1/8, so
        // the column then peaks at 1.25.
        C[j] = powerOfTwoBelow(big);
        if (C[j] != 1.0)
            for (size_t k = 0; k < M; ++k) col[k] = col[k] * C[j];
    }

    double* W = work.w.data();
    double* V1 = work.v.data();
    const int32_t rc = svDecomp(a, M, n, W, V1, work.r.data(), work.rowSums.data());
    if (rc != MAT_OK) return rc;

    // SV_SETZERO with the tolerance of TOLSVD
    double top = W[0];
    for (size_t i = 1; i < n; ++i)
        if (W[i] > top) top = W[i];
    // With N = 100 and a top value of 5, singular values below 5 x TOLSVD(100) are zeroed. If W =
    // {5, 1e-15, 2}, only 2 values are kept.
    const double THRESHOLD = TOLSVD(N) * top;
    int32_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (W[i] < THRESHOLD) W[i] = 0.0;
        if (W[i] > 0.0) ++kept;
    }

    // SV_SOLVE
    double* T = work.t.data();
    // T[j] = (column j of U)'Y / W[j]. A zeroed direction contributes 0, which gives the
    // pseudo-inverse solution.
    for (size_t j = 0; j < n; ++j) {
        double SUM = 0.0;
        if (W[j] > 0.0) {
            const double* uj = a + j * M;
            for (size_t i = 0; i < M; ++i) SUM = SUM + uj[i] * Y[i];
            SUM = SUM / W[j];
        }
        T[j] = SUM;
    }
    double* BT = work.r.data();  // the superdiagonal is no longer needed
    bool finite = true;
    for (size_t j = 0; j < n; ++j) {
        double SUM = 0.0;
        const double* Vj = V1 + j * n;
        for (size_t jj = 0; jj < n; ++jj) SUM = SUM + Vj[jj] * T[jj];
        BT[j] = SUM;
        finite = finite && std::isfinite(SUM);
    }
    double* S2INV = T;
    for (size_t j = 0; j < n; ++j) S2INV[j] = W[j] > 0.0 ? 1.0 / (W[j] * W[j]) : 0.0;

    work.vt.resize(n * n);
    double* VT = work.vt.data();
    // The covariance V1 diag(1/W^2) V1' is symmetric, so only j <= i is summed and each sum is
    // mirrored.
    for (size_t i = 0; i < n; ++i) {
        const double* V1i = V1 + i * n;
        for (size_t j = 0; j <= i; ++j) {
            const double* V1j = V1 + j * n;
            double SUM = 0.0;
            for (size_t m = 0; m < n; ++m) SUM = SUM + V1i[m] * V1j[m] * S2INV[m];
            VT[i * n + j] = SUM;
            VT[j * n + i] = SUM;
            finite = finite && std::isfinite(SUM);
        }
    }
    // On this failure, B and V have not yet been written; they are written only at the end.
    if (!finite) return MAT_NON_CONV;
    // The scaled design is X D with D = diag(C). Its coefficients b' give b = D b', and its
    // covariance gives D V' D.
    for (size_t i = 0; i < n; ++i) {
        BT[i] = BT[i] * C[i];
        for (size_t j = 0; j < n; ++j) VT[i * n + j] = VT[i * n + j] * C[i] * C[j];
    }
    // Some directions were dropped. The data are copied into matrices indexed from LB,
    // dropNullSpace projects them in the caller's units, and the results are copied back.
    if (kept < static_cast<int32_t>(n)) {
        // rare: through the library's own vectors, indexed from LB
        PMATRIX V1m, VTm;
        PVECTOR Sv, Cv, Bv;
        DIMMATRIX(V1m, NVAR, NVAR);
        DIMMATRIX(VTm, NVAR, NVAR);
        DIMVECTOR(Sv, NVAR);
        DIMVECTOR(Cv, NVAR);
        DIMVECTOR(Bv, NVAR);
        for (size_t i = 0; i < n; ++i) {
            const int32_t I = LB + static_cast<int32_t>(i);
            Sv[I] = W[i];
            Cv[I] = C[i];
            Bv[I] = BT[i];
            for (size_t j = 0; j < n; ++j) {
                V1m[I][LB + static_cast<int32_t>(j)] = V1[i * n + j];
                VTm[I][LB + static_cast<int32_t>(j)] = VT[i * n + j];
            }
        }
        dropNullSpace(V1m, Sv, Cv, LB, NVAR, Bv, VTm);
        for (size_t i = 0; i < n; ++i) {
            const int32_t I = LB + static_cast<int32_t>(i);
            BT[i] = Bv[I];
            for (size_t j = 0; j < n; ++j) VT[i * n + j] = VTm[I][LB + static_cast<int32_t>(j)];
        }
    }
    // B and V are written only here, after every step has succeeded.
    for (size_t i = 0; i < n; ++i) B[i] = BT[i];
    for (size_t k = 0; k < n * n; ++k) V[k] = VT[k];
    // The rank is returned through the argument and also stored in the thread's regress::RANK.
    RANK = kept;
    regress::RANK = kept;
    return MAT_OK;
}

}  // namespace regress
