/*
 * Checks the vector comparison, the line search along a direction and the Marquardt minimiser on
 * objectives whose minima and curvature are known in closed form. The HessGrad callbacks hand
 * MARQUARDT the gradient and the curvature matrix that it damps and inverts, and Work holds the G
 * and Hinv arrays that it fills.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "curvefit/ucompvec.h"
#include "curvefit/ulinmin.h"
#include "curvefit/umarq.h"
#include "curvefit/utypes.h"
#include "tests/support/arrays.h"

using namespace utypes;

namespace {

// F(X) = (X0 - 1)^2 + 4 (X1 - 2)^2; half gradient and half Hessian for the Marquardt routine.
int gEvaluations = 0;
double quad(const TVector& X) {
    ++gEvaluations;
    return (X[0] - 1) * (X[0] - 1) + 4 * (X[1] - 2) * (X[1] - 2);
}
void quadHessGrad(const TVector& X, const TVector& G, const TMatrix& H) {
    G[0] = X[0] - 1;
    G[1] = 4 * (X[1] - 2);
    H[0][0] = 1;
    H[0][1] = H[1][0] = 0;
    H[1][1] = 4;
}

// Rosenbrock as a sum of squares r1 = 10(x1 - x0^2), r2 = 1 - x0.
double rosen(const TVector& X) {
    const double r1 = 10 * (X[1] - X[0] * X[0]), r2 = 1 - X[0];
    return r1 * r1 + r2 * r2;
}
// The Jacobian of (r1, r2) is [[-20 x0, 10], [-1, 0]]; G = J'r and H = J'J, which leaves out the
// second-derivative term of r1.
void rosenHessGrad(const TVector& X, const TVector& G, const TMatrix& H) {
    const double r1 = 10 * (X[1] - X[0] * X[0]), r2 = 1 - X[0];
    const double j10 = -20 * X[0], j11 = 10, j20 = -1, j21 = 0;
    G[0] = j10 * r1 + j20 * r2;
    G[1] = j11 * r1 + j21 * r2;
    H[0][0] = j10 * j10 + j20 * j20;
    H[0][1] = H[1][0] = j10 * j11 + j20 * j21;
    H[1][1] = j11 * j11 + j21 * j21;
}

TVector vec(std::initializer_list<double> v) { return testsupport::vectorOf<TVector>(v); }

struct Work {
    TVector G;
    TMatrix Hinv;
    Work() {
        DIMVECTOR(G, 1);
        DIMMATRIX(Hinv, 1, 1);
    }
};

}  // namespace

TEST(Compvec, RelativeAndAbsoluteTolerance) {
    TVector ref = vec({100, 0});
    // 100.00005 differs from 100 by 5e-7 relative and passes, while 100.0002 differs by 2e-6 and
    // fails. Against a zero reference 1e-17 passes but 3e-16 does not, so near zero a small
    // absolute margin between these two applies.
    EXPECT_TRUE(ucompvec::COMPVEC(vec({100.00005, 1e-17}), ref, 0, 1, 1e-6));
    EXPECT_FALSE(ucompvec::COMPVEC(vec({100.00005, 3e-16}), ref, 0, 1, 1e-6));
    EXPECT_FALSE(ucompvec::COMPVEC(vec({100.0002, 0}), ref, 0, 1, 1e-6));
    // Index Lb is looked at even for an empty range.
    EXPECT_FALSE(ucompvec::COMPVEC(vec({1, 0}), ref, 0, -1, 1e-6));
}

TEST(Linmin, FindsMinimumAlongDirection) {
    TVector X = vec({0, 0}), D = vec({1, 0});
    double R = 0.1, F = 0;
    // Along (1, 0) the objective is (t - 1)^2 + 16, so the search ends at t = 1 with X = (1, 0)
    // and F = 16, and R returns that step.
    ulinmin::LINMIN(quad, X, D, 0, 1, R, 100, 1e-10, F);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_NEAR(R, 1.0, 1e-6);
    EXPECT_NEAR(X[0], 1.0, 1e-6);
    EXPECT_EQ(X[1], 0.0);
    EXPECT_NEAR(F, 16.0, 1e-10);
}

TEST(Linmin, UphillDirectionSearchesBackwardsAndNegativeR) {
    // Along (-1, 0) the objective is (t + 1)^2, which is least at t = -1, so the bracket has to be
    // found on the negative side.
    TVector X = vec({0, 2}), D = vec({-1, 0});
    double R = -5, F = 0;  // R < 0 uses 1
    ulinmin::LINMIN(quad, X, D, 0, 1, R, 100, 0.0, F);
    EXPECT_NEAR(R, -1.0, 1e-6);
    EXPECT_NEAR(X[0], 1.0, 1e-6);
    EXPECT_NEAR(F, 0.0, 1e-12);
}

TEST(Linmin, BracketStartsAtStepFactorTimesLength) {
    // Direction (3, 4) of length 5 with R = 0.1: the first trial is t = 0.5, then the golden
    // expansion c = b + 1.618033988749895 (b - a).
    static std::vector<std::pair<double, double>> points;
    points.clear();
    auto record = [](const TVector& X) {
        points.emplace_back(X[0], X[1]);
        return (X[0] - 1) * (X[0] - 1) + 4 * (X[1] - 2) * (X[1] - 2);
    };
    TVector X = vec({0, 0}), D = vec({3, 4});
    double R = 0.1, F = 0;
    ulinmin::LINMIN(record, X, D, 0, 1, R, 100, 0.01, F);
    ASSERT_GE(points.size(), 3u);
    // c is about 1.309, so the third trial is near (3.93, 5.24); the exact comparison ties the
    // test to this very arithmetic.
    const double c = 0.5 + 1.618033988749895 * 0.5;
    const std::pair<double, double> want[] = {{0, 0}, {1.5, 2.0}, {c * 3, c * 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].first, want[i].first) << "trial " << i;
        EXPECT_EQ(points[i].second, want[i].second) << "trial " << i;
    }
}

TEST(Linmin, ZeroStepReturnsStartPoint) {
    TVector X = vec({3, 3}), D = vec({0, 0});
    double R = 0.1, F = 0;
    ulinmin::LINMIN(quad, X, D, 0, 1, R, 100, 0.01, F);
    EXPECT_EQ(R, 0.0);
    EXPECT_EQ(X[0], 3.0);
    EXPECT_EQ(F, quad(X));
}

TEST(Marquardt, ConvergesWithUndampedInverse) {
    Work w;
    TVector X = vec({-1.2, 1.0});
    double F = 0, Det = 0;
    // J'J at (1, 1) is [[401, -200], [-200, 100]] with determinant 100, so its inverse is [[1, 2],
    // [2, 4.01]]; matching it shows that the last matrix inverted carried no damping.
    umarq::MARQUARDT(rosen, rosenHessGrad, X, 0, 1, 1000, 1e-10, F, w.G, w.Hinv, Det);
    ASSERT_EQ(MATHERR(), OPTOK);
    EXPECT_NEAR(X[0], 1.0, 1e-9);
    EXPECT_NEAR(X[1], 1.0, 1e-9);
    // Inverse of J'J at (1, 1): J = [[-20, 10], [-1, 0]].
    EXPECT_NEAR(w.Hinv[0][0], 1.0, 1e-6);
    EXPECT_NEAR(w.Hinv[0][1], 2.0, 1e-6);
    EXPECT_NEAR(w.Hinv[1][1], 4.01, 1e-6);
}

TEST(Marquardt, PerfectStartEndsWithBigLambda) {
    Work w;
    TVector X = vec({1, 2});
    // F starts at -1 to show that it gets overwritten. At the exact minimum the gradient is zero,
    // so no step lowers F and the damping grows until its limit, giving OPTBIGLAMBDA with X
    // unchanged.
    double F = -1, Det = 0;
    umarq::MARQUARDT(quad, quadHessGrad, X, 0, 1, 1000, 1e-6, F, w.G, w.Hinv, Det);
    EXPECT_EQ(MATHERR(), OPTBIGLAMBDA);
    EXPECT_EQ(X[0], 1.0);
    EXPECT_EQ(X[1], 2.0);
    EXPECT_EQ(F, 0.0);
    // The last damped matrix solved had the factor 1 + 1000 on its diagonal.
    EXPECT_NEAR(w.Hinv[0][0], 1.0 / 1001.0, 1e-15);
    EXPECT_NEAR(w.Hinv[1][1], 1.0 / 4004.0, 1e-15);
}

TEST(Marquardt, NoIterationGivesInverseAtStart) {
    Work w;
    TVector X = vec({3, 5});
    double F = 0, Det = 0;
    // With MaxIter 0 the result is all from the start (3, 5): F = 4 + 4 x 9 = 40, Hinv is the
    // undamped inverse of diag(1, 4), and Det is 4.
    umarq::MARQUARDT(quad, quadHessGrad, X, 0, 1, 0, 1e-6, F, w.G, w.Hinv, Det);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(X[0], 3.0);
    EXPECT_EQ(X[1], 5.0);
    EXPECT_EQ(F, 4.0 + 36.0);
    EXPECT_EQ(w.Hinv[0][0], 1.0);
    EXPECT_EQ(w.Hinv[1][1], 0.25);
    EXPECT_EQ(Det, 4.0);
}

TEST(Marquardt, IterationLimitAndSingularSystem) {
    {
        Work w;
        TVector X = vec({-1.2, 1.0});
        double F = 0, Det = 0;
        // One iteration is too few at tolerance 1e-12, yet F must still have dropped and must
        // belong to the X that is returned.
        umarq::MARQUARDT(rosen, rosenHessGrad, X, 0, 1, 1, 1e-12, F, w.G, w.Hinv, Det);
        EXPECT_EQ(MATHERR(), OPTNONCONV);
        EXPECT_LT(F, rosen(vec({-1.2, 1.0})));
        EXPECT_EQ(F, rosen(X));  // the last accepted parameters
    }
    {
        Work w;
        TVector X = vec({3, 5});
        double F = 0, Det = 0;
        auto flatHess = [](const TVector&, const TVector& G, const TMatrix& H) {
            G[0] = G[1] = 1;
            H[0][0] = H[0][1] = H[1][0] = H[1][1] = 0;
        };
        // A zero diagonal times any damping factor stays zero, so every damped system is singular
        // and the run stops with OPTSING, leaving X at its start.
        umarq::MARQUARDT(quad, flatHess, X, 0, 1, 10, 1e-6, F, w.G, w.Hinv, Det);
        EXPECT_EQ(MATHERR(), OPTSING);
        EXPECT_EQ(X[0], 3.0);
    }
}

// Hundreds of accepted iterations on a flat objective take the damping factor below the 64-bit
// range; when the objective then rises, the rejected attempts must still reach the limit.
TEST(Marquardt, DampingFactorBelowRangeStillReachesLimit) {
    static int systems;
    systems = 0;
    // F is 1 while push has run at most 400 times and 2 after that, so the step solved from the
    // 401st system is the first rise.
    auto flat = [](const TVector&) { return systems <= 400 ? 1.0 : 2.0; };
    auto push = [](const TVector&, const TVector& G, const TMatrix& H) {
        ++systems;
        G[0] = -1e20;  // steps far beyond the convergence tolerance
        H[0][0] = 1;
    };
    Work w;
    TVector X = vec({0});
    double F = 0, Det = 0;
    umarq::MARQUARDT(flat, push, X, 0, 0, 1000, 1e-6, F, w.G, w.Hinv, Det);
    EXPECT_EQ(MATHERR(), OPTBIGLAMBDA);
    // The rejected attempts re-solve with larger damping without calling push again, so the count
    // stays at 401 and F keeps the last accepted value 1.
    EXPECT_EQ(systems, 401);
    EXPECT_EQ(F, 1.0);
    // The last factor tried lies in (100, 1000].
    EXPECT_GE(w.Hinv[0][0], 1.0 / 1001.0);
    EXPECT_LT(w.Hinv[0][0], 1.0 / 101.0);
}
