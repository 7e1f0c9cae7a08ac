/*
 * Tests the optimisers in optim: bracketing and golden-section search on a line, LINMIN along a
 * direction, the simplex search, MARQUARDT and BFGS, and the log files they write. Each test
 * problem supplies the callbacks its method needs. BFGS takes the full gradient, while MARQUARDT
 * takes half the gradient J'r together with the Gauss-Newton matrix J'J, as the *HessGrad
 * functions build them. Rosenbrock's problem uses indices 1..2 and the others start at 0, so every
 * call passes its bounds. SetUp zeroes gEvals and gGradCalls so tests can count evaluations, and
 * the fixture switches logging off and restores LOGFILENAME around each test.
 */
#include "regression/optim.h"

#include <gtest/gtest.h>

#include "pvec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rtl/numtext.h"
#include "rtl/textio.h"
#include "tests/support/workdir.h"

using matrices::PMATRIX;
using matrices::PVECTOR;

namespace {

using pvec::mat;
using pvec::vec;

// Counts calls to parabola and constant, so GOLDSEARCH steps can be derived from evaluations.
int gEvals = 0;

// (x - 2)^2, with its minimum 0 at 2.
double parabola(double x) {
    ++gEvals;
    return (x - 2.0) * (x - 2.0);
}
// Gives the line search nothing to narrow, so GOLDSEARCH runs out of iterations.
double constant(double) {
    ++gEvals;
    return 3.0;
}

// Both dimensions are indexed up to ub, so the Rosenbrock runs use square(2) to reach entries
// [1..2][1..2].
PMATRIX square(int32_t ub) {
    PMATRIX m;
    matrices::DIMMATRIX(m, ub, ub);
    return m;
}

// Rosenbrock's function on X[1], X[2] (index 0 unused) as the least-squares problem
// r1 = 10 (x2 - x1^2), r2 = 1 - x1; minimum 0 at (1, 1).
double rosen(const PVECTOR& X) {
    // r1^2 equals 100 (x2 - x1^2)^2, the usual Rosenbrock form.
    const double r1 = 10.0 * (X[2] - X[1] * X[1]);
    const double r2 = 1.0 - X[1];
    return r1 * r1 + r2 * r2;
}
int gGradCalls = 0;
void rosenGrad(optim::TFUNCNVAR, const PVECTOR& X, int32_t, int32_t, const PVECTOR& G) {
    ++gGradCalls;
    // d/dx1 of r1^2 + r2^2 is 2 r1 (-20 x1) + 2 r2 (-1), which simplifies to this line. d/dx2 is 2
    // r1 times 10 = 200 (x2 - x1^2).
    G[1] = -400.0 * X[1] * (X[2] - X[1] * X[1]) - 2.0 * (1.0 - X[1]);
    G[2] = 200.0 * (X[2] - X[1] * X[1]);
}
// Half gradient J'r and Gauss-Newton matrix J'J.
void rosenHessGrad(optim::TFUNCNVAR, const PVECTOR& X, int32_t, int32_t, const PVECTOR& G,
                   const PMATRIX& H) {
    const double r1 = 10.0 * (X[2] - X[1] * X[1]);
    const double r2 = 1.0 - X[1];
    // Entries of the Jacobian of (r1, r2) with respect to (x1, x2). Row 1 belongs to r1 and row 2
    // to r2.
    const double j11 = -20.0 * X[1], j12 = 10.0, j21 = -1.0, j22 = 0.0;
    G[1] = j11 * r1 + j21 * r2;
    G[2] = j12 * r1 + j22 * r2;
    // J'J is symmetric, so both off-diagonal entries get the same value.
    H[1][1] = j11 * j11 + j21 * j21;
    H[1][2] = H[2][1] = j11 * j12 + j21 * j22;
    H[2][2] = j12 * j12 + j22 * j22;
}

// NIST StRD Misra1a: y = b1 (1 - exp(-b2 x)), parameters at X[0], X[1].
const double kMisraX[] = {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                          378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
const double kMisraY[] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                          44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
// Certified estimates and residual sum of squares for Misra1a. The optimiser results are compared
// with these.
constexpr double kMisraB1 = 2.3894212918E+02;
constexpr double kMisraB2 = 5.5015643181E-04;
constexpr double kMisraSSR = 1.2455138894E-01;

// Residual sum of squares over the 14 observations, with B[0] as b1 and B[1] as b2.
double misra(const PVECTOR& B) {
    double s = 0.0;
    for (int k = 0; k < 14; ++k) {
        const double r = kMisraY[k] - B[0] * (1.0 - std::exp(-B[1] * kMisraX[k]));
        s += r * r;
    }
    return s;
}
// With e = exp(-b2 x), the residual derivatives are -(1 - e) and -b1 x e. G therefore subtracts d0
// r and d1 r to build J'r, and H adds the products, whose signs cancel.
void misraHessGrad(optim::TFUNCNVAR, const PVECTOR& B, int32_t, int32_t, const PVECTOR& G,
                   const PMATRIX& H) {
    // Zeroed first because the loop only adds.
    G[0] = G[1] = H[0][0] = H[0][1] = H[1][0] = H[1][1] = 0.0;
    for (int k = 0; k < 14; ++k) {
        const double e = std::exp(-B[1] * kMisraX[k]);
        const double r = kMisraY[k] - B[0] * (1.0 - e);
        const double d0 = 1.0 - e, d1 = B[0] * kMisraX[k] * e;
        G[0] -= d0 * r;
        G[1] -= d1 * r;
        H[0][0] += d0 * d0;
        H[0][1] += d0 * d1;
        H[1][1] += d1 * d1;
    }
    // Only the upper triangle is summed; the lower entry is copied from it.
    H[1][0] = H[0][1];
}
// BFGS needs the full gradient, which is twice J'r. The Gauss-Newton matrix goes into a scratch
// matrix and is dropped.
void misraGrad(optim::TFUNCNVAR f, const PVECTOR& B, int32_t lb, int32_t ub, const PVECTOR& G) {
    PMATRIX h = square(1);
    misraHessGrad(f, B, lb, ub, G, h);
    G[0] *= 2.0;
    G[1] *= 2.0;
}

// A paraboloid with its minimum 5 at (1, -2) over X[0], X[1].
double bowl(const PVECTOR& X) { return 5.0 + (X[0] - 1.0) * (X[0] - 1.0) + 3.0 * (X[1] + 2.0) * (X[1] + 2.0); }
void bowlGrad(optim::TFUNCNVAR, const PVECTOR& X, int32_t, int32_t, const PVECTOR& G) {
    ++gGradCalls;
    G[0] = 2.0 * (X[0] - 1.0);
    G[1] = 6.0 * (X[1] + 2.0);
}
// Half the gradient and half the exact Hessian of bowl: diag(2, 6) halves to diag(1, 3).
void bowlHessGrad(optim::TFUNCNVAR, const PVECTOR& X, int32_t, int32_t, const PVECTOR& G,
                  const PMATRIX& H) {
    G[0] = X[0] - 1.0;
    G[1] = 3.0 * (X[1] + 2.0);
    H[0][0] = 1.0;
    H[1][1] = 3.0;
    H[0][1] = H[1][0] = 0.0;
}

// -1 + 1e-12 (x - 1)^2: every line search gains less than 1e-10 of the value, so each damped
// step is rejected.
double shallow(const PVECTOR& X) { return -1.0 + 1e-12 * (X[0] - 1.0) * (X[0] - 1.0); }
void shallowHessGrad(optim::TFUNCNVAR, const PVECTOR& X, int32_t, int32_t, const PVECTOR& G,
                     const PMATRIX& H) {
    // The only parameter is X[0], so only G[0] and H[0][0] are set.
    G[0] = 1e-12 * (X[0] - 1.0);
    H[0][0] = 1e-12;
}

// A matrix with a zero row: singular with any damping.
void singularHessGrad(optim::TFUNCNVAR, const PVECTOR& X, int32_t, int32_t, const PVECTOR& G,
                      const PMATRIX& H) {
    G[0] = X[0] - 1.0;
    G[1] = 3.0 * (X[1] + 2.0);
    H[0][0] = 1.0;
    H[0][1] = H[1][0] = H[1][1] = 0.0;
}

// Minimum 0 at (1, 2) over X[1] and X[2]. X[0] lies outside the range the LINMIN tests pass.
double sumSq(const PVECTOR& X) { return (X[1] - 1.0) * (X[1] - 1.0) + (X[2] - 2.0) * (X[2] - 2.0); }

class OptimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Other tests may leave the counters or the log flag changed.
        gEvals = 0;
        gGradCalls = 0;
        optim::WRITELOGFILE = false;
    }
    void TearDown() override {
        optim::WRITELOGFILE = false;
        // Restores the default name that SettingsAndConstants checks, so temporary log paths do
        // not carry over to other tests.
        optim::LOGFILENAME = "optim.log";
    }
};

}  // namespace

TEST_F(OptimTest, SettingsAndConstants) {
    EXPECT_EQ(optim::OPT_OK, 0);
    EXPECT_EQ(optim::OPT_SING, -1);
    EXPECT_EQ(optim::OPT_BIG_LAMBDA, -2);
    EXPECT_EQ(optim::OPT_NON_CONV, -3);
    EXPECT_EQ(optim::OPT_SING, matrices::MAT_SINGUL);
    EXPECT_EQ(optim::LOGFILENAME, "optim.log");
    EXPECT_FALSE(optim::WRITELOGFILE);
}

TEST_F(OptimTest, MinbrackOnParabola) {
    double a = 0.0, b = 1.0, c, fa, fb, fc;
    // Trace: f(0) = 4 and f(1) = 1 fall, so c = 1 + 1.618 = 2.618, where f is 0.382 and still
    // lower. The triple shifts and c = 2.618 + 1.618 × 1.618 = 5.236, where f is 10.47 and rises,
    // so the bracket ends as (1, 2.618, 5.236) after four evaluations.
    optim::MINBRACK(parabola, a, b, c, fa, fb, fc);
    EXPECT_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 2.618033988749895);
    EXPECT_DOUBLE_EQ(c, 1.0 + 1.618033988749895 * (1.0 + 1.618033988749895));
    EXPECT_DOUBLE_EQ(c, 5.23606797749979);
    EXPECT_EQ(fa, 1.0);
    EXPECT_DOUBLE_EQ(fb, (b - 2.0) * (b - 2.0));
    EXPECT_DOUBLE_EQ(fc, (c - 2.0) * (c - 2.0));
}

TEST_F(OptimTest, MinbrackStopsOnEndlessDescent) {
    double a = 0.0, b = 1.0, c, fa, fb, fc;
    // f = -x falls for ever. The call still returns, with c no longer finite.
    optim::MINBRACK([](double x) { return -x; }, a, b, c, fa, fb, fc);
    EXPECT_FALSE(std::isfinite(c));
}

// Narrowing steps = evaluations - 5: A, B and C of the bracket, its one expansion, and the
// fourth point of the search.
TEST_F(OptimTest, GoldsearchStepsAndResults) {
    struct Case {
        const char* name;
        double (*f)(double);
        int32_t maxiter;
        double tol;
        int32_t code;
        int steps;
        double xmin, ymin, xtol;
    };
    // A run that does not converge takes maxiter + 1 narrowing steps: 1 for maxiter 0 and 101 for
    // the constant. A tolerance of 0 is replaced by 2^-26, which costs nine more steps than 1e-6.
    const Case cases[] = {
        {"parabola tol 1e-6", parabola, 100, 1e-6, optim::OPT_OK, 29, 2.0, 0.0, 1e-6},
        {"parabola tol 0 -> 2^-26", parabola, 100, 0.0, optim::OPT_OK, 38, 2.0, 0.0, 1e-7},
        {"parabola maxiter 0", parabola, 0, 1e-6, optim::OPT_NON_CONV, 1, 2.0, 0.0, 1.0},
        {"constant", constant, 100, 1e-6, optim::OPT_NON_CONV, 101, 0.0, 3.0, 1e-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gEvals = 0;
        double xmin = -1, ymin = -1;
        EXPECT_EQ(optim::GOLDSEARCH(c.f, 0.0, 1.0, c.maxiter, c.tol, xmin, ymin), c.code);
        // For the constant, f(1) equals f(0) and the bracket stops without expanding, taking three
        // evaluations against four for the parabola.
        const int bracketEvals = (c.f == constant) ? 3 : 4;
        EXPECT_EQ(gEvals - bracketEvals - 1, c.steps);
        EXPECT_NEAR(xmin, c.xmin, c.xtol);
        // ymin is allowed xtol squared because near the parabola's minimum the value grows with
        // the square of the x error.
        EXPECT_NEAR(ymin, c.ymin, c.xtol * c.xtol);
    }
}

TEST_F(OptimTest, ParamconvTable) {
    struct Case {
        double oldx, x, tol;
        bool conv;
    };
    // The cases show a strict test: |x - oldx| must be below tol times the old value's size, or
    // below tol itself when the old value is 0. For 1000 to 1001 the move is 1 against a bound of
    // 1, so it fails.
    const Case cases[] = {
        {3.0, 3.0, 1e-12, true},     // no move
        {0.0, 0.0009, 1e-3, true},   // old value 0: absolute test
        {0.0, 0.001, 1e-3, false},   // strict
        {1000.0, 1000.9, 1e-3, true},  // relative: bound 1
        {1000.0, 1001.0, 1e-3, false},
        {-1000.0, -1000.5, 1e-3, true},
    };
    for (const auto& c : cases) {
        // Index 0 holds ±99, outside the range 1..1, so a pass shows that entries outside the
        // range are ignored.
        PVECTOR o = vec({99.0, c.oldx}), x = vec({-99.0, c.x});
        EXPECT_EQ(optim::PARAMCONV(o, x, 1, 1, c.tol), c.conv) << c.oldx << " -> " << c.x;
    }
    // the first parameter that fails decides
    PVECTOR o = vec({1.0, 1.0, 1.0}), x = vec({1.0, 2.0, 1.0});
    // Index 1 moves by 1 and fails the range 0..2. The range 2..2 never looks at it.
    EXPECT_FALSE(optim::PARAMCONV(o, x, 0, 2, 1e-6));
    EXPECT_TRUE(optim::PARAMCONV(o, x, 2, 2, 1e-6));
}

TEST_F(OptimTest, LinminMovesAlongDirection) {
    // From (0, 0) along (0.5, 1), the line reaches (1, 2), the minimum of sumSq, at step 2. Index
    // 0 of both vectors lies outside the range and must stay 7.
    PVECTOR x = vec({7.0, 0.0, 0.0}), d = vec({7.0, 0.5, 1.0});
    double fmin = -1;
    EXPECT_EQ(optim::LINMIN(sumSq, x, d, 1, 2, 100, 1e-8, fmin), optim::OPT_OK);
    EXPECT_NEAR(x[1], 1.0, 1e-7);
    EXPECT_NEAR(x[2], 2.0, 1e-7);
    EXPECT_EQ(x[0], 7.0);
    EXPECT_NEAR(fmin, 0.0, 1e-13);
    // the context is the start point and direction of this search
    EXPECT_EQ(optim::LBOUND1, 1);
    EXPECT_EQ(optim::UBOUND1, 2);
    EXPECT_EQ(optim::X1[2], 0.0);
    EXPECT_EQ(optim::DELTAX1[2], 1.0);
    // LINMIN leaves its start point and direction in X1 and DELTAX1 for F1DIM. F1DIM(1) is sumSq
    // at (0.5, 1): (0.5 - 1)^2 + (1 - 2)^2 = 1.25.
    EXPECT_EQ(optim::F1DIM(1.0), 0.25 + 1.0);  // at (0.5, 1)
}

TEST_F(OptimTest, LinminFailureKeepsPointAndItsValue) {
    // a zero direction: the search sees a constant and never passes its relative test
    PVECTOR x = vec({0.0, 3.0, 4.0}), d = vec({0.0, 0.0, 0.0});
    double fmin = -1;
    EXPECT_EQ(optim::LINMIN(sumSq, x, d, 1, 2, 100, 0.01, fmin), optim::OPT_NON_CONV);
    // On failure x stays as given, and fmin is still set to the value at x.
    EXPECT_EQ(x[1], 3.0);
    EXPECT_EQ(x[2], 4.0);
    EXPECT_EQ(fmin, sumSq(x));
}

// Each method gets upper bound 2 on a vector indexed 0..1, and must refuse before touching x.
TEST_F(OptimTest, RefusesRangesOutsideVectors) {
    PVECTOR x = vec({1.0, 2.0});
    PMATRIX h = square(1);
    double f = 0;
    EXPECT_EQ(optim::SIMPLEX(sumSq, x, 1, 2, 10, 1e-6, f), optim::OPT_BAD_ARG);
    EXPECT_EQ(optim::LINMIN(sumSq, x, x, 0, 2, 10, 1e-6, f), optim::OPT_BAD_ARG);
    EXPECT_EQ(optim::BFGS(bowl, bowlGrad, x, 0, 2, 10, 1e-6, f, h), optim::OPT_BAD_ARG);
    EXPECT_EQ(optim::MARQUARDT(bowl, bowlHessGrad, x, 0, 2, 10, 1e-6, f, h), optim::OPT_BAD_ARG);
    EXPECT_EQ(x[1], 2.0);
}

// Each optimiser on Rosenbrock's function from (-1.2, 1) and on Misra1a from NIST's second
// start (250, 5e-4); certified Misra1a values b1 = 238.94212918, b2 = 5.5015643181e-4,
// residual sum of squares 0.12455138894.
TEST_F(OptimTest, SimplexFindsKnownMinima) {
    PVECTOR x = vec({0.0, -1.2, 1.0});
    double f = -1;
    // f must be exactly the value at the returned x, not a value from an earlier vertex.
    EXPECT_EQ(optim::SIMPLEX(rosen, x, 1, 2, 5000, 1e-10, f), optim::OPT_OK);
    EXPECT_NEAR(x[1], 1.0, 1e-6);
    EXPECT_NEAR(x[2], 1.0, 1e-6);
    EXPECT_NEAR(f, 0.0, 1e-12);
    EXPECT_EQ(f, rosen(x));

    PVECTOR b = vec({250.0, 5e-4});
    // With tol 1e-12 the simplex matches the certified b1 and b2 to a relative 1e-6.
    EXPECT_EQ(optim::SIMPLEX(misra, b, 0, 1, 5000, 1e-12, f), optim::OPT_OK);
    EXPECT_NEAR(b[0], kMisraB1, 1e-6 * kMisraB1);
    EXPECT_NEAR(b[1], kMisraB2, 1e-6 * kMisraB2);
    EXPECT_NEAR(f, kMisraSSR, 1e-9);
    EXPECT_EQ(f, misra(b));
}

TEST_F(OptimTest, MarquardtFindsKnownMinima) {
    PVECTOR x = vec({0.0, -1.2, 1.0});
    PMATRIX hinv = square(2);
    double f = -1;
    EXPECT_EQ(optim::MARQUARDT(rosen, rosenHessGrad, x, 1, 2, 100, 1e-10, f, hinv), optim::OPT_OK);
    EXPECT_NEAR(x[1], 1.0, 1e-8);
    EXPECT_NEAR(x[2], 1.0, 1e-8);
    EXPECT_EQ(f, rosen(x));
    // H_INV is the inverse of J'J at the solution: J = [[-20, 10], [-1, 0]]
    EXPECT_NEAR(hinv[1][1], 1.0, 1e-6);
    // J'J = [[401, -200], [-200, 100]] has determinant 100, so its inverse is [[1, 2], [2, 4.01]].
    EXPECT_NEAR(hinv[1][2], 2.0, 1e-6);
    EXPECT_NEAR(hinv[2][2], 4.01, 1e-6);

    PVECTOR b = vec({250.0, 5e-4});
    PMATRIX v = square(1);
    // v returns as (J'J)^-1 at the Misra1a solution, from which the certified standard deviations
    // below follow.
    EXPECT_EQ(optim::MARQUARDT(misra, misraHessGrad, b, 0, 1, 100, 1e-10, f, v), optim::OPT_OK);
    EXPECT_NEAR(b[0], kMisraB1, 1e-8 * kMisraB1);
    EXPECT_NEAR(b[1], kMisraB2, 1e-8 * kMisraB2);
    EXPECT_NEAR(f, kMisraSSR, 1e-10);
    // certified standard deviations: sqrt(s^2 (J'J)^-1) with s^2 = SSR / (14 - 2)
    const double s2 = kMisraSSR / 12.0;
    // The divisor 12 is 14 observations minus 2 parameters.
    EXPECT_NEAR(std::sqrt(s2 * v[0][0]), 2.7070075241E+00, 1e-7);
    EXPECT_NEAR(std::sqrt(s2 * v[1][1]), 7.2668688436E-06, 1e-13);

    // NIST's first start, far from the solution
    PVECTOR b1 = vec({500.0, 1e-4});
    // The same v is reused; from this far start MARQUARDT still reaches the certified point.
    EXPECT_EQ(optim::MARQUARDT(misra, misraHessGrad, b1, 0, 1, 100, 1e-10, f, v), optim::OPT_OK);
    EXPECT_NEAR(b1[0], kMisraB1, 1e-8 * kMisraB1);
    EXPECT_NEAR(b1[1], kMisraB2, 1e-8 * kMisraB2);
}

TEST_F(OptimTest, BfgsFindsKnownMinima) {
    PVECTOR x = vec({0.0, -1.2, 1.0});
    PMATRIX hinv = square(2);
    double f = -1;
    EXPECT_EQ(optim::BFGS(rosen, rosenGrad, x, 1, 2, 1000, 1e-10, f, hinv), optim::OPT_OK);
    EXPECT_NEAR(x[1], 1.0, 1e-6);
    EXPECT_NEAR(x[2], 1.0, 1e-6);
    EXPECT_NEAR(f, rosen(x), 1e-15);

    PVECTOR b = vec({250.0, 5e-4});
    PMATRIX v = square(1);
    // misraGrad doubles J'r into the full gradient. BFGS meets the certified values only to a
    // relative 1e-5 here.
    EXPECT_EQ(optim::BFGS(misra, misraGrad, b, 0, 1, 1000, 1e-10, f, v), optim::OPT_OK);
    EXPECT_NEAR(b[0], kMisraB1, 1e-5 * kMisraB1);
    EXPECT_NEAR(b[1], kMisraB2, 1e-5 * kMisraB2);
    EXPECT_NEAR(f, kMisraSSR, 1e-8);
}

TEST_F(OptimTest, SimplexDegenerateStartAtZero) {
    // every vertex starts at 0: the simplex cannot move and reports convergence at once
    PVECTOR x = vec({0.0, 0.0});
    double f = -1;
    EXPECT_EQ(optim::SIMPLEX(bowl, x, 0, 1, 100, 1e-6, f), optim::OPT_OK);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(f, bowl(x));
}

TEST_F(OptimTest, SimplexIterationLimit) {
    PVECTOR x = vec({0.0, -1.2, 1.0});
    double f = -1;
    // Five passes are too few from (-1.2, 1), so the call returns OPT_NON_CONV. x is still the
    // best vertex so far: lower than the start, and f is its value.
    EXPECT_EQ(optim::SIMPLEX(rosen, x, 1, 2, 5, 1e-10, f), optim::OPT_NON_CONV);
    EXPECT_EQ(f, rosen(x));
    EXPECT_LT(f, rosen(vec({0.0, -1.2, 1.0})));
}

// One pass by hand on the bowl from (2, 3): vertices (3, 3) 84, (2, 4.5) 132.75, (2, 3) 81;
// centroid (2.5, 3), reflection (3, 1.5) 45.75, expansion (4, -1.5) 14.75 takes the worst's
// place. The result is that new best vertex, not the best of the pass's start.
TEST_F(OptimTest, SimplexReturnsBestVertexAfterLastPass) {
    PVECTOR x = vec({2.0, 3.0});
    double f = 0;
    // In the trace, each start vertex multiplies one coordinate by 1.5 (2 to 3, 3 to 4.5). That
    // scaling is why a start at zero gives a flat simplex.
    EXPECT_EQ(optim::SIMPLEX(bowl, x, 0, 1, 1, 1e-9, f), optim::OPT_NON_CONV);
    EXPECT_EQ(x[0], 4.0);
    EXPECT_EQ(x[1], -1.5);
    EXPECT_EQ(f, 14.75);
}

TEST_F(OptimTest, MarquardtSixRejectionsGiveBigLambda) {
    PVECTOR x = vec({0.0});
    PMATRIX h = square(0);
    double f = 0;
    // Every damped step gains too little and is rejected. After six rejections MARQUARDT stops
    // with OPT_BIG_LAMBDA.
    EXPECT_EQ(optim::MARQUARDT(shallow, shallowHessGrad, x, 0, 0, 100, 1e-10, f, h),
              optim::OPT_BIG_LAMBDA);
    // X is the last rejected trial, F_MIN its value
    EXPECT_NEAR(x[0], 1.0, 1e-2);
    EXPECT_EQ(f, shallow(x));
    // H_INV is the inverse of the last damped matrix: (1 + 1000) 1e-12
    EXPECT_NEAR(h[0][0], 1.0 / (1001.0 * 1e-12), 1e-3);
}

TEST_F(OptimTest, MarquardtSingularSystem) {
    PVECTOR x = vec({4.0, 5.0});
    PMATRIX h = square(1);
    double f = -1;
    EXPECT_EQ(optim::MARQUARDT(bowl, singularHessGrad, x, 0, 1, 100, 1e-10, f, h), optim::OPT_SING);
    // singular from the first system on: no line search ran, so X and its value stay
    EXPECT_EQ(x[0], 4.0);
    EXPECT_EQ(x[1], 5.0);
    EXPECT_EQ(f, bowl(x));
}

TEST_F(OptimTest, ZeroGradientStart) {
    PVECTOR x = vec({1.0, -2.0});
    PMATRIX h = square(1);
    double f = -1;
    // Marquardt: zero step, a constant line, the search never converges
    EXPECT_EQ(optim::MARQUARDT(bowl, bowlHessGrad, x, 0, 1, 100, 1e-10, f, h), optim::OPT_NON_CONV);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], -2.0);
    EXPECT_EQ(f, 5.0);
    // BFGS: returns at once
    h[0][1] = 7.0;
    f = -1;
    EXPECT_EQ(optim::BFGS(bowl, bowlGrad, x, 0, 1, 100, 1e-10, f, h), optim::OPT_OK);
    EXPECT_EQ(gGradCalls, 1);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], -2.0);
    EXPECT_EQ(f, 5.0);
    EXPECT_EQ(h[0][0], 1.0);
    EXPECT_EQ(h[0][1], 0.0);
    EXPECT_EQ(h[1][1], 1.0);
}

TEST_F(OptimTest, BfgsIterationLimitBoundary) {
    PMATRIX h = square(2);
    double f;
    PVECTOR x = vec({0.0, -1.2, 1.0});
    ASSERT_EQ(optim::BFGS(rosen, rosenGrad, x, 1, 2, 1000, 1e-8, f, h), optim::OPT_OK);
    const int needed = gGradCalls - 1;  // one gradient at the start, one per iteration
    ASSERT_GT(needed, 2);

    gGradCalls = 0;
    PVECTOR x2 = vec({0.0, -1.2, 1.0});
    // Exactly the needed number of iterations still converges, to the same point.
    EXPECT_EQ(optim::BFGS(rosen, rosenGrad, x2, 1, 2, needed, 1e-8, f, h), optim::OPT_OK);
    EXPECT_EQ(x2[1], x[1]);

    gGradCalls = 0;
    PVECTOR x3 = vec({0.0, -1.2, 1.0});
    // One fewer gives OPT_NON_CONV after needed gradient calls: the start plus needed - 1
    // iterations. f matches the returned x.
    EXPECT_EQ(optim::BFGS(rosen, rosenGrad, x3, 1, 2, needed - 1, 1e-8, f, h), optim::OPT_NON_CONV);
    EXPECT_EQ(gGradCalls, needed);
    EXPECT_EQ(f, rosen(x3));
}

TEST_F(OptimTest, LogFilesReplaceEarlierContent) {
    struct Case {
        const char* title;
        const char* header;
        int firstIter;
    };
    const Case cases[] = {
        {"Simplex", "Iter         F", 1},
        {"Marquardt", "Iter         F            Lambda", 1},
        {"BFGS", "Iter         F", 0},
    };
    const testsupport::TempDir dir;
    const std::string path = dir.path("optim.log");
    optim::LOGFILENAME = path;
    optim::WRITELOGFILE = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Eight old lines, more than the five the log writes, show whether the log replaced the
        // file rather than overwriting its start.
        rtl::writeAllLines(path, {"old", "content", "here", "and", "more", "lines", "than", "needed"});
        PVECTOR x = vec({0.0, -1.2, 1.0});
        PMATRIX h = square(2);
        double f;
        const double f0 = rosen(x);
        const std::string name = c.title;
        // Three iterations each, so the log holds a title, a header and three rows.
        if (name == "Simplex") optim::SIMPLEX(rosen, x, 1, 2, 3, 1e-10, f);
        if (name == "Marquardt") optim::MARQUARDT(rosen, rosenHessGrad, x, 1, 2, 3, 1e-10, f, h);
        if (name == "BFGS") optim::BFGS(rosen, rosenGrad, x, 1, 2, 3, 1e-10, f, h);
        // Each method closes the log before it returns.
        EXPECT_FALSE(optim::LOGFILE.isOpen());

        std::FILE* fp = std::fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        std::string raw;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) raw.append(buf, n);
        std::fclose(fp);
        EXPECT_EQ(raw.find("old"), std::string::npos);
        // The first LF comes right after the first CR, so lines end in CR LF.
        EXPECT_EQ(raw.find('\n'), raw.find("\r\n") + 1);  // CR LF line ends

        const auto lines = rtl::readAllLines(path);
        ASSERT_EQ(lines.size(), 5u);  // title, header, three iterations
        EXPECT_EQ(lines[0], c.title);
        EXPECT_EQ(lines[1], c.header);
        if (name != "Simplex") {  // the simplex logs the best vertex of its start simplex
            // The first row holds the iteration number and the start value in 12 characters, plus
            // lambda 0.01 for Marquardt. BFGS numbers this row 0, the others 1.
            std::string first = "   " + std::to_string(c.firstIter) + "   " + rtl::fmtF64(f0, 12);
            if (name == "Marquardt") first += "   " + rtl::fmtF64(0.01, 12);
            EXPECT_EQ(lines[2], first);
        }
        EXPECT_EQ(lines[2].substr(0, 7), std::string("   ") + std::to_string(c.firstIter) + "   ");
        EXPECT_EQ(lines[4].substr(0, 4), "   " + std::to_string(c.firstIter + 2));
        // Row width is 3 spaces, a one-digit number, 3 spaces and a 12-character value, plus 3
        // spaces and 12 more characters for lambda.
        EXPECT_EQ(lines[2].size(), name == "Marquardt" ? 7u + 12u + 3u + 12u : 7u + 12u);
    }
    std::filesystem::remove(path);
}

TEST_F(OptimTest, NoLogWhenFlagIsOff) {
    const testsupport::TempDir dir;
    const std::string path = dir.path("optim.log");
    // Removed first, so any file found afterwards came from these runs.
    std::filesystem::remove(path);
    optim::LOGFILENAME = path;
    PVECTOR x = vec({0.0, -1.2, 1.0});
    PMATRIX h = square(2);
    double f;
    optim::SIMPLEX(rosen, x, 1, 2, 3, 1e-10, f);
    optim::MARQUARDT(rosen, rosenHessGrad, x, 1, 2, 3, 1e-10, f, h);
    optim::BFGS(rosen, rosenGrad, x, 1, 2, 3, 1e-10, f, h);
    EXPECT_FALSE(std::filesystem::exists(path));
}
