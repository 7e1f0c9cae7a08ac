/*
 * Titration-curve model unit: the model value with its partial derivatives for A, B and pKa in B,
 * and a starting estimate read from the sorted data without any line fit.
 */
#include "regression/fitpka.h"

#include "regression/fmath.h"

namespace fitpka {

using namespace matrices;

std::string FUNCNAME() { return "y = A + (B - A) / [1 + 10^(pKa - x)]"; }
int32_t FIRSTPARAM() { return 0; }
int32_t LASTPARAM() { return 2; }

std::string PARAMNAME(int32_t I) {
    switch (I) {
        case 0: return "A";
        case 1: return "B";
        case 2: return "pKa";
        default: return "";
    }
}

double REGFUNC(double X, const PVECTOR& B) {
    const double E = fmath::EXP10(B[2] - X);
    return B[0] + (B[1] - B[0]) / (1.0 + E);
}

void DERIVPROC(double X, const PVECTOR& B, const PVECTOR& D) {
    const double E = fmath::EXP10(B[2] - X);
    const double Q = 1.0 / (1.0 + E);
    D[0] = 1.0 - Q;
    D[1] = Q;
    // dE/dpKa = E.ln 10, so dy/dpKa = (B - A).(-Q^2).E.ln 10.
    D[2] = Q * Q * (B[0] - B[1]) * E * fmath::LN10;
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

int32_t FITMODEL(const PVECTOR& X, const PVECTOR& Y, int32_t N, const PVECTOR& B) {
    if (N < 1 || !X.holds(1, N) || !Y.holds(1, N) || !B.holds(0, 2)) return MAT_BAD_ARG;
    SORTPOINTS(X, Y, N);
    B[0] = Y[1];
    B[1] = Y[N];
    // Z is the mid-level. Each later crossing overwrites B[2]; e.g. Y 0, 2, 6, 10 at X 1..4 give Z
    // = 5, k = 2 crosses (2 < 5 < 6) and pKa = 2.5, while k = 3 does not cross.
    const double Z = (B[0] + B[1]) / 2.0;
    for (int32_t k = 2; k <= N - 1; ++k) {
        if (Y[k] == Z)
            B[2] = X[k];
        else if ((Y[k] < Z && Z < Y[k + 1]) || (Y[k] > Z && Z > Y[k + 1]))
            B[2] = (X[k] + X[k + 1]) / 2.0;
    }
    return 0;
}

}  // namespace fitpka
