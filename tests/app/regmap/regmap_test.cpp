#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QImage>

#include "core/asciigrid.h"
#include "core/regmap.h"
#include "core/regrun.h"
#include "core/selection.h"
#include "regmapfix.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

using namespace untmain;
using namespace regtest;
using namespace regmapfix;

namespace {

class RegMap : public ::testing::Test {
protected:
    void SetUp() override { GuiApp::ensure(); }
    apptest::WorkDir wd;
    apptest::Recorder rec;
    State s;
};

// x'Cx of x = (1, a, b) with the fixture's covariance, in 64 bits.
double quadratic(double a, double b) {
    const double x[3] = {1, a, b};
    double v = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v += x[i] * kC[i][j] * x[j];
    return v;
}

std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> t;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && line[k] == ' ') ++k;
        const size_t b = k;
        while (k < line.size() && line[k] != ' ') ++k;
        if (k > b) t.push_back(line.substr(b, k - b));
    }
    return t;
}

// One cell by hand: maps 3 and 1 of three grids (report order 3, 1), x = (1, 4, 2):
// value 1 + 0.5*2 + 2*4 = 10 (grid 2 is outside the model and adds nothing), x'Cx = 3 + 36 + 6.
// No data in either map gives MIS for both; x'Cx below 0 counts as 0; with logit a prediction
// of 0 is the middle of the target's range and x'Cx (MAXZ - MINZ)^2 / 16 its variance.
TEST(CellPredictorTest, OneCellByHand) {
    State s;
    s.NOAUX = 3;
    for (int i = 1; i <= 3; ++i) s.AUXGRIDDATA[static_cast<size_t>(i)].NO_DATA = -9999.0f;
    s.BESTCOEF[0] = 1;
    s.BESTCOEF[1] = 0.5f;
    s.BESTCOEF[2] = 5;
    s.BESTCOEF[3] = 2;
    const float C[3][3] = {{1, 0.5f, 0}, {0.5f, 2, 0.25f}, {0, 0.25f, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s.VARCOV[static_cast<size_t>(i)][static_cast<size_t>(j)] = C[i][j];
    ChosenModel m;
    m.names = {"c.asc", "a.asc"};
    m.grids = {3, 1};

    struct Case {
        float t3, t1;
        bool defined;
        float value, variance;
    };
    const Case cases[] = {{4, 2, true, 10, 45}, {-9999, 2, false, -1, -1}, {4, -9999, false, -1, -1}};
    CellPredictor plain(s, s, s, m, -1);
    for (const Case& c : cases) {
        const float terms[] = {c.t3, 0, c.t1};  // two apart, as the rows of a block
        const CellPrediction p = plain(terms, 2);
        EXPECT_EQ(p.defined, c.defined) << c.t3 << " " << c.t1;
        EXPECT_EQ(p.value, c.value) << c.t3 << " " << c.t1;
        EXPECT_EQ(p.variance, c.variance) << c.t3 << " " << c.t1;
    }

    s.VARCOV[0][0] = -1;
    const float zero[] = {0, 0};
    EXPECT_EQ(CellPredictor(s, s, s, m, -1)(zero).variance, 0.0f);

    s.VARCOV[0][0] = 3;
    s.BESTCOEF[0] = 0;
    s.BESTLOGIT = true;
    s.TRUEMINZ = 2, s.TRUEMAXZ = 12, s.MINZ = 1, s.MAXZ = 5;
    const CellPrediction logit = CellPredictor(s, s, s, m, -1)(zero);
    EXPECT_EQ(logit.value, 7.0f);
    EXPECT_NEAR(logit.variance, 3.0, 1e-6);
}

// Maps 2 and 5 of five grids: the coefficients sit at their grids; every cell of the file is the
// 32-bit sum b0 + b1 v2 + b2 v5; a no-data cell of grid 5 gives the no-data value in the file,
// both arrays and red; no data of grids 3 and 4 (whose no-data value is 0) does not matter.
TEST_F(RegMap, MapsTwoAndFiveOfFive) {
    load(s);
    const QImage pic = makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    EXPECT_EQ(s.BESTCOEF[0], 1.5f);
    EXPECT_EQ(s.BESTCOEF[2], 0.25f);
    EXPECT_EQ(s.BESTCOEF[5], -2.0f);
    for (int i : {1, 3, 4, 6, 30}) EXPECT_EQ(s.BESTCOEF[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_EQ(s.VARCOV[0][2], -0.02f);
    EXPECT_EQ(s.VARCOV[2][1], 0.001f);

    const auto file = lines(REGRESSIONMAPFILENAME);
    ASSERT_EQ(file.size(), 9u);
    const auto grid1 = lines(gridName(1));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(file[static_cast<size_t>(k)], grid1[static_cast<size_t>(k)]);
    EXPECT_EQ(file[5], "NODATA_VALUE -9.999000000E+03");
    for (int r = 0; r < 3; ++r) {
        const auto t = tokens(file[static_cast<size_t>(6 + r)]);
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(file[static_cast<size_t>(6 + r)].back(), ' ');
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::to_string(c + 1) + "," + std::to_string(r + 1));
            const float v2 = kGrid[1][r][c], v5 = kGrid[4][r][c];
            const QRgb px = pic.pixel(c * 50 + 25, r * 50 + 25);
            if (v5 == -9999.0f) {
                EXPECT_EQ(t[static_cast<size_t>(c)], "-9.999000000E+03");
                EXPECT_EQ(s.REGR.at(c + 1, r + 1), -9999.0f);
                EXPECT_EQ(s.REGR_SD2.at(c + 1, r + 1), -9999.0f);
                EXPECT_EQ(px, qRgb(255, 0, 0));
                continue;
            }
            float want = 1.5f;
            want = want + 0.25f * v2;
            want = want + -2.0f * v5;
            EXPECT_EQ(t[static_cast<size_t>(c)], rtl::trim(rtl::fmtF32(want)));
            EXPECT_EQ(s.REGR.at(c + 1, r + 1), want);
            EXPECT_NEAR(s.REGR_SD2.at(c + 1, r + 1), quadratic(v2, v5), 1e-6 * quadratic(v2, v5));
            const int g = std::clamp(static_cast<int>(std::lround(255.0 * (1.0 - (want + 20.0) / 30.0))), 1, 255);
            EXPECT_EQ(px, qRgb(g, g, g));
        }
    }
    EXPECT_TRUE(rtl::fileExists(REGRESSIONMAPBMP));
    EXPECT_EQ(lines(LOGFILENAME), (std::vector<std::string>{"", "The regression map for Clay was written to RegressionMap.asc",
                                                           "Picture of regression map was saved to RegressionMap.bmp", ""}));
    EXPECT_EQ(rec.statuses.front(), "Making regression map");
    EXPECT_EQ(rec.statuses.back().rfind("Making regression map (", 0), 0u);
    EXPECT_EQ(rec.progresses, (std::vector<int>{33, 67, 100}));
    // the grid below the map stays white
    EXPECT_EQ(pic.pixel(100, 160), qRgb(255, 255, 255));
}

// Logit: the map lies inside the observed range; the variance is the delta-method one on the
// widened range.
TEST_F(RegMap, LogitBackTransform) {
    load(s);
    s.BESTLOGIT = true;
    s.TRUEMINZ = 10;
    s.TRUEMAXZ = 20;
    s.MINZ = 9.999f;
    s.MAXZ = 20.001f;
    makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            if (kGrid[4][r - 1][c - 1] == -9999.0f) continue;
            const float v = s.REGR.at(c, r);
            EXPECT_GE(v, 10.0f);
            EXPECT_LE(v, 20.0f);
            const double z = 1.5 + 0.25 * kGrid[1][r - 1][c - 1] - 2.0 * kGrid[4][r - 1][c - 1];
            const double p = 1.0 / (1.0 + std::exp(-z));
            EXPECT_NEAR(v, 10.0 + 10.0 * p, 1e-5);
            const double d = (20.001 - 9.999) * p * (1 - p);
            const double var = quadratic(kGrid[1][r - 1][c - 1], kGrid[4][r - 1][c - 1]) * d * d;
            EXPECT_NEAR(s.REGR_SD2.at(c, r), var, 1e-5 * var + 1e-12);
        }
}

// The chosen model's maps must be loaded grids of that exact file name.
TEST_F(RegMap, ModelMapsMatchedByExactName) {
    load(s);
    s.AUXGRIDDATA[2].FILENAME = "sub/xgrid2.asc";  // holds "grid2.asc", but is another file
    EXPECT_THROW(readChosenModel(s, s, s.BEST_NAME), rtl::RunError);
    s.AUXGRIDDATA[2].FILENAME = "sub\\grid2.asc";
    const ChosenModel m = readChosenModel(s, s, s.BEST_NAME);
    EXPECT_EQ(m.grids, (std::vector<int32_t>{2, 5}));
}

// Two grids of one file name in different folders: the model's slot says which one is its map.
// A report whose data file name carries no combination code (an earlier run's, renamed) is
// matched by file name only when that is unambiguous.
TEST_F(RegMap, SameFileNameInTwoFoldersMatchedBySlot) {
    writeGrids();
    std::filesystem::create_directories("a");
    std::filesystem::create_directories("b");
    rtl::copyFile(gridName(1), "a/dem.asc");
    rtl::copyFile(gridName(2), "b/dem.asc");
    writeReport("tmp.out");
    const std::string text = readBytes("tmp.out");
    const auto replaced = [&](std::string t, const std::string& from, const std::string& to) {
        for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size())) t.replace(at, from.size(), to);
        return t;
    };
    // y = 1.5 + 0.25 dem - 2 grid5 on slots 2 and 3; slot 1 is a/dem.asc, slot 2 b/dem.asc
    const std::string report = replaced(replaced(text, "grid2.asc", "dem.asc"), "g02-g05", "g02-g03");
    writeBytes("g02-g03-unw.out", report);
    loadGrids(s, {"a/dem.asc", "b/dem.asc", gridName(5)}, 0);
    s.BEST_NAME = "g02-g03-unw.out";
    s.TRUEMINZ = -20;
    s.TRUEMAXZ = 10;
    const ChosenModel m = readChosenModel(s, s, s.BEST_NAME);
    EXPECT_EQ(m.grids, (std::vector<int32_t>{2, 3}));
    makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    EXPECT_EQ(s.BESTCOEF[1], 0.0f);
    EXPECT_EQ(s.BESTCOEF[2], 0.25f);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            if (kGrid[4][r - 1][c - 1] == -9999.0f) continue;
            float want = 1.5f;
            want = want + 0.25f * kGrid[1][r - 1][c - 1];  // b/dem.asc, not a/dem.asc
            want = want + -2.0f * kGrid[4][r - 1][c - 1];
            EXPECT_EQ(s.REGR.at(c, r), want) << c << "," << r;
        }

    // The same report without its combination code cannot tell a/dem.asc from b/dem.asc.
    writeBytes("ThisOne.out", replaced(report, "g02-g03-unw.dat", "chosen.dat"));
    try {
        readChosenModel(s, s, "ThisOne.out");
        ADD_FAILURE() << "an ambiguous report was matched";
    } catch (const rtl::RunError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Map dem.asc of the chosen regression model matches 2 loaded grids: the report cannot be matched to the grids unambiguously");
        EXPECT_EQ(e.file(), "ThisOne.out");
    }
    // Nor can a code whose slots hold grids of other names (the grids were loaded in another order).
    loadGrids(s, {"a/dem.asc", gridName(5), "b/dem.asc"}, 0);
    EXPECT_THROW(readChosenModel(s, s, "g02-g03-unw.out"), rtl::RunError);
    // With one grid of each name, the names decide.
    loadGrids(s, {gridName(5), "b/dem.asc"}, 0);
    EXPECT_EQ(readChosenModel(s, s, "g02-g03-unw.out").grids, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(readChosenModel(s, s, "ThisOne.out").grids, (std::vector<int32_t>{2, 1}));
}

// The whole road: the regression run on a/dem.asc and b/dem.asc (other values), the report of
// the model on slot 2 chosen, its map made of b/dem.asc.
TEST_F(RegMap, RegressionRunAndMapOnSameNamedGrids) {
    std::filesystem::create_directories("a");
    std::filesystem::create_directories("b");
    rtl::copyFile(fixture("elev.asc"), "a/dem.asc");
    rtl::copyFile(fixture("slope.asc"), "b/dem.asc");
    rtl::copyFile(fixture("XYZ.txt"), "XYZ.txt");
    loadGrids(s, {"a/dem.asc", "b/dem.asc"}, 15);
    RegressionSettings set;
    set.logit = false;
    set.cpcrit = untmain::cpTolerance("2000");  // every report stays
    set.xTitle = "X";
    set.yTitle = "Y";
    set.targetTitle = "Clay";
    runRegressions(s, s, s, set, rec, rec);
    s.BEST_NAME = "g02-unw.out";
    s.BESTLOGIT = false;
    makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    EXPECT_EQ(s.BESTCOEF[1], 0.0f);
    ASSERT_NE(s.BESTCOEF[2], 0.0f);
    const auto slope = lines(fixture("slope.asc"));
    for (int r = 1; r <= 3; ++r) {
        const auto t = tokens(slope[static_cast<size_t>(5 + r)]);
        for (int c = 1; c <= 4; ++c) {
            const float v = std::stof(t[static_cast<size_t>(c - 1)]);
            const float want = v == -9999.0f ? -9999.0f : s.BESTCOEF[0] * 1.0f + s.BESTCOEF[2] * v;
            EXPECT_EQ(s.REGR.at(c, r), want) << c << "," << r;
        }
    }
}

// A zero range of the target paints one grey.
TEST_F(RegMap, ZeroRangeStillPaints) {
    load(s);
    s.TRUEMINZ = s.TRUEMAXZ = 3;
    const QImage pic = makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    EXPECT_EQ(pic.pixel(25, 25), qRgb(128, 128, 128));
    EXPECT_EQ(pic.pixel(125, 75), qRgb(255, 0, 0));
}

// 300 columns by 100 rows on 200 x 200: a cell is 2/3 pixel and the map fills the top third.
TEST_F(RegMap, WideGridCoversTheTopThird) {
    std::string t = "ncols 300\r\nnrows 100\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n";
    for (int r = 0; r < 100; ++r) {
        for (int c = 0; c < 300; ++c) t += "1 ";
        t += "\r\n";
    }
    writeBytes("grid2.asc", t);
    writeBytes("grid5.asc", t);
    writeReport("g02-g05-unw.out");
    loadGrids(s, {"grid2.asc", "grid5.asc"}, 0);
    s.BEST_NAME = "g02-g05-unw.out";
    s.TRUEMINZ = -20;
    s.TRUEMAXZ = 10;
    const QImage pic = makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    for (int x = 0; x < 200; x += 7) {
        EXPECT_NE(pic.pixel(x, 0), qRgb(255, 255, 255)) << x;
        EXPECT_NE(pic.pixel(x, 66), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(pic.pixel(x, 69), qRgb(255, 255, 255)) << x;
    }
}

// Residuals: observed target minus map value, the same after a second run; points outside the
// grid, on a no-data cell or without target get grid 1's no-data value and are not counted.
TEST_F(RegMap, ResidualsAtThePoints) {
    load(s);
    makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    struct P {
        float x, y, z;
        bool counted;
    } const pts[] = {
        {115, 225, 4, true},      // cell (2,1)
        {125, 215, 5, false},     // cell (3,2): no data in the map
        {135, 205, -999, false},  // missing target
        {95, 215, 7, false},      // west of the grid
        {105, 205, 8.5f, true},   // cell (1,3)
    };
    std::string xyz;
    for (int i = 0; i < 5; ++i) {
        s.VARDATA(1, i + 1) = pts[i].x;
        s.VARDATA(2, i + 1) = pts[i].y;
        s.VARDATA(3, i + 1) = pts[i].z;
        xyz += rtl::fmtF32(pts[i].x) + " " + rtl::fmtF32(pts[i].y) + " " + rtl::fmtF32(pts[i].z) + "\r\n";
    }
    writeBytes("XYZ.txt", xyz);
    s.NRDATA = 5;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        LOOKUPFIT(s, s, s, REGRESSIONMAPFILENAME, s.NRDATA, s.CORRNRDATA);
        EXPECT_EQ(s.CORRNRDATA, 2);
        EXPECT_EQ(s.VARDATA(3, 1), 4.0f - s.REGR.at(2, 1));
        EXPECT_EQ(s.VARDATA(3, 5), 8.5f - s.REGR.at(1, 3));
        for (int i : {2, 3, 4}) EXPECT_EQ(s.VARDATA(3, i), -9999.0f) << i;
        EXPECT_EQ(s.VARDATA(1, 1), 115.0f);
    }
}

// A map cell beyond the float range is written but does not read back: the residuals fail on it,
// naming the map file, its row and its column, once a point lies in its row or below, and leave
// the points as they were; points above it get their residuals.
TEST_F(RegMap, ResidualsStopAtACellBeyondTheFloatRange) {
    load(s);
    std::string report = readBytes("g02-g05-unw.out");
    report.replace(report.find("2.500000000E-001"), 16, "5.000000000E+037");  // grid 2's coefficient
    writeBytes("g02-g05-unw.out", report);
    makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    ASSERT_TRUE(std::isinf(s.REGR.at(4, 2)));  // 5e37 * 7.5: the first cell beyond the range
    writeBytes("XYZ.txt", "115 225 4\r\n105 205 8.5\r\n");  // cells (2,1) and (1,3)
    const float xy[2][2] = {{115, 225}, {105, 205}};
    for (int32_t i = 1; i <= 2; ++i) {
        s.VARDATA(1, i) = xy[i - 1][0];
        s.VARDATA(2, i) = xy[i - 1][1];
        s.VARDATA(3, i) = 1;
    }
    s.NRDATA = 1;
    LOOKUPFIT(s, s, s, REGRESSIONMAPFILENAME, s.NRDATA, s.CORRNRDATA);
    EXPECT_EQ(s.CORRNRDATA, 1);
    EXPECT_EQ(s.VARDATA(3, 1), 4.0f - s.REGR.at(2, 1));

    s.NRDATA = 2;
    s.CORRNRDATA = 7;
    try {
        LOOKUPFIT(s, s, s, REGRESSIONMAPFILENAME, s.NRDATA, s.CORRNRDATA);
        ADD_FAILURE() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid input: RegressionMap.asc, row 2, column 4");
    }
    EXPECT_EQ(s.CORRNRDATA, 7);
    EXPECT_EQ(s.VARDATA(3, 1), 4.0f - s.REGR.at(2, 1));
    EXPECT_EQ(s.VARDATA(3, 2), 1.0f);
}

// The lag defaults of step 3c.
// Grid cells read as rtl::parseReal reads each text, over plain decimals and the other forms,
// with rows longer than the reader's chunk so tokens straddle its ends.
TEST_F(RegMap, GridCellsReadAsParsed) {
    std::vector<std::string> tokens = {"-9999", "0", "-0", "+3", ".5", "5.", "12.34", "-0.001", "1e5", "2.5E-3",
                                       "123456789012345", "1234567890123456", "0.00000000000000000000001",
                                       "00000000000000000012.5", "3.402823466E+38", "1e-50", "7.0000000000000001"};
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> u(0, 9999999);
    while (tokens.size() < 300000) {
        const int v = u(gen);
        tokens.push_back(std::to_string(v / 1000) + '.' + std::to_string(v % 1000));
        tokens.push_back(std::to_string(static_cast<float>(v) / 7.0f));
    }
    const int32_t cols = 30000, rows = static_cast<int32_t>(tokens.size()) / cols;
    std::string text = "ncols 1\r\nnrows 1\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value -9999\r\n";
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) text += tokens[static_cast<size_t>(r * cols + c)] + (c % 3 ? " " : "\t ");
        text += r % 2 ? "\n" : "\r\n";
    }
    writeBytes("cells.asc", text);
    asciigrid::GridReader in("cells.asc");
    in.skipHeader();
    std::vector<float> row(static_cast<size_t>(cols));
    size_t bad = 0;
    for (int32_t r = 0; r < rows; ++r) {
        in.readRow(row.data(), cols);
        for (int32_t c = 0; c < cols; ++c) {
            const std::string& t = tokens[static_cast<size_t>(r * cols + c)];
            double want = 0;
            ASSERT_TRUE(rtl::parseReal(t, want)) << t;
            const auto f = static_cast<float>(want);
            if (std::memcmp(&f, &row[static_cast<size_t>(c)], sizeof f) != 0 && ++bad < 10) ADD_FAILURE() << t;
        }
    }
    EXPECT_EQ(bad, 0u);
}

TEST(LagDefaults, CellSizeAndSmallerSide) {
    State s;
    s.AUXGRIDDATA[1].NCOLS = 300;
    s.AUXGRIDDATA[1].NROWS = 250;
    s.AUXGRIDDATA[1].CELLSIZE = 25;
    EXPECT_EQ(lagDefaults(s).lagSize, 25.0);
    EXPECT_EQ(lagDefaults(s).lags, 200);
    s.AUXGRIDDATA[1].NROWS = 80;
    EXPECT_EQ(lagDefaults(s).lags, 80);
}

// The demo model g01-g03-g04 against R's predict(..., se.fit = TRUE): the map value and the
// squared standard error at cells (column, row).
TEST_F(RegMap, DemoAgainstR) {
    demoFixture(s);
    RegressionSettings set;
    set.logit = false;
    set.cpcrit = untmain::cpTolerance("7");
    set.xTitle = "X";
    set.yTitle = "Y";
    set.targetTitle = "Clay";
    ASSERT_TRUE(runRegressions(s, s, s, set, rec, rec).chosen);
    ASSERT_EQ(s.BEST_NAME, "g01-g03-g04-unw.out");
    makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    struct Cell {
        int col, row;
        double fit, var;
    } const cells[] = {
        {1, 1, 15.21436486, 0.4663189483},
        {100, 75, 25.32730132, 0.6923297381},
        {200, 150, 30.7457398, 0.1334632938},
        {33, 120, 42.22424817, 0.2484822297},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        EXPECT_NEAR(s.REGR.at(c.col, c.row), c.fit, 1e-5 * c.fit);
        EXPECT_NEAR(s.REGR_SD2.at(c.col, c.row), c.var, 1e-4 * c.var);
    }
    // a cell where a map of the model has no data
    EXPECT_EQ(s.REGR.at(170, 40), -9999.0f);
    EXPECT_EQ(s.REGR_SD2.at(170, 40), -9999.0f);
}

// A map step that fails leaves the previous map file, its arrays and its model as they were.
TEST_F(RegMap, FailedStepKeepsThePreviousMap) {
    load(s);
    makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
    const std::string before = apptest::readBytes(REGRESSIONMAPFILENAME);
    const auto regr = s.REGR;
    const auto sd2 = s.REGR_SD2;
    const auto coef = s.BESTCOEF;
    const auto varcov = s.VARCOV;
    struct Case {
        const char* what;
        std::function<void()> spoil;
    } const cases[] = {
        {"report cut after its coefficients",
         [] {
             std::string r = apptest::readBytes("g02-g05-unw.out");
             apptest::writeBytes("bad.out", r.substr(0, r.find("Variance-Covariance")));
         }},
        {"coefficient beyond the float range",
         [] {
             std::string r = apptest::readBytes("g02-g05-unw.out");
             r.replace(r.find("2.500000000E-001"), 16, "2.500000000E+301");
             apptest::writeBytes("bad.out", r);
         }},
        {"grid cell beyond the float range",
         [] {
             rtl::copyFile("g02-g05-unw.out", "bad.out");
             std::string g = apptest::readBytes("grid5.asc");
             g.replace(g.rfind("8.500000"), 8, "8e99");
             apptest::writeBytes("grid5.asc", g);
         }},
    };
    const std::string grid5 = apptest::readBytes("grid5.asc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::writeBytes("grid5.asc", grid5);
        c.spoil();
        s.BEST_NAME = "bad.out";
        EXPECT_THROW(makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec), rtl::RunError);
        EXPECT_EQ(apptest::readBytes(REGRESSIONMAPFILENAME), before);
        EXPECT_FALSE(rtl::fileExists(std::string(REGRESSIONMAPFILENAME) + ".tmp"));
        for (int32_t r = 1; r <= 3; ++r)
            for (int32_t col = 1; col <= 4; ++col) {
                EXPECT_EQ(s.REGR.at(col, r), regr.at(col, r));
                EXPECT_EQ(s.REGR_SD2.at(col, r), sd2.at(col, r));
            }
        EXPECT_EQ(s.BESTCOEF, coef);
        EXPECT_EQ(s.VARCOV, varcov);
    }
}

// A map that cannot be written is named as the user knows it, with the reason.
TEST_F(RegMap, FailureNamesTheMap) {
    load(s);
    std::filesystem::create_directories(std::string(REGRESSIONMAPFILENAME) + ".tmp/in");
    try {
        makeRegressionMap(s, s, s, s, "Clay", 200, 200, rec, rec);
        ADD_FAILURE() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_EQ(e.message(), "Access denied: RegressionMap.asc (RegressionMap.asc.tmp: Is a directory)");
    }
}

}  // namespace
