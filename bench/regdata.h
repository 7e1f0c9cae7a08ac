#pragma once
// Data of the regression-step benchmarks: maps of uniform values on a 120 x 100 grid and 1000
// points whose target follows the first half of the maps with noise, so the screen keeps a share
// of the models, as with real data.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include "core/gridimport.h"
#include "core/workflow.h"
#include "rtl/textio.h"
#include "tests/support/quiet.h"

namespace benchdata {

constexpr int kPoints = 1000, kCols = 120, kRows = 100;

inline void makeRegressionData(untmain::State& s, int maps) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    std::normal_distribution<float> noise(0.0f, 5.0f);
    untmain::INIT(s);
    testsupport::Quiet q;
    std::vector<std::vector<float>> grid(static_cast<size_t>(maps));
    for (int k = 1; k <= maps; ++k) {
        const std::string name = "map" + std::to_string(k) + ".asc";
        rtl::TextWriter w(name);
        w.writeln("ncols " + std::to_string(kCols));
        w.writeln("nrows " + std::to_string(kRows));
        w.writeln("xllcorner 0");
        w.writeln("yllcorner 0");
        w.writeln("cellsize 10");
        w.writeln("NODATA_value -9999");
        std::string line;
        for (int r = 0; r < kRows; ++r) {
            line.clear();
            for (int c = 0; c < kCols; ++c) {
                const float v = u(gen);
                grid[static_cast<size_t>(k - 1)].push_back(v);
                line += std::to_string(v) + ' ';
            }
            w.writeln(line);
        }
        w.close();
        untmain::addGrid(s, name, q);
    }
    rtl::TextWriter xyz("XYZ.txt");
    for (int i = 0; i < kPoints; ++i) {
        const int c = i % kCols, r = (i / kCols) % kRows;
        float z = 3.0f + noise(gen);
        for (int k = 0; k < maps / 2; ++k) z += 0.05f * grid[static_cast<size_t>(k)][static_cast<size_t>(r * kCols + c)];
        xyz.writeln(std::to_string(5 + 10 * c) + ' ' + std::to_string(995 - 10 * r) + ' ' + std::to_string(z));
    }
    xyz.close();
    s.NRDATA = kPoints;
}

// One application with widgets for every benchmark of the executable, offscreen unless told.
inline void ensureApplication() {
    if (QApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

}  // namespace benchdata
