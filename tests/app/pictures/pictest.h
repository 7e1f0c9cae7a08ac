#pragma once
// Helpers of the picture tests: a Qt GUI application (offscreen), a fresh working folder,
// fixture paths and pixel checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include "../testutil.h"

namespace pictest {

using apptest::GuiApp;

inline void ensureApp() { GuiApp::ensure(); }

inline std::string dataFile(const std::string& name) {
    return std::string(KALVENOR_TEST_DATA) + "/app/pictures/" + name;
}

using apptest::readBytes;
using apptest::writeBytes;

// Every test runs in an empty working folder of its own.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        dir_ = std::make_unique<apptest::WorkDir>();
    }
    void TearDown() override { dir_.reset(); }
    std::unique_ptr<apptest::WorkDir> dir_;
};

inline const QColor kWhite(255, 255, 255);
inline const QColor kBlack(0, 0, 0);
inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kGrey(128, 128, 128);

inline std::string rgbText(const QColor& c) {
    std::string s = "(";
    s.append(std::to_string(c.red())).append(",").append(std::to_string(c.green())).append(",");
    s.append(std::to_string(c.blue())).append(")");
    return s;
}

// Colour at (x, y) as "(r,g,b)", for readable failures.
inline std::string at(const QImage& img, int x, int y) { return rgbText(img.pixelColor(x, y)); }

inline int countColour(const QImage& img, const QColor& c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
}

}  // namespace pictest
