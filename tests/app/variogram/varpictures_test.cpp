/*
 * Checks the variogram picture routines. The axis step and tick label functions are checked as
 * pure functions. DRAWVARIOGRAM and DRAWFITTEDVARIOGRAM draw into 400 × 400 and 160 × 140 images
 * and save them as BMP files, whose pixels are then probed. Each test builds lags in the fixture's
 * State and passes that one State in every state slot and the Recorder in both service slots. It
 * then reads back pixels, the fit defaults left in the State, the recorded statuses and messages,
 * and the lines written to QV.log.
 */
#include "core/varpictures.h"

#include <gtest/gtest.h>

#include <QImage>

#include "core/canvas.h"
#include "rtl/error.h"
#include "rtl/numtext.h"
#include "vartest.h"

namespace {

using untmain::TColor;

class VarPictures : public ::testing::Test {
protected:
    // Lags go in through vartest::setLags, so NOLAGS is 4 and MAXLAG is 4 × 100 = 400. The GUI
    // application is ensured first because drawing needs it for fonts.
    void SetUp() override {
        vartest::GuiApp::ensure();
        // Four lags of 100: empty, 10, 50 and 100 pairs (MAXN 100).
        vartest::setLags(s, {{0, 0, 0}, {150, 10, 4}, {250, 50, 8}, {350, 100, 6}}, 100);
    }
    // Colours are TColor values and go through toQColor before the comparison. So the hex
    // constants in these tests are not QRgb values; 0x800000 is the navy class.
    static bool colourAt(const QImage& img, int x, int y, TColor c) {
        return img.pixelColor(x, y) == untmain::toQColor(c);
    }
    // Rereads QV.log on each call. Lines arrive without a trailing carriage return and must match
    // whole.
    bool hasLine(const std::string& line) {
        for (const std::string& l : vartest::lines("QV.log"))
            if (l == line) return true;
        return false;
    }
    apptest::WorkDir wd;
    apptest::Recorder rec;
    untmain::State s;
};

// A zero maximum gives a zero step, while 0.45, 3 and 12 all get a step of 1. Each case streams
// its input, so a failure names it.
TEST_F(VarPictures, AxisSteps) {
    const struct {
        float m;
        int64_t step;
    } table[] = {{500, 100}, {2000, 200}, {5100, 1000}, {12, 1}, {0.45f, 1}, {3.0f, 1}, {31, 2}, {0, 0}};
    for (const auto& c : table) EXPECT_EQ(untmain::axisStep(c.m), c.step) << c.m;
}

// Values up to 100000 print as plain integers. From 1000000 on they switch to a one-decimal
// exponent form with a leading space.
TEST_F(VarPictures, TickLabels) {
    const struct {
        int64_t t;
        const char* text;
    } table[] = {{0, "0"}, {1, "1"}, {100, "100"}, {100000, "100000"}, {1000000, " 1.0E6"}, {25000000, " 2.5E7"}};
    for (const auto& c : table) EXPECT_EQ(untmain::tickLabel(c.t), c.text) << c.t;
}

// Plot defaults of 50 lags of 100 with the lag-size edit at 100 and a largest semivariance of 8.
TEST_F(VarPictures, DefaultParameters) {
    // One lag at distance 50 with 3 pairs and semivariance 8, and 5000 and 100 are passed after
    // the file name. The expected ranges are 3, √3 and 0.5 times 5100 (15300, 8833.459, 2550).
    // Each sill is the largest semivariance 8 and each nugget is 0.
    vartest::setLags(s, {{50, 3, 8}}, 100);
    QImage plot = untmain::newPicture(400, 400), legend = untmain::newPicture(160, 140);
    untmain::DRAWVARIOGRAM(s, s, s, plot, legend, "none.txt", 5000.0f, 100.0, false, rec, rec);
    EXPECT_EQ(s.EXP_R, 15300.0f);
    EXPECT_EQ(s.GAU_R, 8833.459f);
    EXPECT_EQ(s.SPH_R, 2550.0f);
    for (float v : {s.EXP_A, s.GAU_A, s.SPH_A}) EXPECT_EQ(v, 8.0f);
    for (float v : {s.EXP_YMIN, s.GAU_YMIN, s.SPH_YMIN}) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(rec.messages.empty());
}

// MAXX = 500, MAXY = 12: x = 30 + rnd(360 d / 500), y = 12 + rnd((12 - g) 358 / 12).
TEST_F(VarPictures, ExperimentalPictureAndLegend) {
    QImage plot = untmain::newPicture(400, 400), legend = untmain::newPicture(160, 140);
    untmain::DRAWVARIOGRAM(s, s, s, plot, legend, "none.txt", 400.0f, 100.0, false, rec, rec);

    // The checks read the files written to the working directory rather than the in-memory images,
    // so they test what was saved.
    const QImage saved("ExpSV.bmp"), savedLegend("legend-ExpSV.bmp");
    ASSERT_EQ(saved.size(), QSize(400, 400));
    ASSERT_EQ(savedLegend.size(), QSize(160, 140));
    EXPECT_TRUE(colourAt(saved, 30, 200, untmain::clBlack));   // distance axis
    EXPECT_TRUE(colourAt(saved, 300, 370, untmain::clBlack));  // semivariance axis
    EXPECT_TRUE(colourAt(saved, 30, 370, untmain::clRed));     // the empty lag at the origin
    // Lag 2 (150, 4) traces as x = 30 + rnd(360·150/500) = 138 and y = 12 + rnd(8·358/12) = 12 +
    // rnd(238.7) = 251. Lag 4 (350, 6) gives (282, 191) the same way.
    EXPECT_TRUE(colourAt(saved, 138, 251, untmain::clRed));    // 10 pairs <= 20
    EXPECT_TRUE(colourAt(saved, 210, 131, 0x00FF00));          // 50 pairs: lime
    EXPECT_TRUE(colourAt(saved, 282, 191, 0x800000));          // 100 pairs: navy
    // Four pixels above the lag-2 centre (138, 251), on the marker's outline rather than its fill.
    EXPECT_TRUE(colourAt(saved, 138, 247, untmain::clBlack));  // top of the circle's outline
    EXPECT_TRUE(colourAt(saved, 200, 100, untmain::clWhite));

    // One legend swatch per pair class, at x 5 and y 30, 50, 70, 90 and 110, in the same colour
    // order as the markers.
    const TColor legendColours[5] = {untmain::clRed, 0x00FFFF, 0x00FF00, 0x008000, 0x800000};
    for (int K = 1; K <= 5; ++K) EXPECT_TRUE(colourAt(savedLegend, 5, 20 * K + 10, legendColours[K - 1])) << K;

    EXPECT_TRUE(hasLine("Picture of experimental semivariogram was saved to ExpSV.bmp"));
    EXPECT_TRUE(hasLine("Picture of legend to experimental semivariogram was saved to legend-ExpSV.bmp"));
    // ASSERT first so that front() and back() are never read on an empty list.
    ASSERT_FALSE(rec.statuses.empty());
    EXPECT_EQ(rec.statuses.front(), "Drawing experimental variogram");
    EXPECT_EQ(rec.statuses.back(), "Idle");
}

TEST_F(VarPictures, PointCloud) {
    // Two records in the program's own float format with CRLF endings. CORRNRDATA is set to the
    // two records, and the final true asks for the point cloud.
    apptest::writeBytes("cloud.txt", rtl::fmtF32(250.0f) + " " + rtl::fmtF32(3.0f) + "\r\n" + rtl::fmtF32(0.0f) + " " +
                                         rtl::fmtF32(0.0f) + "\r\n");
    s.CORRNRDATA = 2;
    QImage plot = untmain::newPicture(400, 400), legend = untmain::newPicture(160, 140);
    untmain::DRAWVARIOGRAM(s, s, s, plot, legend, "cloud.txt", 400.0f, 100.0, true, rec, rec);
    // The x is 30 + rnd(360·250/500) = 210. The expected 268 for rnd(268.5) shows that halves
    // round to even.
    EXPECT_TRUE(colourAt(plot, 210, 280, untmain::clGray));  // y = 12 + rnd(268.5) = 280
    EXPECT_NE(std::find(rec.statuses.begin(), rec.statuses.end(), "plotting experimental semivariances"),
              rec.statuses.end());

    // A fresh picture for the run whose cloud file is missing. That run must throw rtl::RunError
    // rather than report a message.
    QImage again = untmain::newPicture(400, 400);
    EXPECT_THROW(untmain::DRAWVARIOGRAM(s, s, s, again, legend, "missing.txt", 400.0f, 100.0, true, rec, rec),
                 rtl::RunError);
}

// No range on either axis: a message, the picture drawn on a unit range, no NaN anywhere.
TEST_F(VarPictures, EmptySemivariogram) {
    // Two empty lags of width 0 give MAXLAG 0, and 0 is passed for both following arguments, so
    // neither axis has a range.
    vartest::setLags(s, {{0, 0, 0}, {0, 0, 0}}, 0);
    QImage plot = untmain::newPicture(400, 400), legend = untmain::newPicture(160, 140);
    untmain::DRAWVARIOGRAM(s, s, s, plot, legend, "none.txt", 0.0f, 0.0, false, rec, rec);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].find("drawn from 0 to 1"), std::string::npos);
    EXPECT_TRUE(colourAt(QImage("ExpSV.bmp"), 30, 370, untmain::clRed));  // both lags at the origin
    // Unlike DefaultParameters, no default range or sill is set when the semivariogram is empty.
    EXPECT_EQ(s.EXP_R, 0.0f);
    EXPECT_EQ(s.EXP_A, 0.0f);

    s.BATCHMODE = true;  // logged only
    untmain::DRAWVARIOGRAM(s, s, s, plot, legend, "none.txt", 0.0f, 0.0, false, rec, rec);
    EXPECT_EQ(rec.messages.size(), 1u);
}

TEST_F(VarPictures, FittedCurve) {
    // SESSIESTR supplies the file name suffix, so the picture is saved as FittedSV3.bmp.
    s.SESSIESTR = "3";
    s.FIT_YMIN = 2;  // flat model: y = 12 + rnd(10 x 358 / 12) = 310
    s.FIT_A = 0;
    s.FIT_K = 0.01f;
    QImage plot = untmain::newPicture(400, 400);
    untmain::DRAWFITTEDVARIOGRAM(s, s, plot, 400.0f, 100.0, false, rec, rec);
    const QImage saved("FittedSV3.bmp");
    ASSERT_EQ(saved.size(), QSize(400, 400));
    EXPECT_TRUE(colourAt(saved, 200, 310, untmain::clBlack));
    EXPECT_TRUE(colourAt(saved, 200, 300, untmain::clWhite));
    EXPECT_TRUE(colourAt(saved, 320, 310, untmain::clWhite));  // the curve ends at MAXLAG (x 318)
    // Experimental lag 3 (250, 8) is drawn on the fitted picture too, at the same pixel as in
    // ExperimentalPictureAndLegend.
    EXPECT_TRUE(colourAt(saved, 210, 131, 0x00FF00));
    EXPECT_TRUE(hasLine("Picture of fitted semivariogram (3) was saved to FittedSV.bmp"));

    // Exponential 8 (1 - exp(-h / 100)) passes h = 200 at 6.917: pixel (174, 164).
    s.FIT_YMIN = 0;
    // FIT_K 0.01 plays the 1/100 of the formula, so 8(1 − e^−2) = 6.917. Then x = 30 + 360·200/500
    // = 174 and y = 12 + rnd(5.083·358/12) = 12 + rnd(151.6) = 164.
    s.FIT_A = 8;
    s.FIT_K = 0.01f;
    QImage curve = untmain::newPicture(400, 400);
    untmain::DRAWFITTEDVARIOGRAM(s, s, curve, 400.0f, 100.0, false, rec, rec);
    // Any of the 3 × 3 pixels around the point is accepted, so a one-pixel shift of the drawn line
    // does not fail the test.
    bool near = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) near = near || colourAt(curve, 174 + dx, 164 + dy, untmain::clBlack);
    EXPECT_TRUE(near);
}

}  // namespace
