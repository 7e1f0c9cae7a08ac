/*
 * Hill-curve model unit: formula text, parameter names, the model value with its partial
 * derivatives, and a starting estimate. FITMODEL turns the data into a weighted straight line on
 * the Hill plot. It fits that line with regress::WLINFIT on temporary arrays, which are freed
 * before return, and maps the intercept and slope back to Ymax, K and n.
 */
#include "regression/fithill.h"

#include "regression/fmath.h"
#include "regression/regress.h"

namespace fithill {

using namespace matrices;

std::string FUNCNAME() { return "y = Ymax . x^n / (K^n + x^n)"; }
int32_t FIRSTPARAM() { return 0; }
int32_t LASTPARAM() { return 2; }

std::string PARAMNAME(int32_t I) {
    switch (I) {
        case 0: return "Ymax";
        case 1: return "K   ";
        case 2: return "n   ";
        default: return "";
    }
}

double REGFUNC(double X, const PVECTOR& B) {
    // For x > 0, Ymax/(1 + (K/x)^n) equals Ymax.x^n/(K^n + x^n); e.g. Ymax 10, K 2, n 1 at x 2
    // gives 10/(1 + 1) = 5.
    if (X != 0.0) return B[0] / (1.0 + fmath::POWER(B[1] / X, B[2]));
    return B[2] > 0.0 ? 0.0 : B[0];
}

void DERIVPROC(double X, double Y, const PVECTOR& B, const PVECTOR& D) {
    if (X != 0.0) {
        // With Q = (K/x)^n and R = 1/(1 + Q) = y/Ymax, dQ/dK = n.Q/K and dQ/dn = Q.ln(K/x), so
        // each derivative is -Y.R times one of these.
        const double Q = fmath::POWER(B[1] / X, B[2]);
        const double R = 1.0 / (1.0 + Q);
        D[0] = R;
        D[1] = -Y * R * Q * B[2] / B[1];
        D[2] = fmath::LOG(B[1] / X) * (-Y * R * Q);
    } else {
        D[0] = B[2] > 0.0 ? 0.0 : 1.0;
        D[1] = 0.0;
        D[2] = 0.0;
    }
}

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B) {
    if (N < 1 || !X.holds(1, N) || !Y.holds(1, N) || (METHOD == 1 && !W.holds(1, N)) ||
        !B.holds(0, 2))
        return MAT_BAD_ARG;
    const double YMAX = MAX(Y, 1, N);
    PVECTOR X1, Y1, W1, A;
    PMATRIX V;
    DIMVECTOR(X1, N);
    DIMVECTOR(Y1, N);
    DIMVECTOR(W1, N);
    DIMVECTOR(A, 1);
    DIMMATRIX(V, 1, 1);
    int32_t K = 0;
    for (int32_t p = 1; p <= N; ++p) {
        // A point at Ymax would give ln 0 and a point above it a negative argument, so only points
        // with 0 < y < Ymax and x > 0 enter the line.
        if (X[p] > 0.0 && Y[p] > 0.0 && Y[p] < YMAX) {
            ++K;
            X1[K] = fmath::LOG(X[p]);
            Y1[K] = fmath::LOG(YMAX / Y[p] - 1.0);
            // The weight is the inverse square of d ln(Ymax/y - 1)/dy; e.g. Ymax 10, y 5 gives
            // (0.5 . 5)^2 = 6.25.
            const double WK = (1.0 - Y[p] / YMAX) * Y[p];
            W1[K] = WK * WK;
            if (METHOD == 1) W1[K] = W1[K] * W[p];
        }
    }
    int32_t code = regress::WLINFIT(X1, Y1, W1, K, A, V);
    if (code == 0 && A[1] == 0.0) code = MAT_SINGUL;
    if (code == 0) {
        B[0] = YMAX;
        // The line is ln(Ymax/y - 1) = n.ln K - n.ln x, so the slope A[1] is -n and K =
        // exp(A[0]/n) = exp(-A[0]/A[1]).
        B[1] = fmath::EXPO(-A[0] / A[1]);
        B[2] = -A[1];
    }
    DELVECTOR(X1, N);
    DELVECTOR(Y1, N);
    DELVECTOR(W1, N);
    DELVECTOR(A, 1);
    DELMATRIX(V, 1, 1);
    return code;
}

}  // namespace fithill
