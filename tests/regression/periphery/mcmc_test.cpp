/*
 * Tests the Metropolis-Hastings pieces of mcmc: the factor CALCSD, the two proposal generators,
 * the acceptance rule ACCEPT and the sampler HASTINGS. The fixture fixes the run-time tick in
 * SetUp, so two HASTINGS runs in one test give bit-identical results. TearDown restores
 * MH_NCYCLES, MH_MAXSIM and MH_SAVEDSIM, which some tests change. Two targets share globals with
 * the tests: gaussTarget counts its calls in gEvals, and falling records every point it is given
 * in gCalls, so kept samples can be matched to calls. All vectors use index bounds 0..1, passed as
 * the lb and ub arguments.
 */
#include "regression/mcmc.h"

#include <gtest/gtest.h>

#include "pvec.h"

#include <cmath>
#include <vector>

#include "regression/fmath.h"
#include "rtl/files.h"

using matrices::PMATRIX;
using matrices::PVECTOR;

namespace {

using pvec::mat;
using pvec::vec;

// Tests read rows 0..1 and columns 1..cols of the result. The column count must match MH_SAVEDSIM:
// 50 columns against the default 100 is refused with MAT_BAD_ARG.
PMATRIX samples(int32_t ub, int32_t cols) {
    PMATRIX m;
    matrices::DIMMATRIX(m, ub, cols);
    return m;
}

// Zeroed in SetUp. It shows that a refused call evaluates nothing, and it counts the trials of a
// cycle that accepts nothing.
long gEvals = 0;
// At temperature 2, exp(-F/2) is the normal density with mean (3, -1) and sd (0.5, 2).
double gaussTarget(const PVECTOR& X) {
    ++gEvals;
    // a and b are the standardised coordinates, so F is 0 at (3, -1) and 1 one standard deviation
    // away along either axis.
    const double a = (X[0] - 3.0) / 0.5, b = (X[1] + 1.0) / 2.0;
    return a * a + b * b;
}
// Falls at every call, so every proposal is accepted; records what it was called with.
std::vector<std::vector<double>> gCalls;
double falling(const PVECTOR& X) {
    gCalls.push_back({X[0], X[1]});
    // The k-th call returns -k, so the 101st and last call gives -101, the lowest value seen.
    return -static_cast<double>(gCalls.size());
}

// Mean and population covariance (divisor n) of two-dimensional draws.
struct Stats {
    double mean[2] = {0, 0};
    double cov[2][2] = {{0, 0}, {0, 0}};
};
// Draws n proposals around the fixed centre (1, -1) with factor L into x1 and returns their
// statistics. The tests expect the draws to centre on x, with standard deviations from L for the
// independent generator and covariance L L' for the correlated one.
Stats proposalStats(bool indep, const PMATRIX& L, int n) {
    PVECTOR x = vec({1.0, -1.0}), x1 = vec({0.0, 0.0});
    std::vector<std::vector<double>> pts;
    for (int k = 0; k < n; ++k) {
        if (indep)
            mcmc::GENINDEPRANDOMVECTOR(x, L, 0, 1, x1);
        else
            mcmc::GENRANDOMVECTOR(x, L, 0, 1, x1);
        pts.push_back({x1[0], x1[1]});
    }
    Stats s;
    // Two passes, because the covariance is centred on the finished mean.
    for (const auto& p : pts)
        for (int i = 0; i < 2; ++i) s.mean[i] += p[i] / n;
    for (const auto& p : pts)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) s.cov[i][j] += (p[i] - s.mean[i]) * (p[j] - s.mean[j]) / n;
    return s;
}

class McmcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a fixed tick, the runs that take their seed from it repeat exactly.
        rtl::setTickSource([] { return 4711u; });
        gEvals = 0;
        gCalls.clear();
    }
    void TearDown() override {
        rtl::setTickSource({});
        // Restores the defaults that Settings checks, since KeepsTheLastAcceptedSamples and
        // RefusesSettingsAndRangesThatDoNotFit change them.
        mcmc::MH_NCYCLES = 5;
        mcmc::MH_MAXSIM = 100;
        mcmc::MH_SAVEDSIM = 100;
    }
};

}  // namespace

TEST_F(McmcTest, Settings) {
    EXPECT_EQ(mcmc::MH_NCYCLES, 5);
    EXPECT_EQ(mcmc::MH_MAXSIM, 100);
    EXPECT_EQ(mcmc::MH_SAVEDSIM, 100);
}

TEST_F(McmcTest, CalcsdTable) {
    struct Case {
        std::vector<std::vector<double>> v;
        int32_t code;
    };
    // V = diag(4, 9) gives L = diag(2, 3). A zero or negative diagonal entry is not positive
    // definite.
    const Case cases[] = {
        {{{4, 1}, {1, 9}}, matrices::MAT_OK},
        {{{4, 0}, {0, 0}}, matrices::MAT_NOT_PD},
        {{{-1, 0}, {0, 9}}, matrices::MAT_NOT_PD},
    };
    for (const auto& c : cases) {
        PMATRIX v = mat(c.v), l = mat({{0, 0}, {0, 0}});
        EXPECT_EQ(mcmc::CALCSD(v, 0, 1, l), c.code);
        // L is checked only on success. There, the zero off-diagonal of V must give exact zeros in
        // both triangles.
        if (c.code == matrices::MAT_OK) {
            EXPECT_EQ(l[0][0], 2.0);
            EXPECT_EQ(l[1][1], 3.0);
            EXPECT_EQ(l[1][0], 0.0);
            EXPECT_EQ(l[0][1], 0.0);
        }
    }
}

TEST_F(McmcTest, ProposalsHaveTheirCovariance) {
    // Fixed seeds make the 40000 draws repeatable. The mean tolerance of 0.05 is five standard
    // errors, since 2 / sqrt(40000) = 0.01.
    fmath::RMARIN(1234, 5678);
    // independent: V = diag(4, 9) gives standard deviations 2 and 3
    const Stats a = proposalStats(true, mat({{2, 0}, {0, 3}}), 40000);
    EXPECT_NEAR(a.mean[0], 1.0, 0.05);
    EXPECT_NEAR(a.mean[1], -1.0, 0.05);
    EXPECT_NEAR(std::sqrt(a.cov[0][0]), 2.0, 0.04);
    EXPECT_NEAR(std::sqrt(a.cov[1][1]), 3.0, 0.06);
    EXPECT_NEAR(a.cov[0][1], 0.0, 0.1);
    // correlated: L the Cholesky factor of [[4, 2], [2, 3]]
    const Stats b = proposalStats(false, mat({{2, 0}, {1, std::sqrt(2.0)}}), 40000);
    EXPECT_NEAR(b.mean[0], 1.0, 0.05);
    EXPECT_NEAR(b.mean[1], -1.0, 0.05);
    // The full covariance is compared here: with L = [[2, 0], [1, sqrt 2]], L L' is [[4, 2], [2, 1
    // + 2]].
    EXPECT_NEAR(b.cov[0][0], 4.0, 0.12);
    EXPECT_NEAR(b.cov[0][1], 2.0, 0.08);
    EXPECT_NEAR(b.cov[1][1], 3.0, 0.09);
}

TEST_F(McmcTest, SamplesTheTargetAndRepeatsWithSameTick) {
    // Every argument is reset before each call, so equal results from two calls rest only on the
    // fixed tick.
    auto run = [](PVECTOR& x, PMATRIX& v, PMATRIX& xmat, PVECTOR& xmin, double& fmin) {
        x = vec({0.0, 0.0});
        v = mat({{1, 0}, {0, 1}});
        xmat = samples(1, 100);
        xmin = vec({0.0, 0.0});
        return mcmc::HASTINGS(gaussTarget, 2.0, x, v, 0, 1, xmat, xmin, fmin);
    };
    PVECTOR x, xmin;
    PMATRIX v, xmat;
    double fmin;
    ASSERT_EQ(run(x, v, xmat, xmin, fmin), matrices::MAT_OK);
    // x returns as the mean of the 100 kept samples. The bound on x[1] is wider because its target
    // standard deviation is 2, against 0.5 for x[0].
    EXPECT_NEAR(x[0], 3.0, 0.3);
    EXPECT_NEAR(x[1], -1.0, 1.2);
    // v returns as the sample covariance. The target variances are 0.25 and 4, and the bounds
    // allow a factor of 4 either way.
    EXPECT_GT(v[0][0], 0.25 / 4);
    EXPECT_LT(v[0][0], 0.25 * 4);
    EXPECT_GT(v[1][1], 4.0 / 4);
    EXPECT_LT(v[1][1], 4.0 * 4);
    EXPECT_EQ(v[0][1], v[1][0]);
    // xmin is the lowest point seen and fmin is its value, so no kept sample may lie below it.
    EXPECT_EQ(fmin, gaussTarget(xmin));
    for (int32_t k = 1; k <= 100; ++k) {
        PVECTOR s = vec({xmat[0][k], xmat[1][k]});
        EXPECT_LE(fmin, gaussTarget(s));
    }
    // the returned mean and covariance are those of the kept samples, divisor 100
    for (int32_t i = 0; i <= 1; ++i) {
        double m = 0;
        for (int32_t k = 1; k <= 100; ++k) m += xmat[i][k];
        EXPECT_DOUBLE_EQ(x[i], m / 100);
    }
    double c01 = 0;
    for (int32_t k = 1; k <= 100; ++k) c01 += (xmat[0][k] - x[0]) * (xmat[1][k] - x[1]);
    EXPECT_DOUBLE_EQ(v[0][1], c01 / 100);

    PVECTOR x2, xmin2;
    PMATRIX v2, xmat2;
    double fmin2;
    // A second run with the same tick must match the first exactly.
    ASSERT_EQ(run(x2, v2, xmat2, xmin2, fmin2), matrices::MAT_OK);
    EXPECT_EQ(x2[0], x[0]);
    EXPECT_EQ(x2[1], x[1]);
    EXPECT_EQ(v2[0][1], v[0][1]);
    EXPECT_EQ(fmin2, fmin);

    // one vector for start point and best sample ends as the mean, as with two vectors
    PVECTOR x3 = vec({0.0, 0.0});
    PMATRIX v3 = mat({{1, 0}, {0, 1}}), xmat3 = samples(1, 100);
    double fmin3;
    // x3 is both the start and xmin. Its final value equals the mean x of the two-vector run, not
    // the best sample.
    ASSERT_EQ(mcmc::HASTINGS(gaussTarget, 2.0, x3, v3, 0, 1, xmat3, x3, fmin3), matrices::MAT_OK);
    EXPECT_EQ(x3[0], x[0]);
    EXPECT_EQ(fmin3, fmin);
}

TEST_F(McmcTest, KeepsTheLastAcceptedSamples) {
    // One cycle of 100 proposals with only 40 saved shows which samples are kept.
    mcmc::MH_NCYCLES = 1;
    mcmc::MH_MAXSIM = 100;
    mcmc::MH_SAVEDSIM = 40;
    PVECTOR x = vec({0.0, 0.0}), xmin = vec({0.0, 0.0});
    PMATRIX v = mat({{1, 0}, {0, 1}}), xmat = samples(1, 40);
    double fmin;
    ASSERT_EQ(mcmc::HASTINGS(falling, 2.0, x, v, 0, 1, xmat, xmin, fmin), matrices::MAT_OK);
    ASSERT_EQ(gCalls.size(), 101u);  // the start point, then 100 accepted proposals
    for (int32_t k = 1; k <= 40; ++k) {
        // gCalls[0] is the start point and gCalls[k] the k-th proposal, so columns 1..40 must hold
        // proposals 61..100, the last 40.
        EXPECT_EQ(xmat[0][k], gCalls[60 + k][0]);
        EXPECT_EQ(xmat[1][k], gCalls[60 + k][1]);
    }
    // The last call gave the lowest value, so xmin is the 100th proposal.
    EXPECT_EQ(fmin, -101.0);
    EXPECT_EQ(xmin[0], gCalls[100][0]);
}

TEST_F(McmcTest, NonPositiveVarianceStopsAtOnce) {
    PVECTOR x = vec({0.5, 0.5}), xmin = vec({0.0, 0.0});
    PMATRIX v = mat({{1, 0}, {0, 0}}), xmat = samples(1, 100);
    double fmin;
    EXPECT_EQ(mcmc::HASTINGS(gaussTarget, 2.0, x, v, 0, 1, xmat, xmin, fmin), matrices::MAT_NOT_PD);
    // The variance check comes before any evaluation, and x and v are left as given.
    EXPECT_EQ(gEvals, 0);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(v[0][0], 1.0);
}

TEST_F(McmcTest, CycleWithoutAcceptanceEnds) {
    // at a temperature near 0 every uphill proposal is refused
    PVECTOR x = vec({3.0, -1.0}), xmin = vec({0.0, 0.0});
    PMATRIX v = mat({{1, 0}, {0, 1}}), xmat = samples(1, 100);
    double fmin;
    EXPECT_EQ(mcmc::HASTINGS(gaussTarget, 1e-300, x, v, 0, 1, xmat, xmin, fmin),
              matrices::MAT_NON_CONV);
    // With nothing accepted, the run costs one evaluation at the start plus MH_MAXTRIALS times
    // MH_MAXSIM trials. It ends with MAT_NON_CONV and leaves x where it began.
    EXPECT_EQ(gEvals, 1 + static_cast<long>(mcmc::MH_MAXTRIALS) * mcmc::MH_MAXSIM);
    EXPECT_EQ(x[0], 3.0);
    EXPECT_EQ(x[1], -1.0);
}

TEST_F(McmcTest, AcceptTable) {
    fmath::RMARIN(11, 22);
    // At T = 1 a downhill move is accepted and a huge uphill one is refused.
    EXPECT_TRUE(mcmc::ACCEPT(-1e-300, 1.0));
    EXPECT_FALSE(mcmc::ACCEPT(1e6, 1.0));
    EXPECT_TRUE(mcmc::ACCEPT(0.0, 0.0));  // level move at temperature 0
    int acc = 0;
    // DELTAF = T ln 4 gives exp(-ln 4) = 1/4. The tolerance 0.015 is about five standard errors of
    // 0.0031 over 20000 draws.
    for (int n = 0; n < 20000; ++n) acc += mcmc::ACCEPT(2.0 * std::log(4.0), 2.0);  // e = 1/4
    EXPECT_NEAR(acc / 20000.0, 0.25, 0.015);
}

TEST_F(McmcTest, RefusesSettingsAndRangesThatDoNotFit) {
    PVECTOR x = vec({0.0, 0.0}), xmin = vec({0.0, 0.0});
    PMATRIX v = mat({{1, 0}, {0, 1}}), xmat = samples(1, 50);
    double fmin;
    // 50 saved columns do not match MH_SAVEDSIM = 100.
    EXPECT_EQ(mcmc::HASTINGS(gaussTarget, 2.0, x, v, 0, 1, xmat, xmin, fmin), matrices::MAT_BAD_ARG);
    mcmc::MH_SAVEDSIM = 40;
    // MH_SAVEDSIM larger than MH_MAXSIM is refused too. Neither refusal evaluates F.
    mcmc::MH_MAXSIM = 30;
    EXPECT_EQ(mcmc::HASTINGS(gaussTarget, 2.0, x, v, 0, 1, xmat, xmin, fmin), matrices::MAT_BAD_ARG);
    EXPECT_EQ(gEvals, 0);
}
