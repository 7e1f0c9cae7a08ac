#pragma once
// Data of the regression-step benchmarks: maps of uniform values on a 120 x 100 grid and 1000
// points whose target follows the first half of the maps with noise, so the screen keeps a share
// of the models, as with real data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include "benchmain.h"

#include "core/gridimport.h"
#include "tests/support/usermaps.h"
#include "core/workflow.h"
#include "rtl/textio.h"
#include "tests/support/quiet.h"

namespace benchdata {

constexpr int kPoints = 1000, kCols = 120, kRows = 100;

// Writes an ESRI ASCII grid of cols x rows cells of 10 with its corner at 0 0, the cell texts from
// cell(row, col) in row order, and adds it to the state.
template <class Cell>
void addBenchGrid(untmain::State& s, const std::string& name, int cols, int rows, Cell&& cell) {
    rtl::TextWriter w(name);
    w.writeln("ncols " + std::to_string(cols));
    w.writeln("nrows " + std::to_string(rows));
    w.writeln("xllcorner 0");
    w.writeln("yllcorner 0");
    w.writeln("cellsize 10");
    w.writeln("NODATA_value -9999");
    std::string line;
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < cols; ++c) line += cell(r, c) + ' ';
        w.writeln(line);
    }
    w.close();
    testsupport::Quiet q;
    untmain::addGrid(s, name, q);
}

inline void makeRegressionData(untmain::State& s, int maps) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    std::normal_distribution<float> noise(0.0f, 5.0f);
    untmain::INIT(s);
    std::vector<std::vector<float>> grid(static_cast<size_t>(maps));
    for (int k = 1; k <= maps; ++k) {
        std::vector<float>& g = grid[static_cast<size_t>(k - 1)];
        addBenchGrid(s, "map" + std::to_string(k) + ".asc", kCols, kRows, [&](int, int) {
            g.push_back(u(gen));
            return std::to_string(g.back());
        });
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

// Maps like a user's (tests/support/usermaps.h) on the 120 x 100 grid and 1000 points on
// distinct cells: smooth correlated maps with a target on 4 of them (Smooth), one common factor, ...
inline void makeUserData(untmain::State& s, usermaps::Kind kind, int maps) {
    const usermaps::MapSet m = usermaps::make(kind, maps, kPoints, kCols, kRows);
    untmain::INIT(s);
    for (int k = 1; k <= maps; ++k) {
        const std::vector<float>& g = m.maps[static_cast<size_t>(k - 1)];
        addBenchGrid(s, "map" + std::to_string(k) + ".asc", kCols, kRows,
                     [&](int r, int c) { return std::to_string(g[static_cast<size_t>(r * kCols + c)]); });
    }
    rtl::TextWriter xyz("XYZ.txt");
    for (size_t i = 0; i < m.z.size(); ++i)
        xyz.writeln(std::to_string(5 + 10 * m.col[i]) + ' ' + std::to_string(995 - 10 * m.row[i]) + ' ' + std::to_string(m.z[i]));
    xyz.close();
    s.NRDATA = static_cast<int32_t>(m.z.size());
}

// The data of a benchmark argument: 0 the uniform maps above, else 1 + a usermaps::Kind.
inline void makeBenchData(untmain::State& s, int data, int maps) {
    if (data == 0)
        makeRegressionData(s, maps);
    else
        makeUserData(s, static_cast<usermaps::Kind>(data - 1), maps);
}

// The process' peak resident memory since the last reset (Linux; 0 where unknown), in MB.
inline void resetPeakMemory() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
inline double peakMemoryMB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024;
}

// One application with widgets for every benchmark of the executable, offscreen unless told;
// ended by main after the last benchmark.
inline void ensureApplication() {
    if (QApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    benchmain::atEnd([app] { delete app; });
}

}  // namespace benchdata
