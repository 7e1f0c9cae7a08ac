/*
 * Tests simulated annealing in simopt: the acceptance rule with its counters, the step-size
 * convergence test, the start-temperature estimate INITTEMP and the SIMANN driver with its cycles
 * and log. SIMANN seeds its generator from the run-time tick. The fixture fixes the tick in SetUp,
 * and single tests change it to show that results repeat or differ. TearDown clears the tick and
 * resets SA_NCYCLES and the logging globals that simopt shares with optim. bowl counts its calls
 * in gEvals, so a run's cost can be matched to SA_NT, SA_NS and N_EVAL.
 */
#include "regression/simopt.h"

#include <gtest/gtest.h>

#include "pvec.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "regression/fmath.h"
#include "rtl/files.h"
#include "rtl/random.h"
#include "rtl/textio.h"
#include "tests/support/workdir.h"

using matrices::PVECTOR;

namespace {

using pvec::mat;
using pvec::vec;

int gEvals = 0;
// Minimum 5 at (1, -2).
double bowl(const PVECTOR& X) {
    ++gEvals;
    return 5.0 + (X[0] - 1.0) * (X[0] - 1.0) + 3.0 * (X[1] + 2.0) * (X[1] + 2.0);
}
// F = X[0], so each uphill change INITTEMP sees is simply the rise of the coordinate.
double identity1(const PVECTOR& X) { return X[0]; }
// Has no uphill changes; INITTEMP then returns 1.
double flat(const PVECTOR&) { return 2.0; }

class SimoptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a fixed tick, SIMANN's seed, and so every run, repeats.
        rtl::setTickSource([] { return 123456u; });
        gEvals = 0;
    }
    void TearDown() override {
        rtl::setTickSource({});
        // Back to the default that Settings checks.
        simopt::SA_NCYCLES = 1;
        optim::WRITELOGFILE = false;
        optim::LOGFILENAME = "optim.log";
    }
};

}  // namespace

TEST_F(SimoptTest, Settings) {
    EXPECT_EQ(simopt::SA_NT, 5);
    EXPECT_EQ(simopt::SA_NS, 15);
    EXPECT_EQ(simopt::SA_RT, 0.9);
    EXPECT_EQ(simopt::SA_NCYCLES, 1);
    EXPECT_EQ(simopt::N_EVAL, 50);
    EXPECT_EQ(simopt::N_FACT, 2);
}

TEST_F(SimoptTest, AcceptCountsUphillMoves) {
    struct Case {
        double deltaf, t;
        bool accepted;
        int32_t inc, acc;
    };
    const Case cases[] = {
        {-1.0, 1.0, true, 0, 0},    // downhill: accepted, not counted
        {1e6, 1.0, false, 1, 0},    // e = 0
        {0.0, 0.0, true, 1, 1},     // level move at temperature 0: e = 1, not 0/0
        {1.0, 1e300, true, 1, 1},   // e = 1 up to rounding
    };
    fmath::RMARIN(1802, 9373);
    for (const auto& c : cases) {
        int32_t inc = 0, acc = 0;
        // inc counts uphill and level proposals and acc those accepted. A downhill move changes
        // neither.
        EXPECT_EQ(simopt::ACCEPT(c.deltaf, c.t, inc, acc), c.accepted) << c.deltaf;
        EXPECT_EQ(inc, c.inc);
        EXPECT_EQ(acc, c.acc);
    }
    // e = 1/2 when DELTAF = T ln 2
    int32_t inc = 0, acc = 0;
    // DELTAF = 3 ln 2 at T = 3 gives exp(-ln 2) = 1/2. Every call is uphill, so inc reaches 20000.
    for (int n = 0; n < 20000; ++n) simopt::ACCEPT(0.6931471805599453 * 3.0, 3.0, inc, acc);
    EXPECT_EQ(inc, 20000);
    EXPECT_NEAR(acc / 20000.0, 0.5, 0.02);
}

TEST_F(SimoptTest, ParamconvTable) {
    struct Case {
        double x, step, tol;
        bool conv;
    };
    // The bound is tol times |x|, or tol itself at x = 0, and the step must lie strictly below it.
    const Case cases[] = {
        {0.0, 0.0009, 1e-3, true},  // X = 0: STEP against TOL itself
        {0.0, 0.001, 1e-3, false},
        {1000.0, 0.999, 1e-3, true},  // |X| = 1000: bound 1
        {-1000.0, 1.0, 1e-3, false},
    };
    for (const auto& c : cases) {
        PVECTOR x = vec({c.x}), s = vec({c.step});
        EXPECT_EQ(simopt::PARAMCONV(x, s, 0, 0, c.tol), c.conv) << c.x << " " << c.step;
    }
    // Index 0 fails with step 1 against bound 0.1. The range 1..1 sees only the zero step.
    PVECTOR x = vec({0.0, 0.0}), s = vec({1.0, 0.0});
    EXPECT_FALSE(simopt::PARAMCONV(x, s, 0, 1, 0.1));
    EXPECT_TRUE(simopt::PARAMCONV(x, s, 1, 1, 0.1));
}

// For F = X[0] on [0, 1] the uphill changes are the rises between successive draws.
TEST_F(SimoptTest, InittempIsMedianRiseOverLn2) {
    fmath::RMARIN(77, 4242);
    std::vector<double> draws;
    // The same seeds feed INITTEMP below, so these N_EVAL draws are the points it visits in [0,
    // 1].
    for (int n = 0; n < simopt::N_EVAL; ++n) draws.push_back(fmath::RANMAR());
    std::vector<double> rises;
    double prev = 0.25;  // start point
    for (double d : draws) {
        if (d > prev) rises.push_back(d - prev);
        prev = d;
    }
    std::sort(rises.begin(), rises.end());
    const size_t n = rises.size();
    ASSERT_GT(n, 0u);
    // An even count takes the average of the two middle rises.
    const double median = (n % 2) ? rises[n / 2] : 0.5 * (rises[n / 2 - 1] + rises[n / 2]);

    fmath::RMARIN(77, 4242);
    PVECTOR x = vec({0.25}), xmin = vec({0.0}), range = vec({1.0});
    // T = median rise / ln 2 makes exp(-rise / T) equal 1/2 at the median rise.
    EXPECT_DOUBLE_EQ(simopt::INITTEMP(identity1, x, xmin, range, 0, 0), median / std::log(2.0));
    EXPECT_EQ(x[0], draws.back());  // left at the last random point

    PVECTOR y = vec({0.5, 0.5});
    PVECTOR ymin = vec({0.0, 0.0}), yrange = vec({1.0, 1.0});
    EXPECT_EQ(simopt::INITTEMP(flat, y, ymin, yrange, 0, 1), 1.0);
}

TEST_F(SimoptTest, FindsMinimumAndRepeatsWithSameTick) {
    PVECTOR x = vec({-4.0, 4.0}), lo = vec({-5.0, -5.0}), hi = vec({5.0, 5.0});
    double f = 0;
    // From (-4, 4) inside [-5, 5] squared, SIMANN reaches (1, -2) to within 1e-2.
    EXPECT_EQ(simopt::SIMANN(bowl, x, lo, hi, 0, 1, 1000, 1e-6, f), optim::OPT_OK);
    EXPECT_NEAR(x[0], 1.0, 1e-2);
    EXPECT_NEAR(x[1], -2.0, 1e-2);
    EXPECT_NEAR(f, 5.0, 1e-4);
    EXPECT_EQ(f, bowl(x));  // the point returned has the value returned

    PVECTOR x2 = vec({-4.0, 4.0});
    double f2 = 0;
    EXPECT_EQ(simopt::SIMANN(bowl, x2, lo, hi, 0, 1, 1000, 1e-6, f2), optim::OPT_OK);
    EXPECT_EQ(x2[0], x[0]);
    EXPECT_EQ(x2[1], x[1]);
    EXPECT_EQ(f2, f);

    // A different tick gives a different seed and a different final point.
    rtl::setTickSource([] { return 987u; });
    PVECTOR x3 = vec({-4.0, 4.0});
    simopt::SIMANN(bowl, x3, lo, hi, 0, 1, 1000, 1e-6, f2);
    EXPECT_NE(x3[0], x[0]);
}

// The generator is seeded from the tick: a, then b, in 0..9999 from the run-time generator,
// and RMARIN(b, a). The first random move of the start temperature shows the first draw.
namespace {
std::vector<double> gSeen;
// Records each evaluated X[0] in order; the third entry is the first random move.
double recordFirst(const PVECTOR& X) {
    gSeen.push_back(X[0]);
    return X[0];
}
}  // namespace

TEST_F(SimoptTest, SeedsFromTheTickInItsOrder) {
    for (uint32_t tick : {0u, 123456u, 4000000000u}) {
        SCOPED_TRACE(tick);
        rtl::setTickSource([tick] { return tick; });
        rtl::randSeed(tick);
        const auto a = static_cast<int32_t>(rtl::randomInt(10000));
        const auto b = static_cast<int32_t>(rtl::randomInt(10000));
        ASSERT_NE(a, b);
        fmath::RMARIN(b, a);
        // The first move is lo + u (hi - lo) = 2 + 6u for the first draw u.
        const double want = 2.0 + fmath::RANMAR() * 6.0;
        // The swapped seed order must give a different draw, so the check can tell the two orders
        // apart.
        fmath::RMARIN(a, b);
        const double swapped = 2.0 + fmath::RANMAR() * 6.0;
        ASSERT_NE(want, swapped);

        gSeen.clear();
        PVECTOR x = vec({5.0}), lo = vec({2.0}), hi = vec({8.0});
        double f;
        // maxiter 0 stops after the first temperature; only the first three evaluations are
        // checked.
        simopt::SIMANN(recordFirst, x, lo, hi, 0, 0, 0, 1e-12, f);
        // the start value of the cycle, that of the start temperature, then the first move
        ASSERT_GE(gSeen.size(), 3u);
        EXPECT_EQ(gSeen[0], 5.0);
        EXPECT_EQ(gSeen[1], 5.0);
        EXPECT_EQ(gSeen[2], want);
    }
}

TEST_F(SimoptTest, IterationLimitGivesNonConv) {
    PVECTOR x = vec({-4.0, 4.0}), lo = vec({-5.0, -5.0}), hi = vec({5.0, 5.0});
    double f = 0;
    EXPECT_EQ(simopt::SIMANN(bowl, x, lo, hi, 0, 1, 0, 1e-12, f), optim::OPT_NON_CONV);
    // one temperature: the start value, the start temperature, then NT x NS sweeps of 2 moves
    EXPECT_EQ(gEvals, 1 + (1 + simopt::N_EVAL) + simopt::SA_NT * simopt::SA_NS * 2);
    EXPECT_EQ(f, bowl(x));
    // The returned point is no higher than the start and lies inside the bounds.
    EXPECT_LE(f, bowl(vec({-4.0, 4.0})));
    for (int k = 0; k <= 1; ++k) {
        EXPECT_GE(x[k], -5.0);
        EXPECT_LE(x[k], 5.0);
    }
}

TEST_F(SimoptTest, LogAndCycles) {
    const testsupport::TempDir dir;
    const std::string path = dir.path("simopt.log");
    optim::LOGFILENAME = path;
    optim::WRITELOGFILE = true;
    PVECTOR lo = vec({-5.0, -5.0}), hi = vec({5.0, 5.0});
    struct Case {
        int32_t ncycles;
        int cycles;
    };
    // SA_NCYCLES 0 still runs one cycle, and 2 runs two, each with its own numbered title.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.ncycles);
        rtl::writeAllLines(path, {"old content"});
        simopt::SA_NCYCLES = c.ncycles;
        PVECTOR x = vec({-4.0, 4.0});
        double f;
        ASSERT_EQ(simopt::SIMANN(bowl, x, lo, hi, 0, 1, 1000, 1e-4, f), optim::OPT_OK);
        // SIMANN leaves WRITELOGFILE set and closes its own LOGFILE.
        EXPECT_TRUE(optim::WRITELOGFILE);
        EXPECT_FALSE(simopt::LOGFILE.isOpen());
        const auto lines = rtl::readAllLines(path);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Simulated annealing: Cycle 1");
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "Iter         T              F        Inc   Acc");
        EXPECT_EQ(lines[3].substr(0, 7), "   0   ");
        int titles = 0;
        for (const auto& l : lines) {
            if (l.rfind("Simulated annealing: Cycle ", 0) == 0) {
                ++titles;
                EXPECT_EQ(l, "Simulated annealing: Cycle " + std::to_string(titles));
            } else if (!l.empty() && l[0] != 'I') {
                // Every data row is 46 characters wide.
                EXPECT_EQ(l.size(), 46u) << l;
            }
        }
        EXPECT_EQ(titles, c.cycles);
    }
    std::filesystem::remove(path);
}

TEST_F(SimoptTest, RefusesRangeOutsideVectors) {
    PVECTOR x = vec({1.0}), lo = vec({0.0, 0.0}), hi = vec({2.0, 2.0});
    double f = -7;
    // x has only index 0 while the range reaches 1, so SIMANN refuses before evaluating bowl.
    EXPECT_EQ(simopt::SIMANN(bowl, x, lo, hi, 0, 1, 10, 1e-6, f), optim::OPT_BAD_ARG);
    EXPECT_EQ(gEvals, 0);
}
