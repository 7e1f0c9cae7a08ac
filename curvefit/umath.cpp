/*
 * Wraps exp and powers so that out-of-range results come back as 0 or ±MAXNUM through DEFAULTVAL
 * with an error code. Integer exponents are computed by repeated squaring, so negative bases work
 * for them.
 */
#include "curvefit/umath.h"

#include <cmath>

#include "curvefit/uminmax.h"
#include "curvefit/utypes.h"

namespace umath {

using namespace utypes;

double EXPO(double X) {
    SETERRCODE(FOK);
    if (X < MINLOG) return DEFAULTVAL(FUNDERFLOW, 0.0);
    if (X > MAXLOG) return DEFAULTVAL(FOVERFLOW, MAXNUM);
    return std::exp(X);
}

bool POWERTESTS(double X, double Y, double& Res) {
    // 0^0 gives 1, and 0 to a negative power is reported as singular.
    if (X == 0.0) {
        if (Y == 0.0)
            Res = 1.0;
        else if (Y > 0.0)
            Res = 0.0;
        else
            Res = DEFAULTVAL(FSING, MAXNUM);
        return true;
    }
    if (Y == 0.0) {
        Res = 1.0;
        return true;
    }
    if (Y == 1.0) {
        Res = X;
        return true;
    }
    return false;
}

double INTPOWER(double X, int32_t N) {
    double Res;
    if (POWERTESTS(X, static_cast<double>(N), Res)) return Res;
    bool Invert = N < 0;
    // Squaring a base of magnitude at most 1 cannot overflow.
    if (std::fabs(X) > 1.0) {
        // Example: 4^3 runs as 0.25^3 = 0.015625, which the final reciprocal turns into 64.
        X = 1.0 / X;
        Invert = !Invert;
    }
    Res = 1.0;
    // Widened so that N = -2147483648 negates without overflow.
    int64_t M = N < 0 ? -static_cast<int64_t>(N) : N;
    while (M > 0) {
        if (M & 1) Res *= X;
        X *= X;
        M /= 2;
    }
    if (Invert) {
        // A reciprocal above MAXNUM is reported as overflow, keeping the sign of Res.
        if (std::fabs(Res) < 1.0 / MAXNUM)
            Res = DEFAULTVAL(FOVERFLOW, uminmax::SGN(Res) * MAXNUM);
        else
            Res = 1.0 / Res;
    }
    return Res;
}

double POWER(double X, double Y) {
    double Res;
    if (POWERTESTS(X, Y, Res)) return Res;
    // Integral Y goes to INTPOWER, which accepts a negative X; only a non-integer Y requires X >
    // 0.
    if (std::fabs(Y) < 2147483647.0 && Y == std::trunc(Y)) return INTPOWER(X, static_cast<int32_t>(Y));
    if (X <= 0.0) return DEFAULTVAL(FDOMAIN, 0.0);
    const double Z = Y * std::log(X);
    // Z = Y·ln X is checked against the exp limits before exp is taken.
    if (Z < MINLOG) return DEFAULTVAL(FUNDERFLOW, 0.0);
    if (Z > MAXLOG) return DEFAULTVAL(FOVERFLOW, MAXNUM);
    return std::exp(Z);
}

}  // namespace umath
