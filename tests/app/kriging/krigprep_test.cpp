// Kriging preparation: the model read from step 5, the residual data files and "bk3d.par".
#include "core/krigprep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "../testutil.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/random.h"
#include "rtl/textio.h"

namespace {

using untmain::State;

std::string b(size_t n) { return std::string(n, ' '); }

void setGrid(State& s, int32_t ncols, int32_t nrows, float xll, float yll, float cell, float nodata = -9999) {
    s.NOAUX = 1;
    auto& g = s.AUXGRIDDATA[1];
    g.FILENAME = "grid1.asc";
    g.NCOLS = ncols;
    g.NROWS = nrows;
    g.XLL = xll;
    g.YLL = yll;
    g.CELLSIZE = cell;
    g.NO_DATA = nodata;
}

void addPoint(State& s, float x, float y, float r) {
    ++s.NRDATA;
    s.VARDATA(1, s.NRDATA) = x;
    s.VARDATA(2, s.NRDATA) = y;
    s.VARDATA(3, s.NRDATA) = r;
}

// The lines that every window-written parameter file shares.
std::vector<std::string> fixedLines() {
    return {
        b(18) + "Parameters for BK3D",
        b(18) + "*******************",
        "",
        "START OF PARAMETERS:",
        "residuals_GeoEAS.txt" + b(11) + "  -file with data",
        "0  1  2  0  3  0                 -   columns for DH,X,Y,Z,var,sec var",
        "-1.0e21   1.0e21                 -   trimming limits",
        "0                                -option: 0=grid, 1=cross, 2=jackknife",
        "xvk.dat                          -file with jackknife data",
        " 1   2   0    3    0             -   columns for X,Y,Z,vr and sec var",
        " 1" + b(31) + "-debugging level: 0,1,2,3",
        "bk3d-debug.txt                   -file for debugging output",
        "bk3d.out                         -file for kriged output",
    };
}

std::vector<std::string> expectedPar(const std::string& l14, const std::string& l15, const std::string& radius,
                                     const std::string& nugget, const std::string& it, const std::string& cc,
                                     const std::string& range) {
    std::vector<std::string> v = fixedLines();
    v.push_back(l14);
    v.push_back(l15);
    v.push_back("   1      0.000   1.00" + b(11) + "-nz,zmn,zsiz");
    v.push_back(" 10  10   1" + b(22) + "-x,y and z block discretization");
    v.push_back(" 4  8" + b(28) + "-min, max data for kriging");
    v.push_back("0                                -max per octant (0-> not used)");
    v.push_back(radius + " " + radius + " " + radius + b(10) + "-maximum search radii");
    v.push_back(" 0.0   0.0   0.0                 -angles for search ellipsoid");
    v.push_back("1     0.000                      -0=SK,1=OK,2=non-st SK,3=exdrift");
    v.push_back("0 0 0 0 0 0 0 0 0                -drift: x,y,z,xx,yy,zz,xy,xz,zy");
    v.push_back("0                                -0, variable; 1, estimate trend");
    v.push_back("extdrift.dat                     -gridded file with drift/mean");
    v.push_back("4                                -  column number in gridded file");
    v.push_back("1 " + nugget + b(23) + "-nst, nugget effect");
    v.push_back(it + " " + cc + " 0.0 0.0 0.0     -it,cc,ang1,ang2,ang3");
    v.push_back(range + " " + range + " " + range + "    -a_hmax, a_hmin, a_vert");
    return v;
}

std::string joinCrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

class Prep : public ::testing::Test {
protected:
    apptest::WorkDir wd;
    State s;
};

// Grid 200 x 150 cells of 25 at (1000, 2000), exponential R = 100, 100 points: the density part
// 30 sqrt(8 x 30000 x 625 / 100) = 36742.35 wins over 6R = 600; the range field holds 3R.
TEST_F(Prep, ParameterFileOfTheExampleGrid) {
    setGrid(s, 200, 150, 1000, 2000, 25);
    s.CORRNRDATA = 100;
    ASSERT_TRUE(untmain::readModel(s, s, 0, {"0.5", "1.5", "100"}));
    untmain::CREATEBK3DFILE(s, s, s, s, untmain::GEOEAS);
    const auto want = expectedPar(" 200   1012.500  25.00" + b(11) + "-nx,xmn,xsiz",
                                  " 150   2012.500  25.00" + b(11) + "-ny,ymn,ysiz", "36742.35", "  0.5000", "2",
                                  "    1.50000000", "  300.000");
    ASSERT_EQ(want.size(), 29u);
    EXPECT_EQ(apptest::readBytes("bk3d.par"), joinCrLf(want));
}

// A cell of 0.001 keeps its value (not "0.00"); so do the origin and a radius that two decimals
// would spoil. Values that their fields hold exactly keep the fields' form.
TEST_F(Prep, ParameterFileOfASmallCell) {
    setGrid(s, 30, 20, 4, 50, 0.001f);
    s.CORRNRDATA = 10;
    ASSERT_TRUE(untmain::readModel(s, s, 0, {"0.0001", "0.00025", "0.002"}));
    const auto want = expectedPar("  30     4.0005  0.001" + b(11) + "-nx,xmn,xsiz",
                                  "  20    50.0005  0.001" + b(11) + "-ny,ymn,ysiz", "0.6572671", "  0.0001", "2",
                                  "    0.00025000", "    0.006");
    EXPECT_EQ(untmain::bk3dParLines(s, s, s, s, untmain::GEOEAS), want);
}

// A grid of 600 x 480 cells of 1/120 degree at (4.5, 50), 100 points, exponential R = 0.05 degree.
// Texts worked out independently (Python: 32-bit rounding, shortest round-trip text): the origin
// and the cell keep all their digits, the radius 30 sqrt(8 x 288000 x cell^2 / 100) = 37.947334
// wins over 6R = 0.3, and a = 3R reads back from "0.150".
TEST_F(Prep, ParameterFileOfADegreeCell) {
    setGrid(s, 600, 480, 4.5f, 50.0f, 1.0f / 120.0f);
    s.CORRNRDATA = 100;
    ASSERT_TRUE(untmain::readModel(s, s, 0, {"0.01", "0.2", "0.05"}));
    untmain::CREATEBK3DFILE(s, s, s, s, untmain::GEOEAS);
    const auto want = expectedPar(" 600  4.5041666 0.008333334" + b(11) + "-nx,xmn,xsiz",
                                  " 480  50.004166 0.008333334" + b(11) + "-ny,ymn,ysiz", "37.947334", "  0.0100",
                                  "2", "    0.20000000", "    0.150");
    EXPECT_EQ(apptest::readBytes("bk3d.par"), joinCrLf(want));
}

// Every number field reads back to the value it stands for, whatever the grid.
TEST_F(Prep, NumberFieldsReadBackToTheirValues) {
    struct Case {
        float xll, yll, cell, r;
        int item;
    };
    for (const Case c : {Case{-180.0f, -60.0f, 1.0f / 120.0f, 0.0123456f, 0},
                         Case{123456.7f, 456789.1f, 12.345f, 987.654f, 1},
                         Case{0.1f, 0.2f, 0.0001f, 0.00001f, 2}}) {
        State t;
        setGrid(t, 37, 23, c.xll, c.yll, c.cell);
        t.CORRNRDATA = 5;
        ASSERT_TRUE(untmain::readModel(t, t, c.item, {"0.0123", "1.23456789", rtl::fmtF32(c.r)}));
        const auto lines = untmain::bk3dParLines(t, t, t, t, untmain::GEOEAS);
        auto field = [&](int line, int k) {
            rtl::writeAllLines("one.txt", {lines[static_cast<size_t>(line - 1)]});
            rtl::TextReader in("one.txt");
            double v = 0;
            for (int i = 0; i < k; ++i) v = in.readReal();
            return static_cast<float>(v);
        };
        SCOPED_TRACE(c.cell);
        const float half = 0.5f * c.cell;
        EXPECT_EQ(field(14, 2), c.xll + half);
        EXPECT_EQ(field(14, 3), c.cell);
        EXPECT_EQ(field(15, 2), c.yll + half);
        EXPECT_EQ(field(15, 3), c.cell);
        EXPECT_EQ(field(27, 2), t.NUGGET);
        EXPECT_EQ(field(28, 2), t.CC1);
        EXPECT_EQ(field(29, 1), untmain::engineRange(t.IT1, t.AA1));
        EXPECT_GT(field(20, 1), 0.0f);
        EXPECT_NEAR(field(20, 1), untmain::searchRadius(t, t, t, t), 1e-6 * untmain::searchRadius(t, t, t, t));
    }
}

// exp(-h/R) is exp(-3h/a) with a = 3R; exp(-(h/R)^2) is exp(-3(h/a)^2) with a = sqrt(3) R.
TEST(KrigPrepModel, EngineRangeKrigesTheFittedModel) {
    for (float r : {1.0f, 100.0f, 0.037f}) {
        const double h = 0.7 * r;
        const double ae = untmain::engineRange(2, r), ag = untmain::engineRange(3, r);
        EXPECT_NEAR(std::exp(-3 * h / ae), std::exp(-h / r), 1e-6);
        EXPECT_NEAR(std::exp(-3 * (h / ag) * (h / ag)), std::exp(-(h / r) * (h / r)), 1e-6);
        EXPECT_EQ(untmain::engineRange(1, r), r);
    }
}

// Model part of the radius per type: 6R, sqrt(12) R, 2R (a sparse grid makes the density small).
TEST(KrigPrepModel, SearchRadiusByType) {
    State s;
    setGrid(s, 2, 2, 0, 0, 1);
    s.CORRNRDATA = 1;  // by density: 30 sqrt(32) = 169.7
    struct Case {
        int item;
        float r, want;
    };
    for (const Case c : {Case{0, 100, 600}, Case{1, 100, 346.41016f}, Case{2, 100, 200}, Case{0, 10, 169.70563f}}) {
        ASSERT_TRUE(untmain::readModel(s, s, c.item, {"0", "1", rtl::fmtF32(c.r)}));
        EXPECT_FLOAT_EQ(untmain::searchRadius(s, s, s, s), c.want) << c.item;
    }
}

// Texts that are no numbers refuse the model; the values that did convert stay stored.
TEST(KrigPrepModel, ReadModel) {
    struct Case {
        int item;
        std::array<std::string, 3> texts;
        bool ok;
        int32_t it;
    };
    const std::vector<Case> table = {
        {0, {" 1.00000000E-01", "2", " 3.5E+01"}, true, 2},
        {1, {"0", "1.5", "7"}, true, 3},
        {2, {"0.25", "1", "40"}, true, 1},
        {2, {"insert value", "insert value", "insert value"}, false, 1},
        {0, {"edtYMIN", "edtA", "edtR"}, false, 2},
        {1, {"1", "2", "1e39"}, false, 3},  // too large for 32 bits
        {1, {"1", "2,5", "3"}, false, 3},
        {3, {"1", "2", "3"}, false, 0},     // no model chosen
        {-1, {"1", "2", "3"}, false, 0},
    };
    for (const Case& c : table) {
        State s;
        EXPECT_EQ(untmain::readModel(s, s, c.item, c.texts), c.ok) << c.texts[0];
        EXPECT_EQ(s.IT1, c.it);
    }
    State s;
    ASSERT_TRUE(untmain::readModel(s, s, 1, {"0.5", "2", "30"}));
    EXPECT_EQ(s.GAU_YMIN, 0.5f);
    EXPECT_EQ(s.GAU_A, 2.0f);
    EXPECT_EQ(s.GAU_R, 30.0f);
    EXPECT_EQ(s.EXP_R, 0.0f);
    EXPECT_EQ(s.NUGGET, 0.5f);
    EXPECT_EQ(s.CC1, 2.0f);
    EXPECT_EQ(s.AA1, 30.0f);
    EXPECT_FALSE(untmain::readModel(s, s, 2, {"1", "x", "3"}));
    EXPECT_EQ(s.SPH_YMIN, 1.0f);
    EXPECT_EQ(s.SPH_R, 3.0f);
}

TEST_F(Prep, RefusalsBeforeAnythingIsWritten) {
    setGrid(s, 10, 10, 0, 0, 5);
    EXPECT_NE(untmain::prepRefusal(s, s), "");  // no points
    addPoint(s, 1, 1, -9999);
    s.CORRNRDATA = 0;
    EXPECT_NE(untmain::prepRefusal(s, s), "");  // only a no-data residual
    addPoint(s, 2, 2, 0.5f);
    s.CORRNRDATA = 1;
    EXPECT_EQ(untmain::prepRefusal(s, s), "");
    s.AUXGRIDDATA[1].CELLSIZE = 0;
    EXPECT_NE(untmain::prepRefusal(s, s), "");  // no area
    s.AUXGRIDDATA[1].CELLSIZE = 5;
    s.AUXGRIDDATA[1].NCOLS = 0;
    EXPECT_NE(untmain::prepRefusal(s, s), "");

    State many;
    setGrid(many, 10, 10, 0, 0, 5);
    for (int i = 0; i < 8190; ++i) addPoint(many, 1, 1, 0.1f);
    many.CORRNRDATA = many.NRDATA;
    EXPECT_EQ(untmain::prepRefusal(many, many), "");
    addPoint(many, 1, 1, 0.1f);
    many.CORRNRDATA = many.NRDATA;
    EXPECT_NE(untmain::prepRefusal(many, many), "");
    EXPECT_FALSE(rtl::fileExists(untmain::GEOEAS));
}

// Three draws per written point, in point order: x, y, then the residual; no draw for a point
// whose residual is the no-data value. Checked against a generator of the same kind.
TEST_F(Prep, JitterDrawsAndBounds) {
    setGrid(s, 10, 10, 0, 0, 20);
    addPoint(s, 100.5f, 200.25f, -1.5f);
    addPoint(s, 50, 60, -9999);
    addPoint(s, 3, 4, -0.25f);
    addPoint(s, 7, 8, -4.0f);
    s.CORRNRDATA = 3;
    rtl::randSeed(0);
    std::mt19937 ref(0);
    ASSERT_EQ(untmain::writeGeoEas(s, s, s), 3);
    EXPECT_EQ(s.MAXRES, -0.25f);  // all negative: the largest of them
    EXPECT_EQ(s.MINRES, -4.0f);
    const float jitter = (-0.25f - -4.0f) / 100000.0f;

    const auto lines = rtl::readAllLines(untmain::GEOEAS);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"Residuals from fitted regression surface", "3", "X", "Y", "Residual"}));
    const auto twin = rtl::readAllLines(untmain::GEOEAS2);
    EXPECT_EQ(twin, std::vector<std::string>(lines.begin() + 5, lines.end()));

    const float src[3][3] = {{100.5f, 200.25f, -1.5f}, {3, 4, -0.25f}, {7, 8, -4.0f}};
    for (int p = 0; p < 3; ++p) {
        const double u1 = ref() / 4294967296.0, u2 = ref() / 4294967296.0, u3 = ref() / 4294967296.0;
        const float x = static_cast<float>(src[p][0] + 20.0 * (u1 - 0.5) / 1000.0);
        const float y = static_cast<float>(src[p][1] + 20.0 * (u2 - 0.5) / 1000.0);
        const float r = static_cast<float>(src[p][2] + static_cast<double>(jitter) * (u3 - 0.5));
        EXPECT_EQ(lines[static_cast<size_t>(5 + p)],
                  rtl::fmtFixed32(x, 14, 8) + " " + rtl::fmtFixed32(y, 14, 8) + " " + rtl::fmtFixed32(r, 14, 8));
        EXPECT_LT(std::fabs(x - src[p][0]), 20.0f / 2000.0f);
        EXPECT_LT(std::fabs(y - src[p][1]), 20.0f / 2000.0f);
        EXPECT_LE(std::fabs(r - src[p][2]), 3.75f / 200000.0f);
    }
    EXPECT_EQ(s.VARDATA(1, 1), 100.5f);  // the point table keeps its values
    EXPECT_EQ(s.VARDATA(3, 4), -4.0f);
}

// Pressing twice writes the same files; new residuals are jittered afresh.
TEST_F(Prep, SecondPressWritesTheSameFiles) {
    setGrid(s, 10, 10, 0, 0, 20);
    for (int i = 1; i <= 30; ++i) addPoint(s, 10.0f * i, 5.0f * i, std::sin(0.3f * i));
    s.CORRNRDATA = 30;
    untmain::writeGeoEas(s, s, s);
    const std::string first = apptest::readBytes(untmain::GEOEAS);
    const std::string firstTwin = apptest::readBytes(untmain::GEOEAS2);
    untmain::writeGeoEas(s, s, s);
    EXPECT_EQ(apptest::readBytes(untmain::GEOEAS), first);
    EXPECT_EQ(apptest::readBytes(untmain::GEOEAS2), firstTwin);

    s.VARDATA(3, 7) = 2.0f;  // a new regression map
    untmain::writeGeoEas(s, s, s);
    const auto a = rtl::readAllLines(untmain::GEOEAS);
    apptest::writeBytes("first.txt", first);
    const auto f = rtl::readAllLines("first.txt");
    ASSERT_EQ(a.size(), f.size());
    EXPECT_NE(a[5], f[5]);  // fresh draws for every point
}

}  // namespace
