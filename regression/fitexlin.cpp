/*
 * Model unit for y = A[1 − exp(−k.x)] + B.x: its value, its derivatives in A, k and B, and start
 * values read off the data at both ends.
 */
#include "regression/fitexlin.h"

#include "regression/fmath.h"
#include "rtl/files.h"

namespace fitexlin {

using namespace matrices;

std::string FUNCNAME() { return "y = A[1 - exp(-k.x)] + B.x"; }
int32_t FIRSTPARAM() { return 0; }
int32_t LASTPARAM() { return 2; }

std::string PARAMNAME(int32_t I) {
    switch (I) {
        case 0: return "A";
        case 1: return "k";
        case 2: return "B";
        default: return "";
    }
}

double REGFUNC(double X, const PVECTOR& B) {
    return B[0] * (1.0 - fmath::EXPO(-B[1] * X)) + B[2] * X;
}

void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D) {
    const double E = fmath::EXPO(-B[1] * X);
    D[0] = 1.0 - E;
    D[1] = B[0] * X * E;
    D[2] = X;
}

int32_t FITMODEL(const PVECTOR& X, const PVECTOR& Y, int32_t N, const PVECTOR& B) {
    if (N < 2 || !X.holds(1, N) || !Y.holds(1, N) || !B.holds(0, 2)) return MAT_BAD_ARG;
    // The line through rows K and N, where exp(−k.x) has died out, gives slope B and intercept A;
    // N = 10 uses rows 9 and 10, N = 5 rows 4 and 5 (4.5 rounds to 4).
    auto K = static_cast<int32_t>(rtl::roundHalfEven(0.9 * N));
    if (K == N) K = N - 1;
    if (X[N] == X[K]) return MAT_SINGUL;
    const double B2 = (Y[N] - Y[K]) / (X[N] - X[K]);
    const double B0 = Y[N] - B2 * X[N];
    // Below 6 points the tenth of N rounds to 0, which is no observation.
    K = static_cast<int32_t>(rtl::roundHalfEven(0.1 * N));
    if (K < 2) K = 2;
    if (X[K] == X[1] || B0 == 0.0) return MAT_SINGUL;
    const double D = (Y[K] - Y[1]) / (X[K] - X[1]);
    B[2] = B2;
    B[0] = B0;
    // The slope near the start is about A.k + B, which yields k.
    B[1] = (D - B2) / B0;
    return 0;
}

}  // namespace fitexlin
