/*
 * Checks the drawing layer behind the pictures: TColor to QColor conversion, the rounding of float
 * coordinates to pixels, a Canvas that paints lines, rectangles, ellipses and text onto a QImage,
 * and saveBmp. Each picture test starts from newPicture, whose untouched pixels the checks count
 * as white. It draws through a Canvas kept in its own block and reads pixels only after that block
 * has closed. Colours are compared exactly through rgbText, at and countColour, so any blended or
 * anti-aliased pixel fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <utility>

#include "core/canvas.h"
#include "pictest.h"
#include "rtl/error.h"

using namespace untmain;
using namespace pictest;

namespace {

using CanvasTest = PictureTest;

// TColor keeps red in the low byte and blue in the high one: 0x123456 gives red 0x56, green 0x34
// and blue 0x12, so reading it as 0xRRGGBB would fail here.
TEST(CanvasColour, ValuesAreBlueGreenRed) {
    struct Case {
        TColor value;
        QColor expected;
    } const cases[] = {
        {clRed, QColor(255, 0, 0)},   {clBlue, QColor(0, 0, 255)},     {clWhite, QColor(255, 255, 255)},
        {clBlack, QColor(0, 0, 0)},   {clGray, QColor(128, 128, 128)}, {0x00FF00, QColor(0, 255, 0)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const auto& c : cases) EXPECT_EQ(rgbText(toQColor(c.value)), rgbText(c.expected)) << std::hex << c.value;
}

// pixel rounds halves to the even neighbour (2.5 to 2, 27.5 to 28). Beyond plus or minus a
// million, infinity included, it clamps to that bound, and NaN is expected at the lower bound;
// 2.4999998f lies just under the half and must round down.
TEST(CanvasPixel, RoundsHalvesToEvenAndStaysDefined) {
    struct Case {
        float v;
        int expected;
    } const cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {82.5f, 82}, {27.5f, 28}, {-0.5f, 0},
                       {-1.5f, -2}, {2.4999998f, 2}, {94.04f, 94}, {3e9f, 1000000}, {-3e9f, -1000000}};
    for (const auto& c : cases) EXPECT_EQ(pixel(c.v), c.expected) << c.v;
    EXPECT_EQ(pixel(std::numeric_limits<float>::infinity()), 1000000);
    EXPECT_EQ(pixel(std::numeric_limits<float>::quiet_NaN()), -1000000);
}

// Lines paint every pixel from end to end, one per step along the longer axis, both ends included.
TEST_F(CanvasTest, LinesIncludeBothEndsAndOnePixelPerStep) {
    struct Case {
        int x1, y1, x2, y2;
    } const cases[] = {
        {2, 3, 12, 3},  {12, 3, 2, 3},  {5, 1, 5, 15},  {2, 2, 12, 12}, {12, 2, 2, 12},
        {0, 0, 19, 5},  {3, 17, 9, 0},  {19, 19, 0, 11}, {7, 7, 7, 7},
    };
    // The cases cover both directions along each axis, both diagonals, steep and shallow slopes,
    // and a single point whose two ends coincide.
    for (const auto& c : cases) {
        QImage img = newPicture(20, 20);
        {
            Canvas cv(img);
            cv.setPenColor(clRed);
            cv.line(c.x1, c.y1, c.x2, c.y2);
        }
        // The expected count is the longer extent plus one: from (0,0) to (19,5), dx is 19 and dy
        // 5, so 20 red pixels, one in each column from 0 to 19.
        const int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
        std::string what = "line ";
        for (const int v : {c.x1, c.y1, c.x2, c.y2}) what.append(" ").append(std::to_string(v));
        EXPECT_EQ(at(img, c.x1, c.y1), rgbText(kRed)) << what;
        EXPECT_EQ(at(img, c.x2, c.y2), rgbText(kRed)) << what;
        EXPECT_EQ(countColour(img, kRed), std::max(dx, dy) + 1) << what;
        // Red plus white must cover all 400 pixels of the 20 by 20 picture.
        EXPECT_EQ(countColour(img, kRed) + countColour(img, kWhite), 400) << what << ": no blended pixels";
        // One pixel per column (x-major) or per row (y-major), within the line's box.
        std::set<int> steps;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (img.pixelColor(x, y).rgb() == kRed.rgb()) {
                    EXPECT_GE(x, std::min(c.x1, c.x2)) << what;
                    EXPECT_LE(x, std::max(c.x1, c.x2)) << what;
                    EXPECT_GE(y, std::min(c.y1, c.y2)) << what;
                    EXPECT_LE(y, std::max(c.y1, c.y2)) << what;
                    // Counting distinct columns (shallow) or rows (steep), together with the pixel
                    // count, proves that no column or row gets two pixels.
                    steps.insert(dx >= dy ? x : y);
                }
        EXPECT_EQ(static_cast<int>(steps.size()), std::max(dx, dy) + 1) << what;
    }
}

TEST_F(CanvasTest, LineToGoesOnFromTheLastPoint) {
    QImage img = newPicture(20, 20);
    {
        Canvas cv(img);
        cv.setPenColor(clBlue);
        cv.moveTo(2, 2);
        cv.lineTo(2, 10);
        cv.lineTo(12, 10);
    }
    // The vertical part covers y 2 to 10 (9 pixels) and the horizontal part x 2 to 12 (11 pixels);
    // their shared corner (2,10) counts once, giving 19.
    EXPECT_EQ(countColour(img, kBlue), 9 + 11 - 1);
    EXPECT_EQ(at(img, 2, 2), rgbText(kBlue));
    EXPECT_EQ(at(img, 12, 10), rgbText(kBlue));
    EXPECT_EQ(at(img, 12, 2), rgbText(kWhite));
}

TEST_F(CanvasTest, FilledRectangleStopsBeforeItsRightAndBottomEdge) {
    QImage img = newPicture(20, 20);
    {
        Canvas cv(img);
        cv.fill(clBlack);
        cv.setBrushColor(clRed);
        // Right and bottom are exclusive: (2,3,5,5) paints x 2 to 4 and y 3 to 4.
        cv.fillRect(2, 3, 5, 5);
        cv.fillRect(9, 9, 9, 12);  // empty
        cv.fillRect(18, 18, 22, 22);  // clipped
    }
    // 6 pixels come from the first rectangle, none from the zero-width one, and 4 from the clipped
    // one, which keeps only x and y 18 to 19.
    EXPECT_EQ(countColour(img, kRed), 3 * 2 + 2 * 2);
    for (int x = 2; x <= 4; ++x)
        for (int y = 3; y <= 4; ++y) EXPECT_EQ(at(img, x, y), rgbText(kRed)) << x << "," << y;
    EXPECT_EQ(at(img, 5, 3), rgbText(kBlack));
    EXPECT_EQ(at(img, 2, 5), rgbText(kBlack));
}

TEST_F(CanvasTest, EllipseStaysInsideItsBox) {
    QImage img = newPicture(20, 20);
    {
        Canvas cv(img);
        cv.setPenColor(clBlack);
        cv.setBrushColor(clRed);
        // The box (1,6)-(10,15) is exclusive at its right and bottom, so every painted pixel must
        // lie in x 1 to 9 and y 6 to 14.
        cv.ellipse(1, 6, 10, 15);
    }
    EXPECT_EQ(at(img, 5, 10), rgbText(kRed));  // centre: brush
    EXPECT_GT(countColour(img, kBlack), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (img.pixelColor(x, y).rgb() != kWhite.rgb()) {
                EXPECT_TRUE(x >= 1 && x <= 9 && y >= 6 && y <= 14) << x << "," << y;
            }
}

// Text hangs from its top-left corner (not from the baseline), in the font colour only.
TEST_F(CanvasTest, TextIsPlacedByItsTopLeftCorner) {
    QImage img = newPicture(80, 40);
    {
        Canvas cv(img);
        cv.setFontColor(clRed);
        cv.textOut(10, 12, "max fit");
    }
    const int textHeight = 2 * CANVASFONTPIXELS;  // generous bound for the font's line
    int minX = 1000, minY = 1000, maxY = -1, painted = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixelColor(x, y).rgb();
            if (c == kWhite.rgb()) continue;
            // Every non-white pixel must be the pure font colour, so text is drawn without
            // anti-aliasing.
            EXPECT_EQ(c, kRed.rgb()) << "blended text pixel at " << x << "," << y;
            ++painted;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    ASSERT_GT(painted, 0);
    // The first ink may start a few pixels right of and below the corner, for side bearing and the
    // room above the letters, but never left of or above it.
    EXPECT_GE(minX, 10);
    EXPECT_LE(minX, 13);
    EXPECT_GE(minY, 12);
    EXPECT_LE(minY, 12 + 6);
    EXPECT_LT(maxY, 12 + textHeight);
}

TEST_F(CanvasTest, TextIsTransparentUnlessAskedToUseTheBrush) {
    // The blue line at y 15 runs through the area of the blank text placed at y 10. Without the
    // brush all 80 of its pixels stay blue; with it, the white background covers some of them.
    for (const bool onBrush : {false, true}) {
        QImage img = newPicture(80, 40);
        {
            Canvas cv(img);
            cv.setPenColor(clBlue);
            cv.line(0, 15, 79, 15);
            cv.setBrushColor(clWhite);
            cv.textOut(10, 10, "   ", onBrush);  // blanks: background only
        }
        if (onBrush)
            EXPECT_LT(countColour(img, kBlue), 80);
        else
            EXPECT_EQ(countColour(img, kBlue), 80);
    }
}

TEST_F(CanvasTest, SavesBmpAndReportsAFailedSave) {
    QImage img = newPicture(30, 20);
    {
        Canvas cv(img);
        cv.setBrushColor(clRed);
        // Rectangle (3,4,4,5) paints only (3,4), so (4,4) must come back white after the round
        // trip through the file.
        cv.fillRect(3, 4, 4, 5);
    }
    saveBmp(img, "pic.bmp");
    EXPECT_EQ(readBytes("pic.bmp").substr(0, 2), "BM");
    QImage back("pic.bmp");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.width(), 30);
    EXPECT_EQ(back.height(), 20);
    EXPECT_EQ(at(back, 3, 4), rgbText(kRed));
    EXPECT_EQ(at(back, 4, 4), rgbText(kWhite));

    // Writing into a folder that does not exist must raise RunError with the disk-write message
    // and the file name that was asked for.
    try {
        saveBmp(img, "no-such-folder/pic.bmp");
        FAIL() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_STREQ(e.what(), rtl::kDiskWriteError);
        EXPECT_EQ(e.file(), "no-such-folder/pic.bmp");
    }
}

// A save that fails (here a folder at the temporary name; a full disk alike) leaves the earlier
// picture whole under its name and nothing half-written.
TEST_F(CanvasTest, FailedSaveKeepsTheEarlierPicture) {
    QImage first = newPicture(30, 20), second = newPicture(40, 40);
    saveBmp(first, "FittedSV2.bmp");
    const std::string before = readBytes("FittedSV2.bmp");
    std::filesystem::create_directory("FittedSV2.bmp.tmp");
    try {
        saveBmp(second, "FittedSV2.bmp");
        FAIL() << "no error";
    } catch (const rtl::RunError& e) {
        EXPECT_STREQ(e.what(), rtl::kDiskWriteError);
        EXPECT_EQ(e.file(), "FittedSV2.bmp");
    }
    // The old file stays byte for byte and the blocking folder is left alone; once it is removed,
    // the same save succeeds and the 40-pixel-wide picture replaces the old one.
    EXPECT_EQ(readBytes("FittedSV2.bmp"), before);
    EXPECT_TRUE(std::filesystem::is_directory("FittedSV2.bmp.tmp"));
    std::filesystem::remove("FittedSV2.bmp.tmp");
    saveBmp(second, "FittedSV2.bmp");
    EXPECT_EQ(QImage("FittedSV2.bmp").width(), 40);
}

}  // namespace
