/*
 * Logistic model unit in which the text, first parameter, value and derivatives all depend on
 * CONSTERM, so INITMODEL must run before the other calls whenever the constant term is to change.
 * FITMODEL sorts the points and takes the two levels from the ends of the X range. It then fits
 * the logit of the remaining points against x as a weighted line through regress::WLINFIT. REGFUNC
 * and DERIVPROC give the value and partial derivatives for the parameters in B.
 */
#include "regression/fitlogis.h"

#include <cmath>

#include "regression/fmath.h"
#include "regression/regress.h"

namespace fitlogis {

using namespace matrices;

bool CONSTERM = true;

void INITMODEL(const PVECTOR& CSTPAR) {
    if (!CSTPAR.holds(0, 0)) return;
    CONSTERM = CSTPAR[0] == 1.0;
}

std::string FUNCNAME() {
    return CONSTERM ? "y = A + (B - A) / [1 + exp(-a.x + b)]" : "y = B / [1 + exp(-a.x + b)]";
}

int32_t FIRSTPARAM() { return CONSTERM ? 0 : 1; }
int32_t LASTPARAM() { return 3; }

std::string PARAMNAME(int32_t I) {
    switch (I) {
        case 0: return "A";
        case 1: return "B";
        case 2: return "a";
        case 3: return "b";
        default: return "";
    }
}

double REGFUNC(double X, const PVECTOR& B) {
    const double E = fmath::EXPO(-B[2] * X + B[3]);
    if (CONSTERM) return B[0] + (B[1] - B[0]) / (1.0 + E);
    return B[1] / (1.0 + E);
}

void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D) {
    const double E = fmath::EXPO(-B[2] * X + B[3]);
    // With Q = 1/(1 + E), y = A + (B - A).Q, dQ/db = -Q^2.E and dQ/da = x.Q^2.E, which gives D[3]
    // = (A - B).Q^2.E and D[2] = -x.D[3]. D[0] is written even when FIRSTPARAM leaves A out.
    const double Q = 1.0 / (1.0 + E);
    D[0] = 1.0 - Q;
    D[1] = Q;
    // Without the constant term the lower level is 0, whatever B[0] holds.
    const double A = CONSTERM ? B[0] : 0.0;
    const double R = Q * Q * (A - B[1]) * E;
    D[3] = R;
    D[2] = -R * X;
}

void SORTPOINTS(const PVECTOR& X, const PVECTOR& Y, int32_t N) {
    if (!X.holds(1, N) || !Y.holds(1, N)) return;
    for (int32_t i = 1; i <= N - 1; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j <= N; ++j)
            if (X[j] < X[m]) m = j;
        if (m != i) {
            fmath::FSWAP(X[i], X[m]);
            fmath::FSWAP(Y[i], Y[m]);
        }
    }
}

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B) {
    if (N < 1 || !X.holds(1, N) || !Y.holds(1, N) || (METHOD == 1 && !W.holds(1, N)) ||
        !B.holds(0, 3))
        return MAT_BAD_ARG;
    SORTPOINTS(X, Y, N);
    // After the sort, Y[1] and Y[N] are the y values at the smallest and largest x.
    B[0] = CONSTERM ? Y[1] : 0.0;
    B[1] = Y[N];

    PVECTOR X1, Y1, W1, A;
    PMATRIX V;
    DIMVECTOR(X1, N);
    DIMVECTOR(Y1, N);
    DIMVECTOR(W1, N);
    DIMVECTOR(A, 1);
    DIMMATRIX(V, 1, 1);
    int32_t K = 0;
    for (int32_t p = 1; p <= N; ++p) {
        // The two end points fix the levels, so every point sharing the smallest or the largest x
        // is skipped.
        if (!(X[1] < X[p] && X[p] < X[N])) continue;
        // R^2 is the inverse square of dLK/dy, since LK = ln(B - y) - ln(y - A); e.g. A 0, B 10, y
        // 2 gives LK = ln 4, R = -1.6 and a weight of 2.56.
        const double R = (Y[p] - B[1]) * (Y[p] - B[0]) / (B[1] - B[0]);
        const double WK = R * R;
        const double LK = fmath::LOG((B[1] - B[0]) / (Y[p] - B[0]) - 1.0);
        // A point at either level weighs nothing but has an infinite logit; with equal levels
        // no weight has a value. Such points are left out.
        if (!(WK > 0.0) || !std::isfinite(WK) || !std::isfinite(LK)) continue;
        ++K;
        X1[K] = X[p];
        Y1[K] = LK;
        W1[K] = METHOD == 1 ? WK * W[p] : WK;
    }
    const int32_t code = regress::WLINFIT(X1, Y1, W1, K, A, V);
    if (code == 0) {
        // The fitted line is LK = b - a.x, so the intercept gives b and the negated slope gives a.
        B[2] = -A[1];
        B[3] = A[0];
    }
    DELVECTOR(X1, N);
    DELVECTOR(Y1, N);
    DELVECTOR(W1, N);
    DELVECTOR(A, 1);
    DELMATRIX(V, 1, 1);
    return code;
}

}  // namespace fitlogis
