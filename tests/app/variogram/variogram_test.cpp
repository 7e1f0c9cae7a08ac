#include "core/variogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "rtl/error.h"
#include "rtl/numtext.h"
#include "vartest.h"

namespace {

using vartest::Point;

struct Workspace {
    apptest::WorkDir wd;
    apptest::Recorder rec;
    std::unique_ptr<untmain::State> s = std::make_unique<untmain::State>();
};

// Lag statistics of 40 points (one without residual) against an independent computation in R.
TEST(ExperimentalVariogram, MatchesIndependentLagStatistics) {
    Workspace run;
    untmain::State& s = *run.s;
    std::vector<Point> pts;
    {
        std::ifstream in(vartest::fixture("points.txt"));
        float x, y, r;
        while (in >> x >> y >> r) pts.push_back({x, y, r});
    }
    ASSERT_EQ(pts.size(), 40u);
    vartest::setPoints(s, pts);
    untmain::expVariogram(s, s, s, 12, 7.5, "pairs.txt", run.rec, run.rec);

    EXPECT_EQ(s.NOLAGS, 12);
    EXPECT_FLOAT_EQ(s.MAXLAG, 90.0f);
    std::ifstream in(vartest::fixture("lagstats.txt"));
    int k;
    double d, n, g;
    int rows = 0;
    while (in >> k >> d >> n >> g) {
        ++rows;
        EXPECT_EQ(s.VARIOGRAM(2, k), static_cast<float>(n)) << k;
        EXPECT_NEAR(s.VARIOGRAM(1, k), d, 1e-6 * d) << k;
        EXPECT_NEAR(s.VARIOGRAM(3, k), g, 1e-6 * g) << k;
        EXPECT_EQ(s.LAGS(1, k), 7.5f * static_cast<float>(k - 1)) << k;
        EXPECT_EQ(s.LAGS(2, k), 7.5f * static_cast<float>(k)) << k;
    }
    EXPECT_EQ(rows, 12);

    // 39 points with a residual: 39 * 40 / 2 pairs, each line "distance squared-difference".
    const std::vector<std::string> lines = vartest::lines("pairs.txt");
    ASSERT_EQ(lines.size(), 780u);
    EXPECT_EQ(lines[1], rtl::fmtF32(std::hypot(pts[0].x - pts[1].x, pts[0].y - pts[1].y)) + " " +
                            rtl::fmtF32((pts[0].r - pts[1].r) * (pts[0].r - pts[1].r)));
    EXPECT_EQ(apptest::readBytes("pairs.txt").find("\r\n"), 33u);

    // Progress after each of the 40 points, ending at 100; "Estimating experimental variogram" first.
    ASSERT_FALSE(run.rec.statuses.empty());
    EXPECT_EQ(run.rec.statuses.front(), "Estimating experimental variogram");
    ASSERT_FALSE(run.rec.progresses.empty());
    EXPECT_EQ(run.rec.progresses.back(), 100);
}

struct EdgeCase {
    const char* name;
    std::vector<Point> pts;
    int lags;
    double width;
    size_t pairLines;
    std::vector<vartest::Lag> expect;  // lags 1..lags
};

TEST(ExperimentalVariogram, EdgeCases) {
    const float ND = -9999.0f;
    const std::vector<EdgeCase> table = {
        {"three points on a line", {{0, 0, 1}, {1, 0, 2}, {2, 0, 4}}, 5, 1.0, 6,
         {{1, 2, 1.25f}, {2, 1, 4.5f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"distance equal to the upper bound", {{0, 0, 0}, {10, 0, 2}}, 5, 10.0, 3,
         {{10, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"same place and beyond the last lag", {{5, 5, 0}, {5, 5, 1}, {200, 5, 3}}, 5, 1.0, 6,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"point without residual", {{0, 0, 1}, {1, 0, ND}, {2, 0, 3}}, 5, 1.0, 3,
         {{0, 0, 0}, {2, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"lag width 0", {{0, 0, 1}, {1, 0, 2}}, 5, 0.0, 3,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"no points", {}, 5, 1.0, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const EdgeCase& c : table) {
        SCOPED_TRACE(c.name);
        Workspace run;
        untmain::State& s = *run.s;
        for (int k = 1; k <= 200; ++k) s.VARIOGRAM(2, k) = 99.0f;  // older values
        vartest::setPoints(s, c.pts);
        untmain::expVariogram(s, s, s, c.lags, c.width, "pairs.txt", run.rec, run.rec);
        EXPECT_EQ(vartest::lines("pairs.txt").size(), c.pairLines);
        for (int k = 1; k <= c.lags; ++k) {
            const vartest::Lag& e = c.expect[static_cast<size_t>(k - 1)];
            EXPECT_FLOAT_EQ(s.VARIOGRAM(1, k), e.dist) << k;
            EXPECT_EQ(s.VARIOGRAM(2, k), e.n) << k;
            EXPECT_FLOAT_EQ(s.VARIOGRAM(3, k), e.gamma) << k;
        }
        EXPECT_EQ(s.VARIOGRAM(2, c.lags + 1), 99.0f);  // lags beyond NOLAGS keep older values
    }
}

// The no-data value of grid 1 marks a point without residual, whatever its value.
TEST(ExperimentalVariogram, NoDataOfGridOne) {
    Workspace run;
    untmain::State& s = *run.s;
    s.AUXGRIDDATA[1].NO_DATA = 0.0f;
    vartest::setPoints(s, {{0, 0, 0}, {3, 4, 2}, {6, 8, 4}});
    untmain::expVariogram(s, s, s, 5, 10.0, "pairs.txt", run.rec, run.rec);
    const std::vector<std::string> lines = vartest::lines("pairs.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], rtl::fmtF32(5.0f) + " " + rtl::fmtF32(4.0f));
    EXPECT_EQ(s.VARIOGRAM(2, 1), 1.0f);
    EXPECT_FLOAT_EQ(s.VARIOGRAM(3, 1), 2.0f);
}

// Bounds carry the rounding of repeated 32-bit addition; each lower bound is the upper one before.
TEST(ExperimentalVariogram, LagBoundsByRepeatedAddition) {
    Workspace run;
    untmain::State& s = *run.s;
    untmain::expVariogram(s, s, s, 200, 0.1, "pairs.txt", run.rec, run.rec);
    float c = 0.0f;
    for (int k = 1; k <= 200; ++k) {
        EXPECT_EQ(s.LAGS(1, k), c);
        c = c + 0.1f;
        EXPECT_EQ(s.LAGS(2, k), c);
    }
    EXPECT_NE(s.LAGS(2, 200), 20.0f);  // the sum drifts away from 200 x 0.1
    EXPECT_EQ(s.MAXLAG, 200.0f * 0.1f);
}

TEST(ExperimentalVariogram, CriteriumLabel) {
    untmain::AUXGRIDREC g;
    g.NCOLS = 40;
    g.NROWS = 60;
    g.CELLSIZE = 100;
    struct Case {
        int lags;
        double width;
        const char* caption;
        untmain::TColor color;
    } const table[] = {
        {50, 100, "50*100.00=5000.00; should be <=2000.00", untmain::clRed},
        {20, 100, "20*100.00=2000.00; should be <=2000.00", untmain::clBlack},
        {5, 12.5, "5*12.50=62.50; should be <=2000.00", untmain::clBlack},
    };
    for (const Case& c : table) {
        const untmain::CriteriumLabel l = untmain::criterium(g, c.lags, c.width);
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(l.color, c.color);
    }
}

// What a run leaves: the lag arrays bit for bit, the pair file and the progress it reported.
struct RunResult {
    std::vector<uint32_t> bits;
    std::string file;
    std::vector<int> progresses;
    int events = 0;
};

struct CountingRecorder : apptest::Recorder {
    int events = 0;
    void processEvents() override { ++events; }
};

RunResult runWithThreads(const std::vector<Point>& pts, int lags, double width, unsigned threads) {
    apptest::WorkDir wd;
    CountingRecorder rec;
    auto s = std::make_unique<untmain::State>();
    vartest::setPoints(*s, pts);
    untmain::expVariogram(*s, *s, *s, lags, width, "pairs.txt", rec, rec, threads);
    RunResult r;
    for (int k = 1; k <= lags; ++k) {
        for (float v : {s->LAGS(1, k), s->LAGS(2, k), s->VARIOGRAM(1, k), s->VARIOGRAM(2, k), s->VARIOGRAM(3, k)}) {
            uint32_t b;
            std::memcpy(&b, &v, sizeof b);
            r.bits.push_back(b);
        }
    }
    r.file = apptest::readBytes("pairs.txt");
    r.progresses = rec.progresses;
    r.events = rec.events;
    return r;
}

// The demo's 150 points (clay content as the value) and a 24 x 24 lattice of unit spacing with a
// few points without value: on the lattice most pairs lie exactly on a lag bound.
std::vector<Point> demoPoints() {
    std::vector<Point> pts;
    std::ifstream in(std::string(KALVENOR_TEST_DATA) + "/../../examples/demo/points.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        for (char& c : line)
            if (c == ';') c = ' ';
        std::istringstream ls(line);
        Point p;
        if (ls >> p.x >> p.y >> p.r) pts.push_back(p);
    }
    return pts;
}

std::vector<Point> latticePoints() {
    std::vector<Point> pts;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            const int c = i * 24 + j;
            pts.push_back({static_cast<float>(j), static_cast<float>(i),
                           c % 97 == 5 ? -9999.0f : static_cast<float>((c * 37) % 101) * 0.37f - 11.0f});
        }
    return pts;
}

// The pairs are shared out over threads, yet the lags, the pair file and the progress are those
// of a one-thread run for any number of threads (also more threads than rows).
TEST(ExperimentalVariogram, SameResultOnAnyNumberOfThreads) {
    struct Case {
        const char* name;
        std::vector<Point> pts;
        int lags;
        double width;
    } const table[] = {
        {"demo points", demoPoints(), 150, 25.0},
        {"lattice, unit lags", latticePoints(), 40, 1.0},
        {"lattice, lags of 0.1", latticePoints(), 200, 0.1},
        {"lattice, lags of sqrt 2", latticePoints(), 30, 1.41421356},
        {"three points", {{0, 0, 1}, {1, 0, 2}, {2, 0, 4}}, 5, 1.0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const RunResult one = runWithThreads(c.pts, c.lags, c.width, 1);
        const size_t n = std::count_if(c.pts.begin(), c.pts.end(), [](const Point& p) { return p.r != -9999.0f; });
        ASSERT_EQ(one.file.size(), n * (n + 1) / 2 * 35);
        for (unsigned threads : {0u, 2u, 3u, 8u, 64u}) {
            SCOPED_TRACE(threads);
            const RunResult many = runWithThreads(c.pts, c.lags, c.width, threads);
            EXPECT_EQ(many.bits, one.bits);
            EXPECT_TRUE(many.file == one.file);
            EXPECT_EQ(many.progresses, one.progresses);
            EXPECT_EQ(many.events, one.events);
        }
    }
    // Lattice pairs on a bound go to the lower lag: with unit lags, lag k holds the pairs with
    // (k-1)^2 < dx^2 + dy^2 <= k^2, counted here in whole numbers.
    const std::vector<Point> pts = latticePoints();
    const RunResult lattice = runWithThreads(pts, 40, 1.0, 8);
    std::vector<int64_t> expect(41, 0);
    for (size_t i = 0; i < pts.size(); ++i)
        for (size_t j = i; j < pts.size(); ++j) {
            if (pts[i].r == -9999.0f || pts[j].r == -9999.0f) continue;
            const int64_t dx = static_cast<int64_t>(pts[i].x - pts[j].x), dy = static_cast<int64_t>(pts[i].y - pts[j].y);
            const int64_t q = dx * dx + dy * dy;
            for (int64_t k = 1; k <= 40; ++k)
                if ((k - 1) * (k - 1) < q && q <= k * k) ++expect[static_cast<size_t>(k)];
        }
    for (size_t k = 1; k <= 40; ++k) {
        float v;
        std::memcpy(&v, &lattice.bits[(k - 1) * 5 + 3], sizeof v);
        EXPECT_EQ(v, static_cast<float>(expect[k])) << k;
    }
}

// Values whose pairs give lines of other lengths (an infinite or undefined distance or squared
// difference), that come close to it, or ordinary ones: every pair has its line in pair order,
// and any number of threads gives the bytes and lags of one thread.
TEST(ExperimentalVariogram, LinesOfAnyLengthInPairOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto with = [](std::vector<Point> pts, size_t at, Point p) {
        pts[at] = p;
        return pts;
    };
    const std::vector<Point> lattice = latticePoints();
    struct Case {
        const char* name;
        std::vector<Point> pts;
        const char* text;  // a text the file must hold
    } const table[] = {
        {"squared difference beyond the float range", with(lattice, 30, {6, 1, 1e30f}), "+Inf"},
        {"residual not a number", with(lattice, 100, {4, 4, nan}), "Nan"},
        {"distance beyond the float range", with(lattice, 7, {3e38f, 0, 1}), "\n+Inf "},
        {"large finite values", with(lattice, 50, {2e18f, -2e18f, 3e18f}), "E+18"},
        {"ordinary values", lattice, " 1.000000000E+00"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        std::string expect;
        for (size_t i = 0; i < c.pts.size(); ++i)
            for (size_t j = i; j < c.pts.size(); ++j) {
                const Point &a = c.pts[i], &b = c.pts[j];
                if (a.r == -9999.0f || b.r == -9999.0f) continue;
                const float dx = a.x - b.x, dy = a.y - b.y, dr = a.r - b.r;
                expect += rtl::fmtF32(std::sqrt(dx * dx + dy * dy)) + " " + rtl::fmtF32(dr * dr) + "\r\n";
            }
        const RunResult one = runWithThreads(c.pts, 40, 1.0, 1);
        EXPECT_TRUE(one.file == expect);
        EXPECT_NE(one.file.find(c.text), std::string::npos);
        for (unsigned threads : {2u, 3u, 8u, 64u}) {
            SCOPED_TRACE(threads);
            const RunResult many = runWithThreads(c.pts, 40, 1.0, threads);
            EXPECT_EQ(many.bits, one.bits);
            EXPECT_TRUE(many.file == one.file);
            EXPECT_EQ(many.progresses, one.progresses);
        }
    }
}

// The pair file is replaced whole: a run that cannot write it leaves the previous file, a run
// that can leaves no temporary file behind.
TEST(ExperimentalVariogram, PairFileReplacedWhole) {
    Workspace run;
    untmain::State& s = *run.s;
    vartest::setPoints(s, {{0, 0, 1}, {1, 0, 2}, {2, 0, 4}});
    apptest::writeBytes("pairs.txt", "previous\r\n");
    std::filesystem::create_directories("pairs.txt.tmp/in");
    EXPECT_THROW(untmain::expVariogram(s, s, s, 5, 1.0, "pairs.txt", run.rec, run.rec), rtl::RunError);
    EXPECT_EQ(apptest::readBytes("pairs.txt"), "previous\r\n");

    std::filesystem::remove_all("pairs.txt.tmp");
    untmain::expVariogram(s, s, s, 5, 1.0, "pairs.txt", run.rec, run.rec, 4);
    EXPECT_EQ(vartest::lines("pairs.txt").size(), 6u);
    EXPECT_FALSE(std::filesystem::exists("pairs.txt.tmp"));
}

}  // namespace
