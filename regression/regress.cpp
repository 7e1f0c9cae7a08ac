/*
 * Least-squares fitting and its statistics. A straight line is fitted from closed-form sums.
 * Multiple and polynomial fits go through GENMULFIT, which uses Gauss-Jordan on the normal
 * equations when REGALGO is GAUSS_JORDAN and a singular-value decomposition otherwise. Both roads
 * check the data, scale columns by exact powers of two, solve, then unscale. They return the
 * coefficients in B and the unscaled inverse or pseudo-inverse of X'WX in V, and set the
 * thread-local RANK. GENREGTEST later multiplies V by the residual variance to make it a
 * covariance, so PARAMTEST must come after it. FIRSTPOINT fixes the first observation everywhere.
 */
#include "regression/regress.h"

#include <cmath>
#include <vector>

#include "regression/fmath.h"
#include "regression/stat.h"

namespace regress {

using namespace matrices;

// Any value other than GAUSS_JORDAN takes the SVD road in GENMULFIT.
TREGALGO REGALGO = SVD;
// Observations run FIRSTPOINT..N in every fit, test and POWMAT, so their count is N - FIRSTPOINT +
// 1.
int32_t FIRSTPOINT = 1;
// Counts the coefficients determined by the last successful multiple fit on this thread. After
// Gauss-Jordan it is all of them; after SVD it is the number of singular values kept. A failing
// fit leaves it unchanged.
thread_local int32_t RANK = 0;
// Index range of B that NUMDERIV differentiates.
int32_t FIRSTPARAM = 0;
int32_t LASTPARAM = 1;

namespace {

// Passed as W by the unweighted entry points; W is only read when MODE is WEIGHTED.
const PVECTOR kNoWeights;

bool finiteData(const PVECTOR& V, int32_t lo, int32_t hi) {
    for (int32_t k = lo; k <= hi; ++k)
        if (!std::isfinite(V[k])) return false;
    return true;
}

// The negated comparison rejects NaN as well as negatives; zero weights pass.
bool validWeights(const PVECTOR& W, int32_t lo, int32_t hi) {
    for (int32_t k = lo; k <= hi; ++k)
        if (!(W[k] >= 0.0) || !std::isfinite(W[k])) return false;
    return true;
}

// Observations FIRSTPOINT..N of Y (and W when weighted) inside the vectors and usable.
bool validObservations(TREGMODE MODE, const PVECTOR& Y, const PVECTOR& W, int32_t N) {
    // A negative FIRSTPOINT is refused before the vectors are asked about it.
    if (FIRSTPOINT < 0 || !Y.holds(FIRSTPOINT, N) || !finiteData(Y, FIRSTPOINT, N)) return false;
    if (MODE == WEIGHTED && (!W.holds(FIRSTPOINT, N) || !validWeights(W, FIRSTPOINT, N))) return false;
    return true;
}

// Checks common to both roads of the multiple regression; LB is the first coefficient.
bool validMulFit(TREGMODE MODE, const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 int32_t NVAR, int32_t LB, const PVECTOR& B, const PMATRIX& V) {
    // NVAR below LB would leave no coefficient to fit; NVAR is also capped at MAX_FLT.
    if (NVAR < LB || NVAR > MAX_FLT) return false;
    const int32_t NOBS = N - FIRSTPOINT + 1;
    const int32_t NPAR = NVAR - LB + 1;
    // Example: with a constant term and NVAR 2, NPAR is 3, so 3 observations pass and 2 are
    // refused.
    if (NOBS < NPAR) return false;
    if (!validObservations(MODE, Y, W, N)) return false;
    // NVAR 0 with a constant term fits only the intercept, and X is never read.
    if (NVAR >= 1) {
        if (!X.holds(1, NVAR, FIRSTPOINT, N)) return false;
        for (int32_t j = 1; j <= NVAR; ++j)
            if (!finiteData(X[j], FIRSTPOINT, N)) return false;
    }
    // Coefficients and their matrix live at LB..NVAR, with index 0 for the constant.
    return B.holds(LB, NVAR) && V.holds(LB, NVAR, LB, NVAR);
}

}  // namespace

// 2^-e for the e with 2^e <= big < 2^(e+1): multiplying by it is exact and brings big into
// [1, 2). 1 for 0 or a value that is not finite.
double powerOfTwoBelow(double big) {
    // The negated test also sends NaN to 1.
    if (!(big > 0.0) || !std::isfinite(big)) return 1.0;
    // Example: big = 12 has ilogb 3, so c = 2^-3 = 0.125 and 12*0.125 = 1.5.
    const double c = std::ldexp(1.0, -std::ilogb(big));
    // For a subnormal big, 2^-e overflows, and 1 is used instead.
    return std::isfinite(c) && c > 0.0 ? c : 1.0;
}

// After a fit on columns scaled by C, with the directions of the zeroed singular values
// dropped: B and V (already unscaled) are the coefficients of smallest norm and the
// pseudo-inverse in the scaled units. Projecting both onto the complement of the null
// space, taken in the original units (C times the dropped columns of V1), gives the
// coefficients of smallest norm and the pseudo-inverse in the original units.
void dropNullSpace(const PMATRIX& V1, const PVECTOR& S, const PVECTOR& C, int32_t LB, int32_t NV,
                   const PVECTOR& B, const PMATRIX& V) {
    // Orthonormal vectors spanning the dropped directions, each indexed 0..NV with LB..NV used.
    std::vector<std::vector<double>> basis;
    for (int32_t m = LB; m <= NV; ++m) {
        if (S[m] > 0.0) continue;
        std::vector<double> q(static_cast<size_t>(NV + 1), 0.0);
        // A scaled coefficient equals the original divided by C, so the null direction V1[.][m] of
        // the scaled design becomes C times it in original units.
        for (int32_t i = LB; i <= NV; ++i) q[i] = C[i] * V1[i][m];
        // The second pass removes what rounding leaves of the components after the first pass.
        for (int pass = 0; pass < 2; ++pass)  // Gram-Schmidt, twice for orthogonality
            for (const auto& b : basis) {
                double d = 0.0;
                for (int32_t i = LB; i <= NV; ++i) d = d + b[i] * q[i];
                for (int32_t i = LB; i <= NV; ++i) q[i] = q[i] - d * b[i];
            }
        double nrm = 0.0;
        for (int32_t i = LB; i <= NV; ++i) nrm = nrm + q[i] * q[i];
        nrm = std::sqrt(nrm);
        // A vector that vanishes after orthogonalisation adds no new direction and is skipped; the
        // negation also skips NaN.
        if (!(nrm > 0.0)) continue;
        for (int32_t i = LB; i <= NV; ++i) q[i] = q[i] / nrm;
        basis.push_back(std::move(q));
    }
    // x := x - sum of (q.x) q, on B and on both sides of V.
    const auto project = [&](std::vector<double>& x) {
        for (const auto& q : basis) {
            double d = 0.0;
            for (int32_t i = LB; i <= NV; ++i) d = d + q[i] * x[i];
            for (int32_t i = LB; i <= NV; ++i) x[i] = x[i] - d * q[i];
        }
    };
    std::vector<double> x(static_cast<size_t>(NV + 1), 0.0);
    for (int32_t i = LB; i <= NV; ++i) x[i] = B[i];
    project(x);
    for (int32_t i = LB; i <= NV; ++i) B[i] = x[i];
    // V becomes P.V.P with P = I - sum of q.q', applied to its rows and then to its columns.
    for (int32_t r = LB; r <= NV; ++r) {  // rows, then columns
        for (int32_t i = LB; i <= NV; ++i) x[i] = V[r][i];
        project(x);
        for (int32_t i = LB; i <= NV; ++i) V[r][i] = x[i];
    }
    for (int32_t c = LB; c <= NV; ++c) {
        for (int32_t i = LB; i <= NV; ++i) x[i] = V[i][c];
        project(x);
        for (int32_t i = LB; i <= NV; ++i) V[i][c] = x[i];
    }
    // Averaging removes the asymmetry that rounding in the two separate passes leaves.
    for (int32_t i = LB; i <= NV; ++i)  // symmetric to the last bit
        for (int32_t j = LB; j < i; ++j) V[i][j] = V[j][i] = 0.5 * (V[i][j] + V[j][i]);
}


// Zeroing threshold for the singular values: the observation count times MACHEP, passed through
// single precision before being returned.
double TOLSVD(int32_t N) {
    const float t = static_cast<float>(N) * fmath::MACHEP;
    return t;
}

int32_t GENLINFIT(TREGMODE MODE, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                  const PVECTOR& B, const PMATRIX& V) {
    // Every check comes before any sum, so a refusal leaves B and V untouched; B and V are indexed
    // 0..1.
    if (!validObservations(MODE, Y, W, N) || !X.holds(FIRSTPOINT, N) ||
        !finiteData(X, FIRSTPOINT, N) || !B.holds(0, 1) || !V.holds(0, 1, 0, 1))
        return MAT_BAD_ARG;
    // These are the sums of the normal equations [[S, SX], [SX, SX2]].B = [SY, SXY] for Y = B0 +
    // B1.X.
    double S = 0.0, SX = 0.0, SY = 0.0, SX2 = 0.0, SXY = 0.0;
    if (MODE == WEIGHTED) {
        for (int32_t k = FIRSTPOINT; k <= N; ++k) {
            S = S + W[k];
            SX = SX + W[k] * X[k];
            SY = SY + W[k] * Y[k];
            SX2 = SX2 + W[k] * (X[k] * X[k]);
            SXY = SXY + W[k] * X[k] * Y[k];
        }
    } else {
        // Without weights every weight counts as 1, so S is the observation count.
        S = N - FIRSTPOINT + 1;
        for (int32_t k = FIRSTPOINT; k <= N; ++k) {
            SX = SX + X[k];
            SY = SY + Y[k];
            SX2 = SX2 + X[k] * X[k];
            SXY = SXY + X[k] * Y[k];
        }
    }
    // D is S times the weighted sum of (X - mean)^2, so equal X values give 0 and are refused, as
    // NaN is. Example: X = 1, 2, 3 unweighted gives S 3, SX 6, SX2 14 and D = 42 - 36 = 6.
    const double D = S * SX2 - SX * SX;
    if (!(D > 0.0)) return MAT_SINGUL;
    // V is the inverse of the 2x2 matrix, written entry by entry; in the example V00 = 14/6, V01 =
    // -1 and V11 = 0.5.
    const double V00 = SX2 / D;
    const double V01 = -SX / D;
    const double V11 = S / D;
    const double B0 = V00 * SY + V01 * SXY;
    const double B1 = V01 * SY + V11 * SXY;
    // Sums that overflowed give no fit.
    if (!std::isfinite(V00) || !std::isfinite(V01) || !std::isfinite(V11) || !std::isfinite(B0) ||
        !std::isfinite(B1))
        return MAT_SINGUL;
    V[0][0] = V00;
    V[0][1] = V01;
    V[1][0] = V01;
    V[1][1] = V11;
    B[0] = B0;
    B[1] = B1;
    return MAT_OK;
}

int32_t LINFIT(const PVECTOR& X, const PVECTOR& Y, int32_t N, const PVECTOR& B, const PMATRIX& V) {
    return GENLINFIT(UNWEIGHTED, X, Y, kNoWeights, N, B, V);
}

int32_t WLINFIT(const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N, const PVECTOR& B,
                const PMATRIX& V) {
    return GENLINFIT(WEIGHTED, X, Y, W, N, B, V);
}

// Builds A = X'WX and G = X'WY over LB..NVAR, with row and column 0 for the constant, then scales,
// solves by GAUSSJORDAN and unscales.
int32_t GAUSS_GENMULFIT(TREGMODE MODE, const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W,
                        int32_t N, int32_t NVAR, bool CONSTERM, const PVECTOR& B, const PMATRIX& V) {
    const int32_t LB = CONSTERM ? 0 : 1;
    if (!validMulFit(MODE, X, Y, W, N, NVAR, LB, B, V)) return MAT_BAD_ARG;
    const bool weighted = MODE == WEIGHTED;

    PMATRIX A;
    PVECTOR G;
    DIMMATRIX(A, NVAR, NVAR);
    DIMVECTOR(G, NVAR);

    // The constant's column is all ones: A[0][0] sums the weights, A[0][j] sums the weighted X[j]
    // and G[0] sums the weighted Y.
    if (CONSTERM) {
        if (weighted) {
            for (int32_t k = FIRSTPOINT; k <= N; ++k) A[0][0] = A[0][0] + W[k];
            for (int32_t j = 1; j <= NVAR; ++j)
                for (int32_t k = FIRSTPOINT; k <= N; ++k) A[0][j] = A[0][j] + W[k] * X[j][k];
            for (int32_t k = FIRSTPOINT; k <= N; ++k) G[0] = G[0] + W[k] * Y[k];
        } else {
            A[0][0] = N - FIRSTPOINT + 1;
            for (int32_t j = 1; j <= NVAR; ++j)
                for (int32_t k = FIRSTPOINT; k <= N; ++k) A[0][j] = A[0][j] + X[j][k];
            for (int32_t k = FIRSTPOINT; k <= N; ++k) G[0] = G[0] + Y[k];
        }
        for (int32_t j = 1; j <= NVAR; ++j) A[j][0] = A[0][j];
    }

    // Only the upper triangle from column j onward is accumulated; the loop below mirrors it.
    for (int32_t k = FIRSTPOINT; k <= N; ++k)
        for (int32_t j = 1; j <= NVAR; ++j) {
            const double WX = weighted ? W[k] * X[j][k] : X[j][k];
            const PVECTOR& Aj = A[j];
            for (int32_t l = j; l <= NVAR; ++l) Aj[l] = Aj[l] + WX * X[l][k];
            G[j] = G[j] + WX * Y[k];
        }
    for (int32_t i = 2; i <= NVAR; ++i)
        for (int32_t j = 1; j <= i - 1; ++j) A[i][j] = A[j][i];

    // Rows and columns scaled by exact powers of two to a diagonal near 1, so the pivot test
    // is relative to each variable's own magnitude.
    PVECTOR C;
    DIMVECTOR(C, NVAR);
    for (int32_t j = LB; j <= NVAR; ++j) {
        C[j] = 1.0;
        if (A[j][j] > 0.0 && std::isfinite(A[j][j])) {
            const int32_t e = std::ilogb(A[j][j]);
            // The exponent is halved so that C[j]^2.A[j][j] lands near 1. Example: 100 has e 6, so
            // c = 2^-3 and 100/64 = 1.5625; 0.01 has e -7, so c = 2^4 and 0.01*256 = 2.56.
            const double c = std::ldexp(1.0, -(e >= 0 ? e / 2 : -((1 - e) / 2)));
            if (std::isfinite(c) && c > 0.0) C[j] = c;
        }
    }
    for (int32_t i = LB; i <= NVAR; ++i) {
        // Since (C.A.C)(B/C) = C.G, the solution BT is B divided by C and the inverse is
        // C^-1.A^-1.C^-1; both are undone after solving.
        for (int32_t j = LB; j <= NVAR; ++j) A[i][j] = A[i][j] * C[i] * C[j];
        G[i] = G[i] * C[i];
    }

    PMATRIX VT;
    PVECTOR BT;
    DIMMATRIX(VT, NVAR, NVAR);
    DIMVECTOR(BT, NVAR);
    // Any error code is returned with B and V untouched.
    const int32_t ERRCODE = GAUSSJORDAN(A, G, LB, NVAR, VT, BT);
    if (ERRCODE != MAT_OK) return ERRCODE;
    // Rounding can leave a nearly singular matrix with an inverse that is no covariance.
    for (int32_t i = LB; i <= NVAR; ++i)
        if (!(VT[i][i] > 0.0)) return MAT_SINGUL;
    for (int32_t i = LB; i <= NVAR; ++i) {
        B[i] = BT[i] * C[i];
        for (int32_t j = LB; j <= NVAR; ++j) V[i][j] = VT[i][j] * C[i] * C[j];
    }
    // A successful Gauss-Jordan solve means every coefficient was determined.
    RANK = NVAR - LB + 1;
    return MAT_OK;
}

int32_t SVD_GENMULFIT(TREGMODE MODE, const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W,
                      int32_t N, int32_t NVAR, bool CONSTERM, const PVECTOR& B, const PMATRIX& V) {
    const int32_t LBOUND = CONSTERM ? 0 : 1;
    if (!validMulFit(MODE, X, Y, W, N, NVAR, LBOUND, B, V)) return MAT_BAD_ARG;
    // The design has one row per observation: rows 0..NOBS-1 with a constant term and 1..NOBS
    // without one.
    const int32_t UBOUND = CONSTERM ? N - FIRSTPOINT : N - FIRSTPOINT + 1;
    const bool weighted = MODE == WEIGHTED;

    PMATRIX U, V1;
    PVECTOR Z, S, S2INV, BT;
    DIMMATRIX(U, UBOUND, NVAR);
    DIMVECTOR(Z, UBOUND);
    DIMVECTOR(S, NVAR);
    DIMVECTOR(S2INV, NVAR);
    DIMMATRIX(V1, NVAR, NVAR);
    DIMVECTOR(BT, NVAR);

    // Multiplying row r by sqrt(W[k]) turns the weighted problem into an ordinary one; row r holds
    // observation k = FIRSTPOINT + r - LBOUND.
    for (int32_t r = LBOUND; r <= UBOUND; ++r) {
        const int32_t k = FIRSTPOINT + r - LBOUND;
        const PVECTOR& Ur = U[r];
        if (weighted) {
            const double e = std::sqrt(W[k]);
            Z[r] = Y[k] * e;
            if (CONSTERM) Ur[0] = e;
            for (int32_t j = 1; j <= NVAR; ++j) Ur[j] = X[j][k] * e;
        } else {
            Z[r] = Y[k];
            if (CONSTERM) Ur[0] = 1.0;
            for (int32_t j = 1; j <= NVAR; ++j) Ur[j] = X[j][k];
        }
    }

    // Columns scaled to a largest magnitude in [1, 2) by exact powers of two, so the
    // threshold below does not depend on the units of the maps.
    PVECTOR C;
    DIMVECTOR(C, NVAR);
    for (int32_t j = LBOUND; j <= NVAR; ++j) {
        double big = 0.0;
        for (int32_t r = LBOUND; r <= UBOUND; ++r) big = std::fmax(big, std::fabs(U[r][j]));
        C[j] = powerOfTwoBelow(big);
        // A column whose C is 1, including an all-zero column, is left as it is.
        if (C[j] != 1.0)
            for (int32_t r = LBOUND; r <= UBOUND; ++r) U[r][j] = U[r][j] * C[j];
    }

    // A failing decomposition returns its code with B and V untouched.
    int32_t ERRCODE = SV_DECOMP(U, LBOUND, UBOUND, NVAR, S, V1);
    if (ERRCODE != MAT_OK) return ERRCODE;
    // The singular values zeroed here are the ones treated as dropped below.
    SV_SETZERO(S, LBOUND, NVAR, TOLSVD(N - FIRSTPOINT + 1));
    SV_SOLVE(U, S, V1, Z, LBOUND, UBOUND, NVAR, BT);

    int32_t kept = 0;
    for (int32_t j = LBOUND; j <= NVAR; ++j) {
        // The scaled pseudo-inverse is V1.diag(1/S^2).V1', and dropped values contribute 0.
        // Example: S = 2 and 0 give S2INV 0.25 and 0, with kept 1.
        S2INV[j] = S[j] > 0.0 ? 1.0 / (S[j] * S[j]) : 0.0;
        if (S[j] > 0.0) ++kept;
    }

    // Everything is formed before anything is handed back, so a failure leaves B and V alone.
    PMATRIX VT;
    DIMMATRIX(VT, NVAR, NVAR);
    bool finite = true;
    for (int32_t i = LBOUND; i <= NVAR; ++i) {
        finite = finite && std::isfinite(BT[i]);
        const PVECTOR& V1i = V1[i];
        for (int32_t j = LBOUND; j <= i; ++j) {
            const PVECTOR& V1j = V1[j];
            double SUM = 0.0;
            for (int32_t m = LBOUND; m <= NVAR; ++m) SUM = SUM + V1i[m] * V1j[m] * S2INV[m];
            VT[i][j] = SUM;
            VT[j][i] = SUM;
            finite = finite && std::isfinite(SUM);
        }
    }
    // A non-finite coefficient or matrix entry is refused before anything is unscaled or copied
    // out.
    if (!finite) return MAT_NON_CONV;
    for (int32_t i = LBOUND; i <= NVAR; ++i) {
        BT[i] = BT[i] * C[i];
        for (int32_t j = LBOUND; j <= NVAR; ++j) VT[i][j] = VT[i][j] * C[i] * C[j];
    }
    // Only a rank-deficient fit needs this: unscaling a minimum-norm solution taken in scaled
    // units does not give the minimum norm in original units.
    if (kept < NVAR - LBOUND + 1) dropNullSpace(V1, S, C, LBOUND, NVAR, BT, VT);
    for (int32_t i = LBOUND; i <= NVAR; ++i) {
        B[i] = BT[i];
        for (int32_t j = LBOUND; j <= NVAR; ++j) V[i][j] = VT[i][j];
    }
    RANK = kept;
    // ERRCODE is MAT_OK here.
    return ERRCODE;
}

int32_t GENMULFIT(TREGMODE MODE, const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                  int32_t NVAR, bool CONSTERM, const PVECTOR& B, const PMATRIX& V) {
    if (REGALGO == GAUSS_JORDAN) return GAUSS_GENMULFIT(MODE, X, Y, W, N, NVAR, CONSTERM, B, V);
    return SVD_GENMULFIT(MODE, X, Y, W, N, NVAR, CONSTERM, B, V);
}

int32_t MULFIT(const PMATRIX& X, const PVECTOR& Y, int32_t N, int32_t NVAR, bool CONSTERM,
               const PVECTOR& B, const PMATRIX& V) {
    return GENMULFIT(UNWEIGHTED, X, Y, kNoWeights, N, NVAR, CONSTERM, B, V);
}

int32_t WMULFIT(const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t NVAR,
                bool CONSTERM, const PVECTOR& B, const PMATRIX& V) {
    return GENMULFIT(WEIGHTED, X, Y, W, N, NVAR, CONSTERM, B, V);
}

// Row i of U holds X^i for each observation, each power built from the one before; a failed bound
// check writes nothing. Example: X = 2 and DEG 3 give 2, 4, 8.
void POWMAT(const PVECTOR& X, int32_t N, int32_t DEG, const PMATRIX& U) {
    if (DEG < 1 || FIRSTPOINT < 0 || !X.holds(FIRSTPOINT, N) || !U.holds(1, DEG, FIRSTPOINT, N))
        return;
    for (int32_t k = FIRSTPOINT; k <= N; ++k) {
        U[1][k] = X[k];
        for (int32_t i = 2; i <= DEG; ++i) U[i][k] = U[i - 1][k] * X[k];
    }
}

// Fits on the powers of X with a constant term, so B[0..DEG] run from the constant coefficient up.
int32_t GENPOLFIT(TREGMODE MODE, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                  int32_t DEG, const PVECTOR& B, const PMATRIX& V) {
    if (DEG < 0 || FIRSTPOINT < 0 || !X.holds(FIRSTPOINT, N)) return MAT_BAD_ARG;
    PMATRIX U;
    DIMMATRIX(U, DEG, N);
    if (U.isNull()) return MAT_BAD_ARG;
    // For DEG 0, POWMAT writes nothing and the fit keeps only the intercept.
    POWMAT(X, N, DEG, U);
    return GENMULFIT(MODE, U, Y, W, N, DEG, true, B, V);
}

int32_t POLFIT(const PVECTOR& X, const PVECTOR& Y, int32_t N, int32_t DEG, const PVECTOR& B,
               const PMATRIX& V) {
    return GENPOLFIT(UNWEIGHTED, X, Y, kNoWeights, N, DEG, B, V);
}

int32_t WPOLFIT(const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t DEG,
                const PVECTOR& B, const PMATRIX& V) {
    return GENPOLFIT(WEIGHTED, X, Y, W, N, DEG, B, V);
}

void setRegTest(int32_t NOBS, int32_t NPAR, double SST, double SSR, double SSE, TREGTEST& TEST) {
    // With no residual degree of freedom left, R2 is set to 1, and F, VR and R2A to 0 with PROB 1.
    if (NOBS <= NPAR) {
        TEST.VR = 0.0;
        TEST.R2 = 1.0;
        TEST.R2A = 0.0;
        TEST.F = 0.0;
        TEST.PROB = 1.0;
        return;
    }
    // NU1 is the number of parameters besides one; NU2 is the residual degrees of freedom.
    const int32_t NU1 = NPAR - 1;
    const int32_t NU2 = NOBS - NPAR;
    if (SST > 0.0) {
        TEST.R2 = SSR / SST;
        // A least-squares fit with a constant term has SST = SSR + SSE: when the sums
        // decompose to about a millionth, SSR above SST is rounding in the fitted values
        // and the residuals give the ratio without it.
        if (TEST.R2 > 1.0 && std::fabs(SSR + SSE - SST) <= 0x1p-20 * SST) TEST.R2 = 1.0 - SSE / SST;
        // Adjusted R^2 example: NOBS 10, NPAR 2 and R^2 0.9 give 1 - 9*0.1/8 = 0.8875.
        TEST.R2A = 1.0 - (NOBS - 1) * (1.0 - TEST.R2) / NU2;
    } else {
        // A constant Y gives SST 0, and NaN marks both ratios as undefined.
        TEST.R2 = TEST.R2A = std::nan("");
    }
    TEST.VR = SSE / NU2;
    // A zero residual variance sets F to MAXNUM and PROB to 0.
    if (TEST.VR > 0.0) {
        // With a single parameter there is no F test, so F is 0 and PROB is 1.
        if (NU1 >= 1) {
            TEST.F = (SSR / NU1) / TEST.VR;
            TEST.PROB = fmath::PSNEDECOR(NU1, NU2, TEST.F);
        } else {
            TEST.F = 0.0;
            TEST.PROB = 1.0;
        }
    } else {
        TEST.F = fmath::MAXNUM;
        TEST.PROB = 0.0;
    }
}

int32_t GENREGTEST(TREGMODE MODE, const PVECTOR& Y, const PVECTOR& YCALC, const PVECTOR& W,
                   int32_t N, int32_t LBOUND, int32_t UBOUND, const PMATRIX& V, TREGTEST& TEST,
                   int32_t ESTIMATED) {
    // Every index check comes before any sum or write.
    if (FIRSTPOINT < 0 || LBOUND < 0 || UBOUND < LBOUND || N < FIRSTPOINT ||
        !Y.holds(FIRSTPOINT, N) || !YCALC.holds(FIRSTPOINT, N) ||
        (MODE == WEIGHTED && !W.holds(FIRSTPOINT, N)) || !V.holds(LBOUND, UBOUND, LBOUND, UBOUND))
        return MAT_BAD_ARG;
    const int32_t NOBS = N - FIRSTPOINT + 1;
    const int32_t NPAR = estimatedParameters(UBOUND - LBOUND + 1, ESTIMATED);
    double SST = 0.0, SSR = 0.0, SSE = 0.0;
    // With no residual degree of freedom the sums stay 0, and setRegTest takes its first branch.
    if (NOBS > NPAR) {
        // SST and SSR are measured from the unweighted mean of Y, in the weighted mode too.
        const double YBAR = regression::stat::AVERAGE(Y, FIRSTPOINT, N);
        if (MODE == WEIGHTED) {
            SST = regression::stat::SUMWSQRDIF(Y, W, FIRSTPOINT, N, YBAR);
            SSR = regression::stat::SUMWSQRDIF(YCALC, W, FIRSTPOINT, N, YBAR);
            SSE = regression::stat::SUMWSQRDIFVECT(Y, YCALC, W, FIRSTPOINT, N);
        } else {
            SST = regression::stat::SUMSQRDIF(Y, FIRSTPOINT, N, YBAR);
            SSR = regression::stat::SUMSQRDIF(YCALC, FIRSTPOINT, N, YBAR);
            SSE = regression::stat::SUMSQRDIFVECT(Y, YCALC, FIRSTPOINT, N);
        }
    }
    setRegTest(NOBS, NPAR, SST, SSR, SSE, TEST);
    // Multiplying by the residual variance turns the inverse held in V into the covariance matrix;
    // the lower triangle is overwritten from the upper one.
    for (int32_t i = LBOUND; i <= UBOUND; ++i)
        for (int32_t j = i; j <= UBOUND; ++j) {
            V[i][j] = V[i][j] * TEST.VR;
            V[j][i] = V[i][j];
        }
    return MAT_OK;
}

int32_t REGTEST(const PVECTOR& Y, const PVECTOR& YCALC, int32_t N, int32_t LBOUND, int32_t UBOUND,
                const PMATRIX& V, TREGTEST& TEST, int32_t ESTIMATED) {
    return GENREGTEST(UNWEIGHTED, Y, YCALC, kNoWeights, N, LBOUND, UBOUND, V, TEST, ESTIMATED);
}

int32_t WREGTEST(const PVECTOR& Y, const PVECTOR& YCALC, const PVECTOR& W, int32_t N,
                 int32_t LBOUND, int32_t UBOUND, const PMATRIX& V, TREGTEST& TEST,
                 int32_t ESTIMATED) {
    return GENREGTEST(WEIGHTED, Y, YCALC, W, N, LBOUND, UBOUND, V, TEST, ESTIMATED);
}

int32_t PARAMTEST(const PVECTOR& B, const PMATRIX& V, int32_t N, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& S, const PVECTOR& T, const PVECTOR& PROB, int32_t ESTIMATED) {
    if (LBOUND < 0 || !B.holds(LBOUND, UBOUND) || !V.holds(LBOUND, UBOUND, LBOUND, UBOUND) ||
        !S.holds(LBOUND, UBOUND) || !T.holds(LBOUND, UBOUND) || !PROB.holds(LBOUND, UBOUND))
        return MAT_BAD_ARG;
    // Degrees of freedom of the Student tests: observations minus estimated parameters.
    const int32_t NU = (N - FIRSTPOINT + 1) - estimatedParameters(UBOUND - LBOUND + 1, ESTIMATED);
    for (int32_t i = LBOUND; i <= UBOUND; ++i) {
        // A zero, negative or NaN variance gives S 0, T 0 and PROB 1. Example: B 3 and V 0.25 give
        // S 0.5 and T 6.
        if (V[i][i] > 0.0) {
            S[i] = std::sqrt(V[i][i]);
            T[i] = B[i] / S[i];
            PROB[i] = fmath::PSTUDENT(NU, T[i]);
        } else {
            S[i] = 0.0;
            T[i] = 0.0;
            PROB[i] = 1.0;
        }
    }
    return MAT_OK;
}

// Forward-difference derivatives of REGFUNC with respect to B[FIRSTPARAM..LASTPARAM]; Y is taken
// as the value at the unchanged B.
void NUMDERIV(TREGFUNC REGFUNC, double X, double Y, const PVECTOR& B, const PVECTOR& D) {
    constexpr double ETA = 0x1p-26;
    if (FIRSTPARAM < 0 || !B.holds(FIRSTPARAM, LASTPARAM) || !D.holds(FIRSTPARAM, LASTPARAM)) return;
    for (int32_t i = FIRSTPARAM; i <= LASTPARAM; ++i) {
        const double TEMP = B[i];
        // The step is relative, 2^-26 of |B[i]|, or absolute 2^-26 for a zero parameter. Example:
        // B[i] = 4 steps to 4 + 2^-24.
        B[i] = TEMP != 0.0 ? TEMP + std::fabs(TEMP) * ETA : ETA;
        const double Y1 = REGFUNC(X, B);
        // Dividing by the step actually stored, B[i] - TEMP, takes the rounding of the addition
        // into account.
        D[i] = (Y1 - Y) / (B[i] - TEMP);
        // Restoring B[i] before the next index means each derivative moves only its own parameter.
        B[i] = TEMP;
    }
}

}  // namespace regress
