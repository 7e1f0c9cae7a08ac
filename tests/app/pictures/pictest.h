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

namespace pictest {

// Fonts and text drawing need the application object; it lives from the first test that needs
// it until the end of the test run (not until static destruction, when Qt is already gone).
class GuiApp : public ::testing::Environment {
public:
    static void ensure() {
        if (QGuiApplication::instance()) return;
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "app_pictures_tests";
        static char* argv[] = {name, nullptr};
        app() = std::make_unique<QGuiApplication>(argc, argv);
        ::testing::AddGlobalTestEnvironment(new GuiApp);
    }
    void TearDown() override { app().reset(); }

private:
    static std::unique_ptr<QGuiApplication>& app() {
        static std::unique_ptr<QGuiApplication> a;
        return a;
    }
};

inline void ensureApp() { GuiApp::ensure(); }

inline std::string dataFile(const std::string& name) {
    return std::string(KALVENOR_TEST_DATA) + "/app/pictures/" + name;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Every test runs in an empty working folder of its own.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        old_ = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalvenor-pic-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path old_, dir_;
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
