#include "regression/fitmich.h"

#include "regression/regress.h"

namespace fitmich {

using namespace matrices;

std::string FUNCNAME() { return "y = Ymax . x / (Km + x)"; }
int32_t FIRSTPARAM() { return 0; }
int32_t LASTPARAM() { return 1; }

std::string PARAMNAME(int32_t I) {
    switch (I) {
        case 0: return "Ymax";
        case 1: return "Km  ";
        default: return "";
    }
}

double REGFUNC(double X, const PVECTOR& B) { return B[0] * X / (B[1] + X); }

void DERIVPROC(double X, double Y, const PVECTOR& B, const PVECTOR& D) {
    // Y / Ymax is x / (Km + x), except at Ymax = 0 where the quotient has no value.
    D[0] = B[0] != 0.0 ? Y / B[0] : X / (B[1] + X);
    // dy/dKm = -Ymax.x/(Km + x)^2, which is -Y/(Km + x).
    D[1] = -Y / (B[1] + X);
}

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B) {
    if (N < 1 || !X.holds(1, N) || !Y.holds(1, N) || (METHOD == 1 && !W.holds(1, N)) ||
        !B.holds(0, 1))
        return MAT_BAD_ARG;
    PVECTOR X1, Y1, W1, A;
    PMATRIX V;
    DIMVECTOR(X1, N);
    DIMVECTOR(Y1, N);
    DIMVECTOR(W1, N);
    DIMVECTOR(A, 1);
    DIMMATRIX(V, 1, 1);
    int32_t K = 0;
    for (int32_t p = 1; p <= N; ++p) {
        if (X[p] > 0.0 && Y[p] > 0.0) {
            ++K;
            X1[K] = 1.0 / X[p];
            Y1[K] = 1.0 / Y[p];
            const double Y2 = Y[p] * Y[p];
            // y^4 is the inverse square of d(1/y)/dy = -1/y^2.
            W1[K] = Y2 * Y2;
            if (METHOD == 1) W1[K] = W1[K] * W[p];
        }
    }
    int32_t code = regress::WLINFIT(X1, Y1, W1, K, A, V);
    if (code == 0 && A[0] == 0.0) code = MAT_SINGUL;
    if (code == 0) {
        B[0] = 1.0 / A[0];
        B[1] = A[1] / A[0];
    }
    DELVECTOR(X1, N);
    DELVECTOR(Y1, N);
    DELVECTOR(W1, N);
    DELVECTOR(A, 1);
    DELMATRIX(V, 1, 1);
    return code;
}

}  // namespace fitmich
