/*
 * Checks DRAWFIT, which reads number pairs from a text file, plots each pair as a red 2 x 2 block
 * with black axes and a grey 1:1 line on a picture from newPicture, saves it as BestFit.bmp and
 * returns the log line. One lo..hi range taken from the data scales both axes over the plot, which
 * spans x 30..w-10 and y 10..h-30. Each test gets a fresh folder from PictureTest, but the cases
 * inside one test share it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/canvas.h"
#include "core/scattergram.h"
#include "core/workflow.h"
#include "pictest.h"
#include "rtl/error.h"
#include "rtl/files.h"

using namespace untmain;
using namespace pictest;

namespace {

using ScattergramTest = PictureTest;

// DRAWFIT returns this text on success, and every successful call below is compared against it.
const char* const kLogLine = "Best fitted regression model scattergram was saved to BestFit.bmp";

// A point at (X, Y) is the red 2 x 2 block X-1..X, Y-1..Y.
void expectPoint(const QImage& img, int X, int Y) {
    // The block reaches left and up from (X, Y), so the first test checks that (X+1, Y) and (X,
    // Y+1) stay free of red.
    for (int x = X - 1; x <= X; ++x)
        for (int y = Y - 1; y <= Y; ++y) EXPECT_EQ(at(img, x, y), rgbText(kRed)) << "point " << X << "," << Y;
}

// Pairs (1,2) and (3,2): lo 1, hi 3, so on 200 x 200 the points sit at (30,90) and (190,90);
// the grey 1:1 line runs from (30,170) to (190,10), over the corner of the axes.
TEST_F(ScattergramTest, TwoPairsOnTheDefaultImage) {
    QImage img = newPicture(200, 200);
    EXPECT_EQ(DRAWFIT(img, dataFile("bestfit_2.txt")), kLogLine);

    // Reloading the saved file shows it matches the picture in memory: the same size and, through
    // the loop below, the same pixels.
    QImage saved("BestFit.bmp");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), 200);
    EXPECT_EQ(saved.height(), 200);
    for (const QImage* p : {&img, &saved}) {
        const QImage& im = *p;
        expectPoint(im, 30, 90);
        expectPoint(im, 190, 90);
        EXPECT_EQ(countColour(im, kRed), 8);
        for (const auto& w : {std::pair{31, 90}, {30, 91}, {191, 90}, {190, 91}, {188, 90}})
            EXPECT_NE(at(im, w.first, w.second), rgbText(kRed)) << w.first << "," << w.second;

        // Samples the diagonal every 20 pixels. At t = 0 the axes' corner (30,170) reads grey, so
        // the line is drawn over the axes. At t = 160 it reaches (190,10), and one pixel further
        // out is white.
        for (int t = 0; t <= 160; t += 20) EXPECT_EQ(at(im, 30 + t, 170 - t), rgbText(kGrey)) << t;
        EXPECT_EQ(at(im, 190, 10), rgbText(kGrey));
        EXPECT_EQ(at(im, 191, 9), rgbText(kWhite));
        // The horizontal axis runs along y = 170 from x 30 to 190, and the vertical one along x =
        // 30 from y 170 up to 10. Both are white past their ends.
        EXPECT_EQ(at(im, 31, 170), rgbText(kBlack));
        EXPECT_EQ(at(im, 190, 170), rgbText(kBlack));
        EXPECT_EQ(at(im, 191, 170), rgbText(kWhite));
        EXPECT_EQ(at(im, 30, 10), rgbText(kBlack));
        EXPECT_EQ(at(im, 30, 120), rgbText(kBlack));
        EXPECT_EQ(at(im, 30, 9), rgbText(kWhite));
    }
}

// In the "quarter" case the range 0..4 covers 160 pixels, so the pair (1,3) lands at x = 30 +
// 160/4 = 70 and y = 170 - 3*160/4 = 50. With a zero range the point goes to the middle, (110,90).
TEST_F(ScattergramTest, PointsLandWhereTheRangeSaysOnAnyImageSize) {
    struct Case {
        const char* name;
        std::string text;
        int w, h;
        std::vector<std::pair<int, int>> points;
    } const cases[] = {
        // fitted = hi at the top (Y = 10), observed = lo on the vertical axis (X = 30)
        {"corners", "1 3\n3 1\n", 200, 200, {{30, 10}, {190, 170}}},
        {"quarter", "0 0\n4 4\n1 3\n", 200, 200, {{30, 170}, {190, 10}, {70, 50}}},
        {"wide", "2 2\n6 6\n", 300, 100, {{30, 70}, {290, 10}}},
        // only the first value starts the range: far above 999999 the points still span the plot
        {"large values", "2000000 2000000\r\n3000000 2500000\r\n", 200, 200, {{30, 170}, {190, 90}}},
        // zero range: the one value in the middle, on the 1:1 line
        {"zero range", "5 5\n", 200, 200, {{110, 90}}},
        {"zero range twice", "-1.5 -1.5\n-1.5 -1.5 ignored\n", 200, 200, {{110, 90}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("bestfit.txt", c.text);
        QImage img = newPicture(c.w, c.h);
        EXPECT_EQ(DRAWFIT(img, "bestfit.txt"), kLogLine);
        for (const auto& p : c.points) expectPoint(img, p.first, p.second);
        // Each expected point adds 4 red pixels, and identical pairs overlap, so "zero range
        // twice" still counts 4.
        EXPECT_EQ(countColour(img, kRed), 4 * static_cast<int>(c.points.size()));
    }
}

// The values cycle 0..99 over MAXNODATA + 5 lines. The call must still succeed, and (0,0) and
// (99,99) must land on the plot's corners.
TEST_F(ScattergramTest, ReadsNoMoreThanThePointTableHolds) {
    std::string text;
    for (int i = 0; i < MAXNODATA + 5; ++i) text += std::to_string(i % 100) + " " + std::to_string(i % 100) + "\n";
    writeBytes("bestfit.txt", text);
    QImage img = newPicture(200, 200);
    EXPECT_EQ(DRAWFIT(img, "bestfit.txt"), kLogLine);
    expectPoint(img, 30, 170);
    expectPoint(img, 190, 10);
}

TEST_F(ScattergramTest, BadPairFilesRaiseTheRunTimeErrorsAndSaveNothing) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* error;
    } const cases[] = {
        {"missing", nullptr, rtl::kFileNotFound},
        {"empty", "", rtl::kInvalidInput},
        {"one number", "1\n", rtl::kInvalidInput},
        {"word", "1 2\nthree 4\n", rtl::kInvalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text) writeBytes("pairs.txt", c.text);
        QImage img = newPicture(200, 200);
        try {
            DRAWFIT(img, c.text ? "pairs.txt" : "none.txt");
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // No case succeeds, so BestFit.bmp must stay absent after each failed read.
        EXPECT_FALSE(rtl::fileExists("BestFit.bmp"));
    }
}

}  // namespace
