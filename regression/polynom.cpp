/*
 * Evaluates polynomials by Horner's rule, evaluates rational fractions whose denominator has a
 * constant term of 1, and finds real polynomial roots. ROOTPOL3 solves degrees 1 to 3 in closed
 * form and sorts what it finds. RROOTPOL passes degrees above MAXDEG to eigen::ROOTPOL and keeps
 * the roots whose imaginary part is within MACHEP of zero, in the order they are returned.
 */
#include "regression/polynom.h"

#include <cmath>

#include "regression/eigen.h"
#include "regression/fmath.h"
#include "regression/stat.h"

namespace polynom {

using namespace matrices;

double POLY(double X, const PVECTOR& COEF, int32_t DEG) {
    double Y = COEF[DEG];
    // Horner example: COEF = 1, 2, 3 with DEG 2 and X = 2 starts Y at 3, then gives 3*2+2 = 8,
    // then 8*2+1 = 17, which is 1 + 2*2 + 3*4.
    for (int32_t i = DEG - 1; i >= 0; --i) Y = Y * X + COEF[i];
    return Y;
}

double RFRAC(double X, const PVECTOR& COEF, int32_t DEG1, int32_t DEG2) {
    double SUM = 0.0;
    // Each step multiplies by X, so SUM ends as COEF[DEG1+1].X + ... + COEF[DEG1+DEG2].X^DEG2 with
    // no constant term; the 1 is added below, and DEG2 = 0 leaves SUM at 0.
    for (int32_t i = DEG1 + DEG2; i >= DEG1 + 1; --i) SUM = (SUM + COEF[i]) * X;
    return POLY(X, COEF, DEG1) / (1.0 + SUM);
}

int32_t ROOTPOL3(const PVECTOR& COEF, int32_t DEG, const PVECTOR& X) {
    if (DEG < 1 || DEG > MAXDEG) return 0;
    // A zero leading coefficient would be divided by in every case below, so no root is reported.
    if (!COEF.holds(0, DEG) || !X.holds(1, DEG) || COEF[DEG] == 0.0) return 0;
    int32_t NR = 0;
    switch (DEG) {
        case 1:
            X[1] = -COEF[0] / COEF[1];
            NR = 1;
            break;
        case 2: {
            const double DELTA = COEF[1] * COEF[1] - 4.0 * COEF[0] * COEF[2];
            // A negative discriminant means a complex pair, and NR stays 0.
            if (DELTA < 0.0) break;
            // Q takes the sign that adds to |COEF[1]|, so no cancellation occurs, and the roots
            // are Q/a and c/Q. Example: x^2 - 3x + 2 gives DELTA 1 and Q = -(-3-1)/2 = 2, so the
            // roots are 2 and 1.
            const double Q = COEF[1] >= 0.0 ? -(COEF[1] + std::sqrt(DELTA)) / 2.0
                                            : -(COEF[1] - std::sqrt(DELTA)) / 2.0;
            X[1] = Q / COEF[2];
            // Q = 0 only for a x^2 alone: a double root at 0.
            X[2] = Q != 0.0 ? COEF[0] / Q : 0.0;
            NR = 2;
            break;
        }
        case 3: {
            const double A2 = COEF[2] / COEF[3], A1 = COEF[1] / COEF[3], A0 = COEF[0] / COEF[3];
            // Q and R belong to the monic cubic with coefficients A2, A1, A0; the sign of DELTA =
            // Q^3 - R^2 chooses between one real root and three.
            const double Q = (A2 * A2 - 3.0 * A1) / 9.0;
            const double R = (2.0 * A2 * A2 * A2 - 9.0 * A2 * A1 + 27.0 * A0) / 54.0;
            const double Q3 = Q * Q * Q;
            const double DELTA = Q3 - R * R;
            if (DELTA < 0.0) {
                // With one real root, the cube root of sqrt(-DELTA) + |R| is given the sign
                // opposite to R.
                double AA = fmath::POWER(std::sqrt(-DELTA) + std::fabs(R), 0.333333333333333);
                if (R >= 0.0) AA = -AA;
                const double BB = AA != 0.0 ? Q / AA : 0.0;
                X[1] = AA + BB - A2 / 3.0;
                NR = 1;
            } else if (Q3 <= 0.0) {
                // Q = R = 0: a triple root.
                X[1] = X[2] = X[3] = -A2 / 3.0;
                NR = 3;
            } else {
                // R^2 <= Q^3, but rounding may put the cosine a hair outside [-1, 1].
                double C = R / std::sqrt(Q3);
                if (C > 1.0) C = 1.0;
                if (C < -1.0) C = -1.0;
                const double THETA = fmath::ARCCOS(C);
                const double F = -2.0 * std::sqrt(Q);
                constexpr double TWOPIDIV3 = 2.0943951023931957;
                // With three real roots, each is -2.sqrt(Q).cos(THETA/3 + k.2pi/3) - A2/3 for k =
                // 0, 1 and -1.
                X[1] = F * std::cos(THETA / 3.0) - A2 / 3.0;
                X[2] = F * std::cos(THETA / 3.0 + TWOPIDIV3) - A2 / 3.0;
                X[3] = F * std::cos(THETA / 3.0 - TWOPIDIV3) - A2 / 3.0;
                NR = 3;
            }
            break;
        }
    }
    // Sorts the NR roots held in X[1..NR].
    regression::stat::QSORT(X, 1, NR);
    return NR;
}

int32_t RROOTPOL(const PVECTOR& COEF, int32_t DEG, const PVECTOR& X) {
    if (DEG <= MAXDEG) return ROOTPOL3(COEF, DEG, X);
    if (!X.holds(1, DEG)) return 0;
    PVECTOR X_RE, X_IM;
    DIMVECTOR(X_RE, DEG);
    DIMVECTOR(X_IM, DEG);
    int32_t N = 0;
    // Roots are packed at the front of X in the order returned, without sorting.
    if (eigen::ROOTPOL(COEF, DEG, X_RE, X_IM) == MAT_OK) {
        for (int32_t i = 1; i <= DEG; ++i)
            if (std::fabs(X_IM[i]) <= fmath::MACHEP) {
                ++N;
                X[N] = X_RE[i];
            }
        // Entries past the kept roots are cleared to 0.
        for (int32_t i = N + 1; i <= DEG; ++i) X[i] = 0.0;
    }
    DELVECTOR(X_RE, DEG);
    DELVECTOR(X_IM, DEG);
    return N;
}

}  // namespace polynom
