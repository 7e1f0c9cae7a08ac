/*
 * Searches along one direction for a minimum of a function of many variables. LINMIN first
 * brackets a minimum by stepping downhill with golden-ratio growth from t = 0 and t = R·|DeltaX|.
 * It then narrows the bracket by golden section until the bracket is small relative to its inner
 * points or the iteration limit is passed. valueAt builds every trial point in one scratch vector,
 * so each evaluation overwrites the previous trial.
 */
#include "curvefit/ulinmin.h"

#include <cmath>

#include "curvefit/uminmax.h"

namespace ulinmin {

using namespace utypes;

namespace {

// Tol is raised to at least this value before the search starts.
constexpr double MINTOL = 1.4901161193847656e-8;
constexpr double GOLD = 1.618033988749895;
// Equals 2 - GOLD, the fraction of a bracket at which golden section places each new point.
constexpr double CGOLD = 0.38196601125010515;

// Objective at X + t.DeltaX; Trial carries the indices outside Lb..Ub from X.
double valueAt(TFUNCNVAR Func, const TVector& X, const TVector& DeltaX, const TVector& Trial, int32_t Lb,
               int32_t Ub, double t) {
    for (int32_t i = Lb; i <= Ub; ++i) Trial[i] = X[i] + t * DeltaX[i];
    return Func(Trial);
}

}  // namespace

void LINMIN(TFUNCNVAR Func, const TVector& X, const TVector& DeltaX, int32_t Lb, int32_t Ub, double& R,
            int32_t MaxIter, double Tol, double& F_min) {
    if (Tol < MINTOL) Tol = MINTOL;
    if (R < 0.0) R = 1.0;

    TVector Trial;
    DIMVECTOR(Trial, X.Ub());
    // Trial starts as a full copy of X so that indices outside Lb..Ub keep X's values; valueAt
    // rewrites only Lb..Ub.
    for (int32_t i = 0; i <= X.Ub(); ++i) Trial[i] = X[i];
    auto F = [&](double t) { return valueAt(Func, X, DeltaX, Trial, Lb, Ub, t); };

    double Norm = 0.0;
    for (int32_t i = Lb; i <= Ub; ++i) Norm += DeltaX[i] * DeltaX[i];
    Norm = std::sqrt(Norm);

    // The second point is scaled by the Euclidean length of DeltaX: for R = 0.1 and |DeltaX| = 2,
    // b = 0.2.
    double a = 0.0, b = R * Norm;
    double fa = Func(X);
    double fb = F(b);
    // After the swap a→b is downhill, so the expansion below always moves in the descending
    // direction, which may be toward negative t.
    if (fb > fa) {
        uminmax::FSWAP(a, b);
        uminmax::FSWAP(fa, fb);
    }

    // Continuing the example, c = 0.2 + 1.618·0.2 ≈ 0.5236; while f keeps falling, each new step
    // is GOLD times the previous one.
    double c = b + GOLD * (b - a);
    double fc = F(c);
    while (fc < fb) {
        a = b;
        b = c;
        fa = fb;
        fb = fc;
        c = b + GOLD * (b - a);
        fc = F(c);
    }
    // After a reversed search c lies below a; sorting gives r0 < r3 for the golden section.
    if (a > c) {
        uminmax::FSWAP(a, c);
        uminmax::FSWAP(fa, fc);
    }

    double r0 = a, r3 = c, r1, r2, f1, f2;
    // The new inner point goes into the longer of the two sub-intervals around b.
    if (b - a < c - b) {
        r1 = b;
        f1 = fb;
        r2 = b + CGOLD * (c - b);
        f2 = F(r2);
    } else {
        r2 = b;
        f2 = fb;
        r1 = b - CGOLD * (b - a);
        f1 = F(r1);
    }

    int32_t Iter = 0;
    // Stops when the bracket width is at most Tol·(|r1| + |r2|); Iter reaches MaxIter + 1 only if
    // the width test never passes.
    while (Iter <= MaxIter && std::fabs(r3 - r0) > Tol * (std::fabs(r1) + std::fabs(r2))) {
        if (f2 < f1) {
            r0 = r1;
            r1 = r2;
            f1 = f2;
            r2 = r1 + CGOLD * (r3 - r1);
            f2 = F(r2);
        } else {
            r3 = r2;
            r2 = r1;
            f2 = f1;
            r1 = r2 - CGOLD * (r2 - r0);
            f1 = F(r1);
        }
        ++Iter;
    }

    // On a tie r2 is kept.
    if (f1 < f2) {
        R = r1;
        F_min = f1;
    } else {
        R = r2;
        F_min = f2;
    }
    for (int32_t i = Lb; i <= Ub; ++i) X[i] = X[i] + R * DeltaX[i];
    SETERRCODE(Iter > MaxIter ? OPTNONCONV : OPTOK);
}

}  // namespace ulinmin
