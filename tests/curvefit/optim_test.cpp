#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "curvefit/ubfgs.h"
#include "curvefit/ugenalg.h"
#include "curvefit/urandom.h"
#include "curvefit/uranmwc.h"
#include "curvefit/usimann.h"
#include "curvefit/usimplex.h"
#include "curvefit/utypes.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"
#include "tests/support/arrays.h"
#include "tests/support/workdir.h"

using namespace utypes;
namespace fs = std::filesystem;

namespace {

TVector vec(std::initializer_list<double> v) { return testsupport::vectorOf<TVector>(v); }

// Every evaluated point (indices 0..1) is recorded.
std::vector<std::vector<double>> gCalls;
void record(const TVector& X) { gCalls.push_back({X[0], X[1]}); }

double bowl(const TVector& X) {  // minimum 0 at (1, 2)
    record(X);
    return (X[0] - 1) * (X[0] - 1) + 4 * (X[1] - 2) * (X[1] - 2);
}
void bowlGrad(const TVector& X, const TVector& G) {
    G[0] = 2 * (X[0] - 1);
    G[1] = 8 * (X[1] - 2);
}
double half(const TVector& X) {  // gradient X
    record(X);
    return 0.5 * (X[0] * X[0] + X[1] * X[1]);
}
void halfGrad(const TVector& X, const TVector& G) {
    G[0] = X[0];
    G[1] = X[1];
}
double rosen(const TVector& X) {
    record(X);
    const double a = 10 * (X[1] - X[0] * X[0]), b = 1 - X[0];
    return a * a + b * b;
}
void rosenGrad(const TVector& X, const TVector& G) {
    const double a = 10 * (X[1] - X[0] * X[0]), b = 1 - X[0];
    G[0] = -40 * X[0] * a - 2 * b;
    G[1] = 20 * a;
}
double bumpy(const TVector& X) {  // contractions fail on the bumps and the simplex shrinks
    record(X);
    return X[0] * X[0] + X[1] * X[1] + 3 * std::sin(5 * X[0]) * std::sin(5 * X[1]);
}
double constant(const TVector& X) {
    record(X);
    return 5;
}
double tiny(const TVector& X) {
    record(X);
    return 1e-31;
}
double falling(const TVector& X) {  // lower at every call
    record(X);
    return -static_cast<double>(gCalls.size());
}
double cliff(const TVector& X) {  // infinite on the right half
    record(X);
    return X[0] > 0 ? std::numeric_limits<double>::infinity() : 1.0;
}
double nan(const TVector& X) {
    record(X);
    return std::numeric_limits<double>::quiet_NaN();
}

class LogFile {
public:
    std::string path() const { return dir_.path("optim.log"); }
    std::vector<std::string> lines() const { return rtl::readAllLines(path()); }

private:
    testsupport::TempDir dir_;
};

class OptimTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        rtl::setTickSource([] { return 31337u; });
    }
    void TearDown() override {
        rtl::setTickSource(nullptr);
        ubfgs::WRITELOGFILE = usimplex::WRITELOGFILE = usimann::WRITELOGFILE = ugenalg::WRITELOGFILE = false;
        ugenalg::GA_NP = 200;
        ugenalg::GA_NG = 40;
        ugenalg::GA_SR = 0.6;
        ugenalg::GA_MR = 0.1;
        ugenalg::GA_HR = 0.5;
    }
    TVector G = vec({0, 0});
    TMatrix H;
    double F = 0;
};

}  // namespace

TEST_F(OptimTest, BfgsNoIterationAndZeroGradient) {
    DIMMATRIX(H, 1, 1);
    H[0][1] = 7;
    TVector X = vec({3, 1});
    SETERRCODE(-9);
    ubfgs::BFGS(bowl, bowlGrad, X, 0, 1, 0, 1e-8, F, G, H);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(X[0], 3.0);
    EXPECT_EQ(F, 4.0 + 4.0);
    EXPECT_EQ(G[0], 4.0);
    EXPECT_EQ(G[1], -8.0);
    EXPECT_EQ(H[0][0], 1.0);
    EXPECT_EQ(H[0][1], 0.0);
    EXPECT_EQ(H[1][1], 1.0);

    // At the minimum: no line search at all.
    gCalls.clear();
    X = vec({1, 2});
    ubfgs::BFGS(bowl, bowlGrad, X, 0, 1, 100, 1e-8, F, G, H);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(OptimTest, BfgsScalesOnlyLongDirections) {
    DIMMATRIX(H, 1, 1);
    // Start evaluation, line search at t = 0, then its first trial at t = |DELTAX| along DELTAX.
    struct Case {
        double x0, x1, d0, d1;
    };
    for (const Case& c : {Case{5, 0.5, -1, -0.1}, Case{0.5, 0.2, -0.5, -0.2}}) {
        gCalls.clear();
        TVector X = vec({c.x0, c.x1});
        ubfgs::BFGS(half, halfGrad, X, 0, 1, 1, 1e-8, F, G, H);
        ASSERT_GE(gCalls.size(), 3u);
        const double t = std::sqrt(c.d0 * c.d0 + c.d1 * c.d1);
        EXPECT_DOUBLE_EQ(gCalls[2][0], c.x0 + t * c.d0);
        EXPECT_DOUBLE_EQ(gCalls[2][1], c.x1 + t * c.d1);
    }
}

TEST_F(OptimTest, BfgsMinimisesAndCountsIterations) {
    DIMMATRIX(H, 1, 1);
    TVector X = vec({-1.2, 1});
    ubfgs::BFGS(rosen, rosenGrad, X, 0, 1, 500, 1e-10, F, G, H);
    EXPECT_NEAR(X[0], 1, 1e-6);
    EXPECT_NEAR(X[1], 1, 1e-6);
    EXPECT_EQ(F, rosen(X));  // the value belongs to the point returned

    X = vec({-1.2, 1});
    ubfgs::BFGS(rosen, rosenGrad, X, 0, 1, 3, 1e-10, F, G, H);
    EXPECT_EQ(MATHERR(), OPTNONCONV);
    EXPECT_EQ(F, rosen(X));
}

TEST_F(OptimTest, BfgsLog) {
    DIMMATRIX(H, 1, 1);
    LogFile log;
    ubfgs::LOGFILE.open(log.path());
    ubfgs::WRITELOGFILE = true;
    TVector X = vec({3, 1});
    ubfgs::BFGS(bowl, bowlGrad, X, 0, 1, 2, 1e-12, F, G, H);
    const auto lines = log.lines();  // closed on return
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "BFGS");
    EXPECT_EQ(lines[1], "Iter         F");
    EXPECT_EQ(lines[2], "   0   " + rtl::fmtF64(8.0, 12));
    EXPECT_EQ(lines[2].substr(0, 7), "   0   ");
}

TEST_F(OptimTest, SimplexIterationLimitAndConvergence) {
    TVector X = vec({3, 1});
    usimplex::SIMPLEX(bowl, X, 0, 1, 0, 1e-6, F);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(X[0], 3.0);
    EXPECT_EQ(F, 8.0);

    // Count the passes of a converging run by its log, then allow exactly that many.
    LogFile log;
    usimplex::LOGFILE.open(log.path());
    usimplex::WRITELOGFILE = true;
    X = vec({3, 1});
    usimplex::SIMPLEX(bowl, X, 0, 1, 1000, 1e-6, F);
    EXPECT_EQ(MATHERR(), OPTOK);
    usimplex::WRITELOGFILE = false;
    const auto lines = log.lines();
    EXPECT_EQ(lines[0], "Simplex");
    const int passes = static_cast<int>(lines.size()) - 2;
    EXPECT_NEAR(X[0], 1, 1e-5);
    EXPECT_NEAR(X[1], 2, 1e-5);
    const double x0 = X[0], f0 = F;

    X = vec({3, 1});
    usimplex::SIMPLEX(bowl, X, 0, 1, passes, 1e-6, F);
    EXPECT_EQ(MATHERR(), OPTNONCONV);
    EXPECT_EQ(X[0], x0);
    EXPECT_EQ(F, f0);
    X = vec({3, 1});
    usimplex::SIMPLEX(bowl, X, 0, 1, passes + 1, 1e-6, F);
    EXPECT_EQ(MATHERR(), OPTOK);
}

TEST_F(OptimTest, SimplexShrinkEvaluatesMovedVertices) {
    // A pass evaluates the reflection and at most one more point, a shrinking pass also the two
    // moved vertices; stopped after every number of passes, the value returned belongs to the point.
    int shrinkRuns = 0;
    for (int maxIter = 1; maxIter <= 80; ++maxIter) {
        TVector X = vec({2, 1.5});
        gCalls.clear();
        usimplex::SIMPLEX(bumpy, X, 0, 1, maxIter, 0, F);
        const size_t calls = gCalls.size();
        if (calls > 3u + 2u * maxIter) ++shrinkRuns;
        EXPECT_EQ(F, bumpy(X)) << maxIter;
    }
    EXPECT_GT(shrinkRuns, 0);
}

TEST_F(OptimTest, SimplexZeroStartCoordinateStaysZero) {
    // Vertices (0, 1), (0, 1.5) and (0, 1): the reflection lands on the best vertex and the
    // degenerate simplex has size 0 after one pass.
    TVector X = vec({0, 1});
    usimplex::SIMPLEX(bowl, X, 0, 1, 200, 1e-8, F);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(X[0], 0.0);
    EXPECT_EQ(X[1], 1.5);
    EXPECT_EQ(F, 2.0);
    EXPECT_EQ(gCalls.size(), 3u + 1u);
}

TEST_F(OptimTest, AnnealingAcceptance) {
    urandom::INITGEN(0x12345678);
    struct Case {
        double dF, T;
        bool accepted;
        int32_t inc, acc;
        bool draws;
    };
    const Case cases[] = {
        {-1, 1, true, 0, 0, false},      // downhill: nothing counted
        {0, 1, true, 1, 1, true},        // level: counted as uphill and accepted
        {710, 1, false, 1, 0, false},    // beyond MAXLOG: rejected without a draw
        {1e300, 1e-300, false, 1, 0, false},
        {1, 1e300, true, 1, 1, true},    // e = 1: every draw is below it
    };
    for (const Case& c : cases) {
        int32_t inc = 0, acc = 0;
        const int32_t x1 = uranmwc::X1, x2 = uranmwc::X2;
        EXPECT_EQ(usimann::ACCEPT(c.dF, c.T, inc, acc), c.accepted) << c.dF;
        EXPECT_EQ(inc, c.inc);
        EXPECT_EQ(acc, c.acc);
        EXPECT_EQ(uranmwc::X1 != x1 || uranmwc::X2 != x2, c.draws) << c.dF;
    }
}

TEST_F(OptimTest, AnnealingConstantAndFallingObjectives) {
    TVector XMIN = vec({-1, 0}), XMAX = vec({1, 10});
    // Constant: every move is level, accepted and counted; T = 1 falls by 0.9 to below 1e-30
    // after 656 temperatures of 5 x 15 sweeps over 2 coordinates.
    TVector X = vec({0.5, 5});
    usimann::SIMANN(constant, X, XMIN, XMAX, 0, 1, F);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(gCalls.size(), 1u + 1u + 50u + 656u * 150u);
    EXPECT_EQ(F, 5.0);
    EXPECT_EQ(X[0], 0.5);  // nothing better than the start
    // Every evaluation inside the box; the first move starts from the start point.
    for (const auto& p : gCalls) {
        EXPECT_GE(p[0], -1.0);
        EXPECT_LE(p[1], 10.0);
    }
    EXPECT_EQ(gCalls[52][1], 5.0);
    EXPECT_NE(gCalls[52][0], 0.5);

    // Below 1e-30 in magnitude: one temperature only.
    gCalls.clear();
    usimann::SIMANN(tiny, X, XMIN, XMAX, 0, 1, F);
    EXPECT_EQ(gCalls.size(), 52u + 150u);

    // Only downhill moves: N_ACC stays 0 and the cycle ends after one temperature.
    gCalls.clear();
    X = vec({0.5, 5});
    usimann::SIMANN(falling, X, XMIN, XMAX, 0, 1, F);
    EXPECT_EQ(gCalls.size(), 52u + 150u);
    EXPECT_EQ(F, -202.0);
    EXPECT_EQ(X[0], gCalls.back()[0]);  // the whole best point, not one coordinate of it
    EXPECT_EQ(X[1], gCalls.back()[1]);
}

TEST_F(OptimTest, AnnealingInfiniteTemperatureEnds) {
    // Infinite uphill steps give an infinite start temperature, which never cools while level
    // moves keep being accepted: the cycle ends after that temperature.
    TVector XMIN = vec({-1, 0}), XMAX = vec({1, 10}), X = vec({-0.5, 5});
    usimann::SIMANN(cliff, X, XMIN, XMAX, 0, 1, F);
    EXPECT_EQ(gCalls.size(), 52u + 150u);
    EXPECT_EQ(F, 1.0);
    EXPECT_LE(X[0], 0.0);
}

TEST_F(OptimTest, AnnealingStartTemperatureIsMedianUphillStep) {
    TVector XMIN = vec({-1, 0}), RANGE = vec({2, 10}), X = vec({0, 1});
    urandom::INITGEN(987654321);
    const double T = usimann::INITTEMP(bowl, X, XMIN, RANGE, 0, 1);
    ASSERT_EQ(gCalls.size(), 51u);
    std::vector<double> up;
    double prev = 0;
    for (size_t i = 0; i < gCalls.size(); ++i) {
        const double f = (gCalls[i][0] - 1) * (gCalls[i][0] - 1) + 4 * (gCalls[i][1] - 2) * (gCalls[i][1] - 2);
        if (i > 0 && f > prev) up.push_back(f - prev);
        prev = f;
    }
    ASSERT_FALSE(up.empty());
    std::sort(up.begin(), up.end());
    const size_t n = up.size();
    const double median = n % 2 ? up[n / 2] : 0.5 * (up[n / 2 - 1] + up[n / 2]);
    EXPECT_DOUBLE_EQ(T, median / std::log(2.0));
    // Both coordinates replaced by random points of their ranges.
    EXPECT_EQ(X[0], gCalls.back()[0]);
    EXPECT_EQ(X[1], gCalls.back()[1]);
    EXPECT_NE(X[1], 1.0);
}

TEST_F(OptimTest, AnnealingLog) {
    LogFile log;
    usimann::LOGFILE.open(log.path());
    usimann::WRITELOGFILE = true;
    TVector XMIN = vec({-1, 0}), XMAX = vec({1, 10}), X = vec({0.5, 5});
    usimann::SIMANN(tiny, X, XMIN, XMAX, 0, 1, F);
    EXPECT_FALSE(usimann::WRITELOGFILE);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Simulated annealing: Cycle 1");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Iter         T              F        Inc    Acc");
    EXPECT_EQ(lines[3], "   0   " + rtl::fmtF64(1.0, 12) + "   " + rtl::fmtF64(1e-31, 12) + "   150   150");
}

TEST_F(OptimTest, GeneticSteps) {
    const int32_t np = 6;
    ugenalg::GA_NP = np;
    TMatrix C1, C2, D, P;
    for (TMatrix* m : {&C1, &C2, &D, &P}) DIMMATRIX(*m, np, 1);
    TVector XMIN = vec({-1, 2}), RANGE = vec({2, 0});  // gene 1 has zero width
    urandom::INITGEN(0x2468ACE1);
    for (int32_t i = 1; i <= np; ++i) ugenalg::MUTATE(i, C1, C2, D, P, XMIN, RANGE, 0, 1);
    for (int32_t i = 1; i <= np; ++i) {
        for (int32_t j = 0; j <= 1; ++j) {
            EXPECT_EQ(P[i][j], (1 - D[i][j]) * C2[i][j] + D[i][j] * C1[i][j]);
            EXPECT_GE(C1[i][j], XMIN[j]);
            EXPECT_LE(C1[i][j], XMIN[j] + RANGE[j]);
        }
        EXPECT_EQ(C1[i][1], 2.0);
        EXPECT_NEAR(P[i][1], 2.0, 1e-15);
    }
    ugenalg::CROSS(1, 2, 5, C1, C2, D, P, 0, 1);
    for (int32_t j = 0; j <= 1; ++j) {
        EXPECT_TRUE(C1[5][j] == C1[1][j] || C1[5][j] == C1[2][j]);
        EXPECT_TRUE(C2[5][j] == C2[1][j] || C2[5][j] == C2[2][j]);
        EXPECT_EQ(P[5][j], (1 - D[5][j]) * C2[5][j] + D[5][j] * C1[5][j]);
    }
    const double p0 = P[3][0];
    ugenalg::HOMOZYGOTE(3, C1, C2, P, 0, 1);
    EXPECT_EQ(C1[3][0], p0);
    EXPECT_EQ(C2[3][0], p0);
    EXPECT_EQ(P[3][0], p0);

    // Evaluation sorts the rows by value, keeping each row whole, and keeps the best.
    TVector F, X = vec({0, 0});
    DIMVECTOR(F, np);
    int32_t iter = 0;
    double fmin = MAXNUM;
    ugenalg::COMPFUNC(bowl, X, C1, C2, D, P, F, 0, 1, iter, fmin);
    EXPECT_EQ(iter, 1);
    for (int32_t i = 1; i <= np; ++i) {
        if (i > 1) {
            EXPECT_LE(F[i - 1], F[i]);
        }
        TVector p = vec({P[i][0], P[i][1]});
        EXPECT_EQ(F[i], bowl(p));
        EXPECT_EQ(P[i][0], (1 - D[i][0]) * C2[i][0] + D[i][0] * C1[i][0]);
    }
    EXPECT_EQ(fmin, F[1]);
    EXPECT_EQ(X[0], P[1][0]);
}

TEST_F(OptimTest, GeneticChildrenComeFromSurvivors) {
    const int32_t np = 200, ns = 120;
    TMatrix C1, C2, D, P;
    for (TMatrix* m : {&C1, &C2, &D, &P}) DIMMATRIX(*m, np, 1);
    TVector F, XMIN = vec({-3, -3}), RANGE = vec({6, 6}), X = vec({0, 0});
    DIMVECTOR(F, np);
    urandom::INITGEN(0x13579BDF);
    for (int32_t i = 1; i <= np; ++i) ugenalg::MUTATE(i, C1, C2, D, P, XMIN, RANGE, 0, 1);
    int32_t iter = 0;
    double fmin = MAXNUM;
    ugenalg::COMPFUNC(bowl, X, C1, C2, D, P, F, 0, 1, iter, fmin);
    ugenalg::GA_MR = 0;  // no mutation, no homozygosis: alleles only move by crossing
    ugenalg::GA_HR = 0;
    std::vector<double> survivors;
    for (int32_t i = 1; i <= ns; ++i) survivors.push_back(C1[i][0]);
    const double worst = F[ns];
    ugenalg::GENPOP(bowl, ns, C1, C2, D, P, F, XMIN, RANGE, 0, 1);
    for (int32_t i = ns + 1; i <= np; ++i) {
        EXPECT_NE(std::find(survivors.begin(), survivors.end(), C1[i][0]), survivors.end()) << i;
        TVector p = vec({P[i][0], P[i][1]});
        EXPECT_LE(bowl(p), worst);  // no worse than the worse parent
    }
}

TEST_F(OptimTest, GeneticLoopsEnd) {
    // One survivor has no partner: it mates with itself.
    ugenalg::GA_NP = 4;
    ugenalg::GA_SR = 0.25;
    ugenalg::GA_NG = 3;
    TVector XMIN = vec({-3, -3}), XMAX = vec({3, 3}), X = vec({0, 0});
    ugenalg::GENALG(bowl, X, XMIN, XMAX, 0, 1, F);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(F, bowl(X));

    // An objective that is never at most its parents' value: the crossings stop at the limit
    // and the child is a copy of a parent.
    gCalls.clear();
    ugenalg::GA_NP = 10;
    ugenalg::GA_SR = 0.6;
    ugenalg::GA_NG = 1;
    ugenalg::GENALG(nan, X, XMIN, XMAX, 0, 1, F);
    EXPECT_EQ(gCalls.size(), 10u + 4u * ugenalg::MAXCROSS + 10u);
    EXPECT_EQ(F, MAXNUM);
}

TEST_F(OptimTest, RandomSearchesRepeatWithFixedClock) {
    TVector XMIN = vec({-2, -2}), XMAX = vec({2, 3});
    auto runSA = [&] {
        TVector X = vec({-1.2, 1});
        usimann::SIMANN(rosen, X, XMIN, XMAX, 0, 1, F);
        return std::vector<double>{X[0], X[1], F};
    };
    auto runGA = [&] {
        TVector X = vec({0, 0});
        ugenalg::GENALG(rosen, X, XMIN, XMAX, 0, 1, F);
        return std::vector<double>{X[0], X[1], F};
    };
    const auto sa = runSA(), ga = runGA();
    EXPECT_EQ(runSA(), sa);
    EXPECT_EQ(runGA(), ga);
    EXPECT_EQ(sa[2], rosen(vec({sa[0], sa[1]})));
    EXPECT_EQ(ga[2], rosen(vec({ga[0], ga[1]})));
    EXPECT_NEAR(sa[0], 1, 1e-3);
    EXPECT_NEAR(ga[0], 1, 2e-2);
    rtl::setTickSource([] { return 31338u; });
    EXPECT_NE(runSA(), sa);
    EXPECT_NE(runGA(), ga);
}
