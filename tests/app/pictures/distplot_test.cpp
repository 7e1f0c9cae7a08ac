/*
 * Checks DRAWIMAGE, which reads a text file of x y z lines, returns the number of lines read and
 * draws the z values into a picture. The picture has black axes, red steps rising through the
 * values in order and a blue normal curve from their mean and spread. It also checks QUICKSORT,
 * which sorts a LIST in place between two positions counted from 1. The picture tests locate
 * colours by single pixels and by the bounding boxes from boxOf; the sort tests compare against
 * std::sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/canvas.h"
#include "core/distplot.h"
#include "pictest.h"
#include "rtl/error.h"

using namespace untmain;
using namespace pictest;

namespace {

using DistPlotTest = PictureTest;

// Starts inverted, with min huge and max -1, so each matching pixel widens it; with count 0 the
// box stays inverted and its bounds mean nothing.
struct Box {
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1, count = 0;
};

Box boxOf(const QImage& img, const QColor& c) {
    Box b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) {
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
                ++b.count;
            }
    return b;
}

// z = 3, 1, 2, 4 on 150 x 150: x = 30, 67, 103, 140 (110 * k / 3 rounded); the red steps reach
// y = 92, 65, 38, 10 (82.5 and 27.5 round to even). The blue curve, from the normal density
// (mean 2.5, sd sqrt(1.25)) summed as rectangles, passes y = 104, 69, 33, 17.
TEST_F(DistPlotTest, FourValuesGiveFourRedStepsAndTheNormalCurve) {
    struct Case {
        const char* file;
        int32_t count;
    } const cases[] = {{"xyz_4.txt", 4}, {"xyz_4_missing.txt", 5}};  // -999 counts, is not drawn
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QImage img = newPicture(150, 150);
        EXPECT_EQ(DRAWIMAGE(img, dataFile(c.file)), c.count);

        // The first step is a red stroke at x 30 reaching up to y 92. (103,37), (141,10) and
        // (140,9) lie just above a step's top or just past the last step's end.
        for (const auto& p : {std::pair{30, 92}, {30, 103}, {67, 65}, {103, 38}, {140, 10}})
            EXPECT_EQ(at(img, p.first, p.second), rgbText(kRed)) << p.first << "," << p.second;
        for (const auto& p : {std::pair{103, 37}, {141, 10}, {140, 9}})
            EXPECT_EQ(at(img, p.first, p.second), rgbText(kWhite)) << p.first << "," << p.second;
        EXPECT_EQ(at(img, 30, 91), rgbText(kBlack));  // the axis above the first step
        const Box red = boxOf(img, kRed);
        EXPECT_EQ(red.minX, 30);
        EXPECT_EQ(red.maxX, 140);
        EXPECT_EQ(red.minY, 10);

        for (const auto& p : {std::pair{30, 120}, {30, 104}, {67, 69}, {103, 33}, {140, 17}})
            EXPECT_EQ(at(img, p.first, p.second), rgbText(kBlue)) << p.first << "," << p.second;
        const Box blue = boxOf(img, kBlue);
        EXPECT_EQ(blue.minX, 30);
        EXPECT_EQ(blue.maxX, 140);
        EXPECT_EQ(blue.minY, 17);
        EXPECT_EQ(blue.maxY, 120);

        // Axes: (30,10) down to (30,120), on to (140,120).
        EXPECT_EQ(at(img, 30, 10), rgbText(kBlack));
        EXPECT_EQ(at(img, 30, 60), rgbText(kBlack));
        EXPECT_EQ(at(img, 80, 120), rgbText(kBlack));
        EXPECT_EQ(at(img, 140, 120), rgbText(kBlack));
        // White at (141,120) and (30,121) shows that the axes end exactly at x 140 and y 120.
        EXPECT_EQ(at(img, 141, 120), rgbText(kWhite));
        EXPECT_EQ(at(img, 30, 121), rgbText(kWhite));
    }
}

// Spread 0 or no values at all: no failure, the count is set, the one value stands mid-axis.
TEST_F(DistPlotTest, NoSpreadStillDrawsAndCounts) {
    struct Case {
        const char* name;
        std::string text;
        int32_t count;
        bool redUpMidAxis;
    } const cases[] = {
        {"three equal", "0 0 5\r\n1 1 5\r\n2 2 5\r\n", 3, true},
        {"one line", "1 2 7", 1, true},
        {"equal and missing", "0 0 -2.5\n1 1 -999\n2 2 -2.5\n", 3, true},
        {"all missing", "1 1 -999\n2 2 -999\n", 2, false},
    };
    // With spread 0 no blue is drawn, yet the axes are. The single value stands at x 85, half way
    // between the axis ends 30 and 140, and reaches the top at y 10. Lines of -999 count but are
    // not plotted, so the all-missing case draws no red.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("pts.txt", c.text);
        QImage img = newPicture(150, 150);
        EXPECT_EQ(DRAWIMAGE(img, "pts.txt"), c.count);
        EXPECT_EQ(countColour(img, kBlue), 0);
        EXPECT_EQ(at(img, 30, 60), rgbText(kBlack));
        EXPECT_EQ(at(img, 80, 120), rgbText(kBlack));
        if (c.redUpMidAxis) {
            EXPECT_EQ(at(img, 85, 10), rgbText(kRed));
            EXPECT_EQ(boxOf(img, kRed).maxX, 85);
        } else {
            EXPECT_EQ(countColour(img, kRed), 0);
        }
    }
}

TEST_F(DistPlotTest, ReadsNoMoreThanThePointTableHolds) {
    std::string text;
    // The lines hold z from MAXNODATA+9 down to 7. Only MAXNODATA lines are read, and the largest
    // value read still gives the red step at the top right, (140,10).
    for (int i = 1; i <= MAXNODATA + 3; ++i) text += "1 2 " + std::to_string(MAXNODATA + 10 - i) + "\r\n";
    writeBytes("big.txt", text);
    QImage img = newPicture(150, 150);
    EXPECT_EQ(DRAWIMAGE(img, "big.txt"), MAXNODATA);
    EXPECT_EQ(at(img, 140, 10), rgbText(kRed));
}

TEST_F(DistPlotTest, BadFilesRaiseTheRunTimeErrors) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* error;
    } const cases[] = {
        {"missing", nullptr, rtl::kFileNotFound},
        {"empty", "", rtl::kInvalidInput},
        {"word", "1 2 3\n4 5 six\n", rtl::kInvalidInput},
        {"two numbers", "1 2\n", rtl::kInvalidInput},
    };
    // A null text writes no file and reads none.txt, which must raise the file-not-found error. An
    // empty file, a word where a number belongs and a line of only two numbers must raise the
    // invalid-input error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text) writeBytes("bad.txt", c.text);
        QImage img = newPicture(150, 150);
        try {
            DRAWIMAGE(img, c.text ? "bad.txt" : "none.txt");
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// The seed is fixed, so the random and duplicate cases are the same on every run; random full
// sorts MAXNODATA values.
TEST(QuickSort, SortsAscendingInPlace) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
    std::uniform_int_distribution<int> few(0, 3);
    std::vector<float> random(MAXNODATA), dups(5000), saw(999);
    for (auto& v : random) v = u(gen);
    for (auto& v : dups) v = static_cast<float>(few(gen));
    for (size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<float>(i % 17);
    std::vector<float> sorted(300), reversed(300), equal(257, 4.5f), organ(301);
    for (int i = 0; i < 300; ++i) {
        sorted[i] = static_cast<float>(i);
        reversed[i] = static_cast<float>(300 - i);
    }
    for (int i = 0; i < 301; ++i) organ[i] = static_cast<float>(i < 150 ? i : 300 - i);

    struct Case {
        const char* name;
        std::vector<float> values;
    } const cases[] = {
        {"one", {3.0f}},    {"two", {2.0f, -1.0f}}, {"sorted", sorted}, {"reversed", reversed},
        {"equal", equal},   {"duplicates", dups},   {"sawtooth", saw},  {"organ pipe", organ},
        {"random full", random},
    };
    // LIST is used from position 1: values go in at begin()+1 and the sort runs over 1 to n. The
    // one LIST is reused across cases, and each case overwrites the positions it sorts.
    auto list = std::make_unique<LIST>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.values.size());
        std::copy(c.values.begin(), c.values.end(), list->begin() + 1);
        QUICKSORT(*list, 1, n);
        std::vector<float> expected = c.values;
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list->begin() + 1));
    }
}

TEST(QuickSort, TouchesOnlyItsRange) {
    auto list = std::make_unique<LIST>();
    const float v[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::copy(std::begin(v), std::end(v), list->begin() + 1);
    // Positions 3 to 7 hold 7, 6, 5, 4, 3 and must become 3 to 7, while positions 1, 2, 8 and 9
    // keep 9, 8, 2 and 1.
    QUICKSORT(*list, 3, 7);
    const float expected[] = {9, 8, 3, 4, 5, 6, 7, 2, 1};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), list->begin() + 1));
    QUICKSORT(*list, 5, 4);  // empty range
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), list->begin() + 1));
}

}  // namespace
