// The kriging run: node hand-over, read-back, final maps and pictures; with a fake engine that
// hands over nodes directly, and with the real engine.
#include "core/krigrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "../testutil.h"
#include "krigfixture.h"
#include "core/asciigrid.h"
#include "core/canvas.h"
#include "core/krigprep.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/textio.h"
#include "tests/support/filesize.h"

namespace {

using untmain::KrigRun;
using untmain::State;

const char* const kGrid1 = "grid1.asc";

// Grid 1 with its header file; REGR and REGR_SD2 from rows given north first.
void setup(State& s, int32_t ncols, int32_t nrows, float nodata, const std::vector<std::vector<float>>& regr,
           const std::vector<std::vector<float>>& sd2) {
    apptest::writeBytes(kGrid1, "ncols " + std::to_string(ncols) + "\r\nnrows " + std::to_string(nrows) +
                                    "\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value " +
                                    std::to_string(static_cast<int>(nodata)) + "\r\n");
    s.NOAUX = 1;
    auto& g = s.AUXGRIDDATA[1];
    g.FILENAME = kGrid1;
    g.NCOLS = ncols;
    g.NROWS = nrows;
    g.CELLSIZE = 10;
    g.NO_DATA = nodata;
    s.REGR.resize(ncols, nrows);
    s.REGR_SD2.resize(ncols, nrows);
    for (int32_t r = 1; r <= nrows; ++r)
        for (int32_t c = 1; c <= ncols; ++c) {
            s.REGR.at(c, r) = regr[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
            s.REGR_SD2.at(c, r) = sd2[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
        }
}

std::string header(const std::string& nodataText) {
    return "ncols 3\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_VALUE " + nodataText + "\r\n";
}

struct Node {
    int32_t col, row;
    float pred, var;
};

QRgb grey(int v) { return qRgb(v, v, v); }

class Run : public ::testing::Test {
protected:
    apptest::WorkDir wd;
    State s;
    QImage res = untmain::newPicture(200, 200);
    QImage qv = untmain::newPicture(200, 200);
};

// 3 x 2 cells: the south row arrives first and becomes the last data line; an unestimated node
// gives the regression value and variance alone; a cell without regression value is no-data in
// all four grids; a genuine residual below -999 is added like any other.
TEST_F(Run, FakeEngineThreeByTwo) {
    setup(s, 3, 2, -9999, {{10, 20, -9999}, {30, 40, 50}}, {{1, 2, -9999}, {3, 4, 5}});
    s.MINRES = -2;
    s.MAXRES = 2;
    s.TRUEMINZ = 0;
    s.TRUEMAXZ = 100;
    KrigRun run(s, s, s, s, res, qv);
    run.begin();
    const std::vector<Node> nodes = {{1, 1, 0.5f, 0.25f},  {2, 1, -999, -999},      {3, 1, -1500, 0.5f},
                                     {1, 2, 1.25f, 0.125f}, {2, 2, 2.0f, 0.75f}, {3, 2, 0.625f, 0.375f}};
    std::vector<bool> rowEnds;
    for (const Node& n : nodes) rowEnds.push_back(run.VULIMGMAPRES(n.col, n.row, n.pred, n.var, -999));
    EXPECT_EQ(rowEnds, (std::vector<bool>{false, false, true, false, false, true}));
    ASSERT_TRUE(run.complete());
    EXPECT_EQ(untmain::runFailure(untbk3d::Outcome{}, run), "");
    run.finish();

    const std::string nd = "-9.999000000E+03";
    const std::string head = header(nd);
    EXPECT_EQ(apptest::readBytes("ResidualsMap.asc"),
              head + " 1.250000000E+00  2.000000000E+00 " + nd + " \r\n" + " 5.000000000E-01 " + nd +
                  " -1.500000000E+03 \r\n");
    EXPECT_EQ(apptest::readBytes("ResidualsKrigingVariance.asc"),
              head + " 1.250000000E-01  7.500000000E-01 " + nd + " \r\n" + " 2.500000000E-01 " + nd +
                  "  5.000000000E-01 \r\n");
    EXPECT_EQ(apptest::readBytes("QVMap.asc"), head + " 1.125000000E+01  2.200000000E+01 " + nd + " \r\n" +
                                                   " 3.050000000E+01  4.000000000E+01 -1.450000000E+03 \r\n");
    EXPECT_EQ(apptest::readBytes("QVTotalVariance.asc"), head + " 1.125000000E+00  2.750000000E+00 " + nd +
                                                             " \r\n" + " 3.250000000E+00  4.000000000E+00  5.500000000E+00 \r\n");
    EXPECT_FALSE(rtl::fileExists("ResidualsMap.asc.part"));
    EXPECT_FALSE(rtl::fileExists("QVMap.asc.tmp"));
    EXPECT_EQ(s.RESI.at(1, 2), 0.5f);  // north first in the cell arrays
    EXPECT_EQ(s.RESIVAR.at(2, 1), 0.75f);

    // Residual map: the south row at the bottom; grey on MINRES..MAXRES, red unestimated, blue masked.
    EXPECT_FLOAT_EQ(s.IMGMAPRESDELT, 200.0f / 3.0f);
    EXPECT_EQ(res.pixel(30, 170), grey(96));  // 0.5: (1 - 2.5/4) x 255 = 95.6
    EXPECT_EQ(res.pixel(100, 170), qRgb(255, 0, 0));
    EXPECT_EQ(res.pixel(30, 100), grey(48));  // 1.25: 47.8
    EXPECT_EQ(res.pixel(170, 100), qRgb(0, 0, 255));
    EXPECT_EQ(res.pixel(30, 30), qRgb(255, 255, 255));  // above the grid
    // Final map: north row at the top; grey on the observed range, red without regression value.
    EXPECT_EQ(qv.pixel(30, 30), grey(226));  // 11.25: (1 - 0.1125) x 255 = 226.3
    EXPECT_EQ(qv.pixel(170, 30), qRgb(255, 0, 0));
    EXPECT_EQ(qv.pixel(100, 100), grey(153));  // 40
    EXPECT_EQ(qv.pixel(100, 170), qRgb(255, 255, 255));  // below the grid
    EXPECT_TRUE(rtl::fileExists("ResidualsMap.bmp"));
    QImage saved("QVMap.bmp");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixel(30, 30), grey(226));
}

// Grid 1 without its no-data line: the interim grids are read back whole; the final grids get the
// no-data line of the common form.
TEST_F(Run, GridOneWithoutNoDataLine) {
    setup(s, 3, 2, -9999, {{10, 20, 30}, {40, 50, 60}}, {{1, 2, 3}, {4, 5, 6}});
    apptest::writeBytes(kGrid1, "ncols 3\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\n1 2 3\r\n4 5 6\r\n");
    s.TRUEMINZ = 0;
    s.TRUEMAXZ = 100;
    KrigRun run(s, s, s, s, res, qv);
    run.begin();
    for (int32_t row = 1; row <= 2; ++row)
        for (int32_t col = 1; col <= 3; ++col) run.VULIMGMAPRES(col, row, 0.5f * static_cast<float>(col), 0.25f, -999);
    ASSERT_TRUE(run.complete());
    run.finish();
    const std::string head = header("-9.999000000E+03");
    EXPECT_EQ(apptest::readBytes("ResidualsMap.asc"),
              head + " 5.000000000E-01  1.000000000E+00  1.500000000E+00 \r\n" +
                  " 5.000000000E-01  1.000000000E+00  1.500000000E+00 \r\n");
    EXPECT_EQ(s.RESI.at(3, 1), 1.5f);
    EXPECT_EQ(s.RESIVAR.at(2, 2), 0.25f);
}

// Grid 1 with a byte-order mark and its header in another order: all four grids get the header in
// the usual order, no mark, one no-data line, and read back with grid 1's geometry.
TEST_F(Run, GridOneReorderedWithAMark) {
    setup(s, 3, 2, -9999, {{10, 20, 30}, {40, 50, 60}}, {{1, 2, 3}, {4, 5, 6}});
    apptest::writeBytes(kGrid1, "\xEF\xBB\xBF" "cellsize 10\r\nyllcorner 0\r\nnrows 2\r\nncols 3\r\nNODATA_value -9999\r\n"
                                "xllcorner 0\r\n");
    s.TRUEMINZ = 0;
    s.TRUEMAXZ = 100;
    KrigRun run(s, s, s, s, res, qv);
    run.begin();
    for (int32_t row = 1; row <= 2; ++row)
        for (int32_t col = 1; col <= 3; ++col) run.VULIMGMAPRES(col, row, 0.5f, 0.25f, -999);
    ASSERT_TRUE(run.complete());
    run.finish();
    for (const char* f : {"ResidualsMap.asc", "ResidualsKrigingVariance.asc", "QVMap.asc", "QVTotalVariance.asc"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(apptest::readBytes(f).substr(0, header("-9.999000000E+03").size()), header("-9.999000000E+03"));
    }
    EXPECT_EQ(s.RESI.at(3, 1), 0.5f);
}

// A no-data value above -999 (here -99) marks unestimated nodes in the residual grids, and the
// final map still takes the regression value alone there.
TEST_F(Run, NoDataAboveTheEngineMissingValue) {
    for (float nodata : {-99.0f, 0.0f}) {
        State t;
        setup(t, 3, 2, nodata, {{5, 6, 7}, {8, 9, 10}}, {{1, 1, 1}, {2, 2, 2}});
        KrigRun run(t, t, t, t, res, qv);
        run.begin();
        for (int32_t r = 1; r <= 2; ++r)
            for (int32_t c = 1; c <= 3; ++c) run.VULIMGMAPRES(c, r, c == 2 ? -999.0f : 1.0f, c == 2 ? -999.0f : 0.5f, -999);
        run.finish();
        SCOPED_TRACE(nodata);
        EXPECT_EQ(t.RESI.at(2, 1), nodata);
        asciigrid::GridReader q("QVMap.asc"), v("QVTotalVariance.asc");
        q.skipHeader();
        v.skipHeader();
        float qr[3], vr[3];
        q.readRow(qr, 3);
        v.readRow(vr, 3);
        EXPECT_EQ(qr[0], 6.0f);
        EXPECT_EQ(qr[1], 6.0f);  // 6 alone
        EXPECT_EQ(vr[1], 1.0f);
        EXPECT_EQ(vr[2], 1.5f);
    }
}

// A run that delivers too few nodes, or nodes out of order, writes no result grid: the previous
// results stay, and no interim file is left.
TEST_F(Run, IncompleteRunKeepsPreviousResults) {
    setup(s, 3, 2, -9999, {{1, 2, 3}, {4, 5, 6}}, {{1, 1, 1}, {1, 1, 1}});
    for (const char* f : {"ResidualsMap.asc", "ResidualsKrigingVariance.asc", "QVMap.asc", "QVTotalVariance.asc"})
        apptest::writeBytes(f, std::string("old ") + f);
    struct Case {
        std::vector<Node> nodes;
    };
    for (const Case& c : {Case{{{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {1, 2, 0, 0}}},
                          Case{{{1, 1, 0, 0}, {3, 1, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 2, 0, 0}, {3, 2, 0, 0}}},
                          Case{{{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {1, 2, 0, 0}, {2, 2, 0, 0}, {4, 2, 0, 0}}}}) {
        {
            KrigRun run(s, s, s, s, res, qv);
            run.begin();
            for (const Node& n : c.nodes) run.VULIMGMAPRES(n.col, n.row, n.pred, n.var, -999);
            EXPECT_FALSE(run.complete());
            EXPECT_NE(untmain::runFailure(untbk3d::Outcome{}, run), "");
        }
        for (const char* f : {"ResidualsMap.asc", "ResidualsKrigingVariance.asc", "QVMap.asc", "QVTotalVariance.asc"}) {
            EXPECT_EQ(apptest::readBytes(f), std::string("old ") + f);
            EXPECT_FALSE(rtl::fileExists(std::string(f) + ".part"));
            EXPECT_FALSE(rtl::fileExists(std::string(f) + ".tmp"));
        }
    }
    // An engine that stopped or failed gives no maps even with every node.
    KrigRun run(s, s, s, s, res, qv);
    run.begin();
    for (int32_t r = 1; r <= 2; ++r)
        for (int32_t c = 1; c <= 3; ++c) run.VULIMGMAPRES(c, r, 0, 0, -999);
    untbk3d::Outcome o;
    o.result = untbk3d::RunResult::Failed;
    o.message = "Disk write error";
    EXPECT_NE(untmain::runFailure(o, run).find("Disk write error"), std::string::npos);
}

// The four grids and two pictures change as a set: a file that cannot be replaced, or a picture
// that cannot be saved, leaves the whole previous set in place and no temporary file behind.
TEST_F(Run, ResultsChangeAsASet) {
    setup(s, 3, 2, -9999, {{1, 2, 3}, {4, 5, 6}}, {{1, 1, 1}, {1, 1, 1}});
    const std::vector<std::string> names = KrigRun::resultFiles();
    ASSERT_EQ(names.size(), 6u);
    auto deliver = [&](KrigRun& run) {
        run.begin();
        for (int32_t r = 1; r <= 2; ++r)
            for (int32_t c = 1; c <= 3; ++c) run.VULIMGMAPRES(c, r, 0.5f, 0.25f, -999);
        ASSERT_TRUE(run.complete());
    };
    auto blockWithFolder = [](const std::string& name) {
        std::filesystem::create_directories(name);
        apptest::writeBytes(name + "/inside", "x");
    };
    auto leftovers = [&] {
        for (const std::string& n : names) {
            EXPECT_FALSE(std::filesystem::exists(n + ".tmp")) << n;
            EXPECT_FALSE(std::filesystem::exists(n + ".old")) << n;
        }
    };

    // A grid that cannot be replaced (its name is taken by a folder).
    for (const std::string& n : names) {
        if (n != "QVMap.asc") apptest::writeBytes(n, "old " + n);
    }
    blockWithFolder("QVMap.asc");
    {
        KrigRun run(s, s, s, s, res, qv);
        deliver(run);
        const std::string why = run.finish();
        EXPECT_NE(why.find("QVMap.asc could not be replaced: Is a directory"), std::string::npos) << why;
        EXPECT_NE(why.find("the previous maps and pictures were kept"), std::string::npos) << why;
    }
    for (const std::string& n : names) {
        if (n != "QVMap.asc") {
            EXPECT_EQ(apptest::readBytes(n), "old " + n);
        }
    }
    leftovers();
    std::filesystem::remove_all("QVMap.asc");

    // A picture that cannot be saved: nothing is replaced.
    apptest::writeBytes("QVMap.asc", "old QVMap.asc");
    blockWithFolder("QVMap.bmp.tmp");
    {
        KrigRun run(s, s, s, s, res, qv);
        deliver(run);
        EXPECT_THROW(run.finish(), rtl::RunError);
    }
    for (const std::string& n : names) EXPECT_EQ(apptest::readBytes(n), "old " + n);
    std::filesystem::remove_all("QVMap.bmp.tmp");
    leftovers();

    // Then the whole new set.
    {
        KrigRun run(s, s, s, s, res, qv);
        deliver(run);
        EXPECT_EQ(run.finish(), "");
    }
    for (const std::string& n : names) EXPECT_NE(apptest::readBytes(n), "old " + n);
    EXPECT_FALSE(QImage("QVMap.bmp").isNull());
    leftovers();
}

// A write that fails names the result, not the name it is written under, and says why.
TEST_F(Run, FailuresNameTheResults) {
    auto blockWithFolder = [](const std::string& name) {
        std::filesystem::create_directories(name);
        apptest::writeBytes(name + "/inside", "x");
    };
    auto deliver = [](KrigRun& run, int32_t ncols) {
        for (int32_t c = 1; c <= ncols; ++c) run.VULIMGMAPRES(c, 1, 0.5f, 0.25f, -999);
    };
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const rtl::RunError& e) {
            return e.message();
        }
        return std::string("no error");
    };
    const std::vector<float> row(3, 1.0f);
    setup(s, 3, 1, -9999, {row}, {row});
    struct Case {
        const char* blocked;
        bool atBegin;
        std::string message;
    } cases[] = {
        {"ResidualsKrigingVariance.asc.part", true,
         "Access denied: ResidualsKrigingVariance.asc (ResidualsKrigingVariance.asc.part: Is a directory)"},
        {"QVTotalVariance.asc.tmp", false, "Access denied: QVTotalVariance.asc (QVTotalVariance.asc.tmp: Is a directory)"},
        {"QVMap.bmp.tmp", false, "Disk write error: QVMap.bmp (QVMap.bmp.tmp: Is a directory)"},
    };
    for (const Case& c : cases) {
        blockWithFolder(c.blocked);
        KrigRun run(s, s, s, s, res, qv);
        if (c.atBegin) {
            EXPECT_EQ(message([&] { run.begin(); }), c.message);
        } else {
            run.begin();
            deliver(run, 3);
            EXPECT_EQ(message([&] { run.finish(); }), c.message);
        }
        std::filesystem::remove_all(c.blocked);
    }

    // a full disk while the engine's rows arrive
    const int32_t wide = 8000;  // a row longer than the writer's buffer
    const std::vector<float> wideRow(wide, 1.0f);
    setup(s, wide, 1, -9999, {wideRow}, {wideRow});
    KrigRun run(s, s, s, s, res, qv);
    const testsupport::FileSizeLimit full(50000);
    run.begin();
    EXPECT_EQ(message([&] { deliver(run, wide); }), "Disk write error: ResidualsMap.asc (File too large)");
}

// The window's files: the grids it reads and every name it writes around the run.
TEST(KrigRunFiles, FilesInUse) {
    State s;
    s.NOAUX = 2;
    s.AUXGRIDDATA[1].FILENAME = "elevation.asc";
    s.AUXGRIDDATA[2].FILENAME = "slope.asc";
    s.FNPOINTDATA = "points.txt";
    const std::vector<std::string> f = untmain::krigingFilesInUse(s, s);
    for (const char* name : {"elevation.asc", "slope.asc", "points.txt", "QV.log", "RegressionMap.asc",
                             "residuals_GeoEAS.txt", "ResidualsMap.asc.part", "QVMap.asc", "QVMap.asc.tmp",
                             "QVMap.bmp", "ResidualsMap.bmp.tmp", "QVTotalVariance.asc.old"})
        EXPECT_NE(std::find(f.begin(), f.end(), name), f.end()) << name;
}

// The count of a run that made maps: one line when every block was kriged; else how many were
// not and why, and for each cause its likely reason and what to do.
TEST(KrigRunCount, EachCauseWithItsLikelyReason) {
    const std::string singularShared =
        "Likely cause of the singular systems: 2 points with a residual share a place with another point (the same X "
        "and Y), and kriging cannot tell them apart. Remove the repeated points, or average each group into one "
        "point, in the point file and map again.";
    const std::string singularNear =
        "Likely cause of the singular systems: points so close together that kriging cannot tell them apart. Remove "
        "or average such points in the point file and map again.";
    const std::string fewData =
        "Likely cause of too few data: those blocks lie too far from the points for the search radius of bk3d.par; "
        "the points do not cover that part of the grid.";
    const std::string drift = "Likely cause: the drift terms or the external drift set in bk3d.par.";
    const struct Case {
        const char* what;
        int64_t estimated, fewData, fewForDrift, singular;
        std::string why;
        int32_t shared;
        std::vector<std::string> causes;  // the lines after the count and the not-estimated line
    } cases[] = {
        {"every block", 300, 0, 0, 0, "", 2, {}},
        {"points given twice", 290, 0, 0, 10, "10 with a singular kriging system", 2, {singularShared}},
        {"singular, no point given twice", 290, 0, 0, 10, "10 with a singular kriging system", 0, {singularNear}},
        {"far from the points, and singular", 270, 20, 0, 10,
         "20 with fewer than 4 data (ndmin) within the search, 10 with a singular kriging system", 0,
         {singularNear, fewData}},
        {"too few for the drift", 299, 0, 1, 0, "1 with too few data for the drift terms", 0, {drift}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        untbk3d::Outcome o;
        o.estimated = c.estimated;
        o.worked = 300;
        o.fewData = c.fewData;
        o.fewForDrift = c.fewForDrift;
        o.singular = c.singular;
        o.notEstimated = c.why;
        std::vector<std::string> want = {"Estimated " + std::to_string(c.estimated) + " of 300 blocks"};
        if (c.estimated < 300)
            want.push_back("Not estimated: " + std::to_string(300 - c.estimated) + " blocks (" + c.why +
                           "); there QVMap.asc holds the regression map alone.");
        want.insert(want.end(), c.causes.begin(), c.causes.end());
        EXPECT_EQ(untmain::krigingCount(o, c.shared), want);
    }
}

// The points with a residual that share a place; a point whose residual is no-data does not count.
TEST(KrigRunCount, PointsSharingAPlace) {
    State s;
    krigtest::loadFixture(s);
    EXPECT_EQ(untmain::pointsSharingAPlace(s, s), 0);
    const float nodata = s.AUXGRIDDATA[1].NO_DATA;
    auto place = [&](int32_t i, int32_t like) {
        s.VARDATA(1, i) = s.VARDATA(1, like);
        s.VARDATA(2, i) = s.VARDATA(2, like);
    };
    ASSERT_EQ(s.VARDATA(3, 8), nodata);
    place(8, 1);  // no residual there
    EXPECT_EQ(untmain::pointsSharingAPlace(s, s), 0);
    place(2, 1);
    place(30, 1);
    place(12, 5);
    EXPECT_EQ(untmain::pointsSharingAPlace(s, s), 5);
    s.VARDATA(2, 12) += 0.001f;  // apart, if only just
    EXPECT_EQ(untmain::pointsSharingAPlace(s, s), 3);
}

// 100 x 50 cells in 200 x 200 pixels: 2 pixels per cell, each cell painted one pixel beyond.
TEST_F(Run, PixelsPerCell) {
    std::vector<std::vector<float>> z(50, std::vector<float>(100, 1.0f));
    setup(s, 100, 50, -9999, z, z);
    KrigRun run(s, s, s, s, res, qv);
    run.begin();
    EXPECT_EQ(s.IMGMAPRESDELT, 2.0f);
    EXPECT_EQ(s.IMGMAPQVDELT, 2.0f);
    run.VULIMGMAPRES(1, 1, -999, -999, -999);
    EXPECT_EQ(res.pixel(0, 199), qRgb(255, 0, 0));
    EXPECT_EQ(res.pixel(2, 197), qRgb(255, 0, 0));
    EXPECT_EQ(res.pixel(3, 197), qRgb(255, 255, 255));
    EXPECT_EQ(res.pixel(2, 196), qRgb(255, 255, 255));
    run.VULIMGMAPRES(2, 1, -999, -999, -999);
    EXPECT_EQ(res.pixel(4, 197), qRgb(255, 0, 0));
    EXPECT_EQ(res.pixel(5, 197), qRgb(255, 255, 255));
}

TEST(KrigRunGrey, GreyLevel) {
    struct Case {
        float v, lo, hi;
        int want;
    };
    for (const Case c : {Case{0, 0, 10, 255}, Case{10, 0, 10, 1}, Case{5, 0, 10, 128}, Case{-3, 0, 10, 255},
                         Case{13, 0, 10, 1}, Case{3, 0, 4, 64}, Case{1, 0, 4, 191},
                         Case{4, 4, 4, 128}}) {
        EXPECT_EQ(untmain::greyLevel(c.v, c.lo, c.hi), c.want) << c.v << " " << c.lo << " " << c.hi;
    }
}

// "bk3d.par" edited to another mode or grid is refused before the engine runs.
TEST(KrigRunRefusal, ParameterFileAndRegressionMap) {
    apptest::WorkDir wd;
    State s;
    setup(s, 3, 2, -9999, {{1, 2, 3}, {4, 5, 6}}, {{1, 1, 1}, {1, 1, 1}});
    s.CORRNRDATA = 4;
    ASSERT_TRUE(untmain::readModel(s, s, 0, {"0", "1", "10"}));
    const std::vector<std::string> good = untmain::bk3dParLines(s, s, s, s, untmain::GEOEAS);
    EXPECT_EQ(untmain::krigingRefusal(s, s), "");  // no parameter file: the engine reports that
    rtl::writeAllLines("bk3d.par", good);
    EXPECT_EQ(untmain::krigingRefusal(s, s), "");
    struct Case {
        size_t line;
        std::string text;
        bool refused;
    };
    for (const Case& c : {Case{7, "1    -option", false}, Case{7, "-1   -option", true}, Case{7, "2", false},
                          Case{13, "   4      5.000  10.00   -nx", true}, Case{14, "2 5.0 10.0", false},
                          Case{14, "3 5.0 10.0", true}, Case{15, "2 0 1", true}, Case{15, "1 0 1", false},
                          Case{3, "nothing to start with", false}, Case{13, "x y z", false}}) {
        std::vector<std::string> lines = good;
        lines[c.line] = c.text;
        rtl::writeAllLines("bk3d.par", lines);
        EXPECT_EQ(untmain::krigingRefusal(s, s) != "", c.refused) << c.line << ": " << c.text;
    }
    rtl::writeAllLines("bk3d.par", good);
    s.REGR.resize(0, 0);
    EXPECT_NE(untmain::krigingRefusal(s, s), "");
}

// ---- with the real engine ----

struct TestHost : untbk3d::Host {
    KrigRun& run;
    int progressValue = 0;
    explicit TestHost(KrigRun& r) : run(r) {}
    void status(const std::string&) override {}
    void progress(int p) override { progressValue = p; }
    int progressShown() const override { return progressValue; }
    void repaint() override {}
    void log(const std::string&) override {}
    void node(int32_t c, int32_t r, float e, float v, float m) override { run.VULIMGMAPRES(c, r, e, v, m); }
};

std::vector<float> body(const std::string& path) {
    asciigrid::GridReader in(path);
    in.skipHeader();
    std::vector<float> v(300);
    for (int r = 0; r < 15; ++r) in.readRow(v.data() + 20 * r, 20);
    return v;
}

// Every cell of "QVMap.asc" is "RegressionMap.asc" plus "ResidualsMap.asc", and
// "QVTotalVariance.asc" the sum of the two variances; a later run that stops keeps them.
TEST(KrigRunEngine, FinalMapsAreTheSums) {
    apptest::WorkDir wd;
    State s;
    krigtest::loadFixture(s);
    ASSERT_EQ(s.NRDATA, 41);
    ASSERT_TRUE(untmain::readModel(s, s, 0, {"0.05", "1.5", "40"}));
    ASSERT_EQ(untmain::prepRefusal(s, s), "");
    untmain::writeGeoEas(s, s, s);
    untmain::CREATEBK3DFILE(s, s, s, s, untmain::GEOEAS);
    asciigrid::writeGrid("RegressionMap.asc", s.AUXGRIDDATA[1], s.REGR);
    asciigrid::writeGrid("RegressionVariance.asc", s.AUXGRIDDATA[1], s.REGR_SD2);
    ASSERT_EQ(untmain::krigingRefusal(s, s), "");

    QImage res = untmain::newPicture(200, 200), qv = untmain::newPicture(200, 200);
    {
        KrigRun run(s, s, s, s, res, qv);
        run.begin();
        TestHost host(run);
        const untbk3d::Outcome o = untbk3d::MAIN(host);
        ASSERT_EQ(o.result, untbk3d::RunResult::Finished) << o.message;
        ASSERT_EQ(untmain::runFailure(o, run), "");
        run.finish();
    }
    const auto regr = body("RegressionMap.asc"), sd2 = body("RegressionVariance.asc");
    const auto resi = body("ResidualsMap.asc"), var = body("ResidualsKrigingVariance.asc");
    const auto qvmap = body("QVMap.asc"), total = body("QVTotalVariance.asc");
    int estimated = 0, masked = 0;
    for (size_t k = 0; k < 300; ++k) {
        SCOPED_TRACE(k);
        if (regr[k] == -9999.0f) {
            ++masked;
            EXPECT_EQ(resi[k], -9999.0f);
            EXPECT_EQ(var[k], -9999.0f);
            EXPECT_EQ(qvmap[k], -9999.0f);
            EXPECT_EQ(total[k], -9999.0f);
        } else if (resi[k] == -9999.0f) {
            EXPECT_EQ(qvmap[k], regr[k]);
            EXPECT_EQ(total[k], sd2[k]);
        } else {
            ++estimated;
            EXPECT_EQ(qvmap[k], regr[k] + resi[k]);
            EXPECT_EQ(total[k], sd2[k] + var[k]);
            EXPECT_GT(var[k], 0.0f);
            EXPECT_LT(std::fabs(resi[k]), 6.0f);
        }
    }
    EXPECT_EQ(masked, 3);
    EXPECT_GT(estimated, 250);
    const auto head = rtl::readAllLines("QVMap.asc");
    EXPECT_EQ(head[0], "ncols 20");
    EXPECT_EQ(head[5], "NODATA_VALUE -9.999000000E+03");

    // The data file gone: the engine stops before the first node; the maps stay as they were.
    const std::string before = apptest::readBytes("QVMap.asc");
    rtl::deleteFile(untmain::GEOEAS);
    {
        KrigRun run(s, s, s, s, res, qv);
        run.begin();
        TestHost host(run);
        const untbk3d::Outcome o = untbk3d::MAIN(host);
        EXPECT_EQ(o.result, untbk3d::RunResult::Stopped);
        EXPECT_NE(untmain::runFailure(o, run), "");
    }
    EXPECT_EQ(apptest::readBytes("QVMap.asc"), before);
    EXPECT_EQ(body("ResidualsMap.asc"), resi);
}

}  // namespace
