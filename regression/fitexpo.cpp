/*
 * Model unit for a sum of N_EXP decaying exponentials, optionally plus a constant. INITMODEL sets
 * the shared N_EXP and CONSTERM that every other function reads, so it must run first. FITMODEL
 * finds start values by two linear fits: one on powers of x and repeated integrals of y, whose
 * coefficients give the rates as polynomial roots, then one on the exponentials at those rates,
 * which gives the amplitudes.
 */
#include "regression/fitexpo.h"

#include "regression/fmath.h"
#include "regression/polynom.h"
#include "regression/regress.h"
#include "regression/stat.h"
#include "rtl/files.h"

namespace fitexpo {

using namespace matrices;

int32_t N_EXP = 1;
bool CONSTERM = false;

void INITMODEL(const PVECTOR& CSTPAR) {
    if (!CSTPAR.holds(0, 1)) return;
    const double v = CSTPAR[0];
    // The range test keeps the cast within int32_t; a NaN fails it too, leaving N_EXP as it was.
    if (v >= -2147483648.0 && v <= 2147483647.0) {
        const auto N = static_cast<int32_t>(rtl::roundHalfEven(v));
        if (N > 0) N_EXP = N;
    }
    CONSTERM = CSTPAR[1] == 1.0;
}

std::string FUNCNAME() {
    std::string s = "y = ";
    if (CONSTERM) s += "Ymin + ";
    s += "A1.exp(-a1.x)";
    for (int32_t i = 2; i <= N_EXP; ++i) {
        const std::string d = std::to_string(i);
        s.append(" + A").append(d).append(".exp(-a").append(d).append(".x)");
    }
    return s;
}

int32_t FIRSTPARAM() { return CONSTERM ? 0 : 1; }
int32_t LASTPARAM() { return 2 * N_EXP; }

std::string PARAMNAME(int32_t I) {
    if (I == 0) return "Ymin";
    // Odd indices name amplitudes, even ones rates: 3 gives A2, 4 gives a2.
    if (I % 2 != 0) return std::string("A").append(std::to_string((I + 1) / 2));
    if (I > 0) return std::string("a").append(std::to_string(I / 2));
    return "";
}

double REGFUNC(double X, const PVECTOR& B) {
    double Y = CONSTERM ? B[0] : 0.0;
    for (int32_t k = 1; k <= N_EXP; ++k) Y = Y + B[2 * k - 1] * fmath::EXPO(-B[2 * k] * X);
    return Y;
}

void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D) {
    // D[0] is written even without the constant term, so D needs index 0.
    D[0] = 1.0;
    for (int32_t k = 1; k <= N_EXP; ++k) {
        const double E = fmath::EXPO(-B[2 * k] * X);
        D[2 * k - 1] = E;
        D[2 * k] = -X * B[2 * k - 1] * E;
    }
}

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B) {
    const int32_t M = 2 * N_EXP - 1;
    if (N < 1 || !X.holds(1, N) || !Y.holds(1, N) || !B.holds(0, 2 * N_EXP)) return MAT_BAD_ARG;

    PVECTOR X1, Y1, P, C, Z;
    PMATRIX U, V;
    DIMVECTOR(X1, N);
    DIMVECTOR(Y1, N);
    DIMMATRIX(U, M, N);
    DIMMATRIX(V, M, M);
    DIMVECTOR(P, M);
    DIMVECTOR(C, N_EXP);
    DIMVECTOR(Z, N_EXP);
    if (X1.isNull() || U.isNull() || V.isNull() || Z.isNull()) return MAT_BAD_ARG;

    // An invalid METHOD fails at the first fit, after the constant term has been set.
    auto linfit = [&](int32_t nvar, bool constterm) {
        if (METHOD == 0) return regress::MULFIT(U, Y1, N, nvar, constterm, P, V);
        if (METHOD == 1) return regress::WMULFIT(U, Y1, W, N, nvar, constterm, P, V);
        return int32_t{-1};
    };

    int32_t code = -1;
    do {
        for (int32_t k = 1; k <= N; ++k) {
            X1[k] = X[k];
            Y1[k] = Y[k];
        }
        // Shifting x so the first point sits at 0 makes the integrals start there; the amplitudes
        // are shifted back at the end.
        if (X[1] != 0.0)
            for (int32_t k = 1; k <= N; ++k) X1[k] = X1[k] - X[1];

        if (CONSTERM) {
            // 90% of the smallest response becomes Ymin, so every remaining value is above 0 when
            // the smallest response is positive.
            B[0] = 0.9 * MIN(Y1, 1, N);
            for (int32_t k = 1; k <= N; ++k) Y1[k] = Y1[k] - B[0];
        }

        if (N_EXP > 1)
            for (int32_t k = 2; k <= N; ++k) {
                U[1][k] = X1[k];
                for (int32_t i = 2; i <= N_EXP - 1; ++i) U[i][k] = U[i - 1][k] * X1[k];
            }

        // Row N_EXP is the running trapezoid integral of y and each later row integrates the one
        // before; rows 1..N_EXP−1 hold x, x², ....
        for (int32_t k = 2; k <= N; ++k) {
            const double H = (X1[k] - X1[k - 1]) / 2.0;
            U[N_EXP][k] = U[N_EXP][k - 1] + (Y1[k] + Y1[k - 1]) * H;
            for (int32_t i = N_EXP + 1; i <= M; ++i)
                U[i][k] = U[i][k - 1] + (U[i - 1][k] + U[i - 1][k - 1]) * H;
        }

        code = linfit(M, true);
        // A refused fit has left P unset: nothing to go on.
        if (code == -1 || code == MAT_BAD_ARG) break;

        // Example N_EXP = 1: y = A.exp(−a.x) satisfies y = A − a∫y, so the fit gives P[1] = −a, C
        // = (−a, 1) and the root is a.
        C[N_EXP] = 1.0;
        for (int32_t i = 1; i <= N_EXP; ++i)
            C[N_EXP - i] = (i % 2 != 0) ? P[N_EXP + i - 1] : -P[N_EXP + i - 1];

        if (polynom::RROOTPOL(C, N_EXP, Z) < N_EXP) {
            code = NO_REAL_ROOT;
            break;
        }
        regression::stat::DQSORT(Z, 1, N_EXP);

        for (int32_t i = 1; i <= N_EXP; ++i)
            for (int32_t k = 1; k <= N; ++k) U[i][k] = fmath::EXPO(-Z[i] * X1[k]);
        code = linfit(N_EXP, false);
        if (code == -1 || code == MAT_BAD_ARG) break;

        for (int32_t i = 1; i <= N_EXP; ++i) {
            // A.exp(−z(x − X[1])) equals A.exp(z.X[1]).exp(−z.x), which restores the unshifted
            // amplitude.
            if (X[1] != 0.0) P[i] = P[i] * fmath::EXPO(Z[i] * X[1]);
            B[2 * i - 1] = P[i];
            B[2 * i] = Z[i];
        }
        code = 0;
    } while (false);

    // Every break in the do-while(false) leads here, so each exit after allocation frees the work
    // space.
    DELVECTOR(X1, N);
    DELVECTOR(Y1, N);
    DELMATRIX(U, M, N);
    DELMATRIX(V, M, M);
    DELVECTOR(P, M);
    DELVECTOR(C, N_EXP);
    DELVECTOR(Z, N_EXP);
    return code;
}

}  // namespace fitexpo
