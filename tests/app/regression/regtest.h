#pragma once
// Helpers of the regression tests: a Qt GUI application for the pictures, fixture paths, a State
// filled as the import would leave it, and report files in the driver's layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "../testutil.h"
#include "core/gridimport.h"
#include "core/regrun.h"
#include "core/selection.h"
#include "core/workflow.h"
#include "rtl/files.h"
#include "rtl/textio.h"
#include "tests/support/usermaps.h"

namespace regtest {

using apptest::readBytes;
using apptest::writeBytes;

using apptest::GuiApp;

inline std::string fixture(const std::string& name) { return apptest::dataFile("regression/" + name); }
inline std::string demo(const std::string& name) {
    return std::string(KALVENOR_TEST_DATA) + "/../../examples/demo/" + name;
}

// The lines of a file (CR LF, LF or CR ends).
inline std::vector<std::string> lines(const std::string& path) { return rtl::readAllLines(path); }

// State after the import of the given grids and of nrdata points; "XYZ.txt" is the caller's.
inline void loadGrids(untmain::State& s, const std::vector<std::string>& grids, int32_t nrdata) {
    untmain::INIT(s);
    apptest::Recorder rec;
    for (const auto& g : grids) untmain::addGrid(s, g, rec);
    s.NRDATA = nrdata;
}

// The three small grids (4 x 3 cells) and their 15 points.
inline void smallFixture(untmain::State& s, int32_t nrdata = 15) {
    rtl::copyFile(fixture("XYZ.txt"), "XYZ.txt");
    loadGrids(s, {fixture("elev.asc"), fixture("slope.asc"), fixture("soil.asc")}, nrdata);
}

// The demo data set: four grids and 150 points, raw target.
inline void demoFixture(untmain::State& s) {
    std::string xyz;
    const auto rows = lines(demo("points.csv"));
    for (size_t i = 1; i < rows.size(); ++i) {
        std::string r = rows[i];
        for (char& c : r)
            if (c == ';') c = ' ';
        xyz += r + "\r\n";
    }
    writeBytes("XYZ.txt", xyz);
    loadGrids(s, {demo("elevation.asc"), demo("riverdist.asc"), demo("landuse.asc"), demo("wetness.asc")},
              static_cast<int32_t>(rows.size() - 1));
}

// Twelve maps of 8 x 8 cells and 60 points, all from one fixed integer sequence: the target
// follows maps 1, 4, 7 and 10 with noise; one point lies outside the grids, one has no target
// and one sits on a no-data cell of map 5.
inline void twelveMapFixture(untmain::State& s) {
    uint32_t seed = 12345u;
    auto next = [&seed]() {  // numbers 0..9999, the same on every platform
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % 10000u);
    };
    constexpr int kMaps = 12, kSide = 8, kPoints = 60;
    std::vector<std::string> grids;
    std::vector<std::vector<int>> cells(kMaps + 1);
    for (int k = 1; k <= kMaps; ++k) {
        const std::string name = "m" + std::to_string(k) + ".asc";
        std::string t = "ncols 8\r\nnrows 8\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value -9999\r\n";
        for (int c = 0; c < kSide * kSide; ++c) {
            const int v = next();
            cells[static_cast<size_t>(k)].push_back(v);
            t += (k == 5 && c == 9 ? std::string("-9999") : std::to_string(v / 100) + "." + std::to_string(v % 100)) +
                 (c % kSide == kSide - 1 ? "\r\n" : " ");
        }
        writeBytes(name, t);
        grids.push_back(name);
    }
    std::string xyz;
    for (int i = 0; i < kPoints; ++i) {
        const int c = (i * 7) % (kSide * kSide);
        const int x = 5 + 10 * (c % kSide), y = 75 - 10 * (c / kSide);
        const auto m = [&](int k) { return cells[static_cast<size_t>(k)][static_cast<size_t>(c)] / 100.0; };
        const double z = 3.0 + 0.5 * m(1) - 0.25 * m(4) + 0.125 * m(7) + 0.75 * m(10) + (next() - 5000) / 1000.0;
        char line[96];
        std::snprintf(line, sizeof line, "%d %d %.4f\r\n", i == 17 ? 500 : x, y, i == 23 ? -999.0 : z);
        xyz += line;
    }
    writeBytes("XYZ.txt", xyz);
    loadGrids(s, grids, kPoints);
}

// A map set like a user's (usermaps::make) as ESRI grids of cells of 10 and "XYZ.txt".
inline void userMapFixture(untmain::State& s, usermaps::Kind kind, int maps, int points) {
    const usermaps::MapSet m = usermaps::make(kind, maps, points);
    std::vector<std::string> grids;
    char num[64];
    for (size_t k = 0; k < m.maps.size(); ++k) {
        std::string t = "ncols " + std::to_string(m.cols) + "\r\nnrows " + std::to_string(m.rows) +
                        "\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value -99999\r\n";
        for (size_t i = 0; i < m.maps[k].size(); ++i) {
            std::snprintf(num, sizeof num, "%.9g%s", static_cast<double>(m.maps[k][i]),
                          (i + 1) % static_cast<size_t>(m.cols) == 0 ? "\r\n" : " ");
            t += num;
        }
        grids.push_back("u" + std::to_string(k + 1) + ".asc");
        writeBytes(grids.back(), t);
    }
    std::string xyz;
    for (size_t i = 0; i < m.z.size(); ++i) {
        std::snprintf(num, sizeof num, "%d %d %.9g\r\n", 5 + 10 * m.col[i], 10 * m.rows - 5 - 10 * m.row[i],
                      static_cast<double>(m.z[i]));
        xyz += num;
    }
    writeBytes("XYZ.txt", xyz);
    loadGrids(s, grids, static_cast<int32_t>(m.z.size()));
}

// A regression report in the driver's layout with p coefficients, n observations, residual
// error s and, when r2a >= 0, an adjusted coefficient line; rows "i obs fit".
struct FakeReport {
    int p = 2;
    int n = 3;
    std::string s = "1.00000000";
    std::string r2a = "0.50000000";  // "" leaves the line out
    std::string study = "van: a.asc naar: z (ongewogen)";
    std::vector<std::pair<double, double>> rows = {{1, 1.5}, {2, 2.5}, {3, 2.0}};
};

inline std::string reportText(const FakeReport& r) {
    const std::string eq(73, '='), dash(73, '-');
    std::string t = eq + "\r\nData file  : x-unw.dat\r\nStudy name : " + r.study + "\r\n";
    std::string function = "Function   : y = b0";
    for (int i = 1; i < r.p; ++i) {
        t += "x" + std::to_string(i) + "         : m" + std::to_string(i) + ".asc\r\n";
        function += " + b" + std::to_string(i) + ".x" + std::to_string(i);
    }
    t += "y          : z\r\n" + function + "\r\n" + dash + "\r\n";
    t += "Parameter    Est.value         Std.dev.        t Student       Prob(>|t|)\r\n" + dash + "\r\n";
    for (int i = 0; i < r.p; ++i) t += "   b" + std::to_string(i) + "  1.000000000E+000\r\n";
    t += dash + "\r\n";
    char nb[16];
    std::snprintf(nb, sizeof nb, "%5d", r.n);
    t += std::string("Number of observations            : n   = ") + nb + "\r\n";
    t += "Residual error                    : s   = " + r.s + "\r\n";
    if (!r.r2a.empty()) t += "Adjusted coeff. of determination  : r2a = " + r.r2a + "\r\n";
    t += "Variance ratio (explained/resid.) : F   =     1.0000    Prob(>F) = 0.5000\r\n" + dash + "\r\n";
    t += "  i        Y obs.       Y calc.      Residual      Std.dev.      Std.res.\r\n" + dash + "\r\n";
    int i = 0;
    for (const auto& [o, f] : r.rows) {
        char b[128];
        std::snprintf(b, sizeof b, "%3d %14.4f %14.4f %14.4f %14.4f %14.4f  1.0E+00 2.0E+00 \r\n", ++i, o, f, o - f, 1.0, 0.0);
        t += b;
    }
    t += eq + " \r\n";
    return t;
}

// Every file of the working folder (sub-folders by name only), with its bytes.
inline std::map<std::string, std::string> folder() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator("."))
        files[e.path().filename().string()] = e.is_directory() ? std::string("<folder>") : readBytes(e.path().string());
    return files;
}

// Step 3a in a fresh folder on the fixture's state, and what it left there.
struct StepRun {
    untmain::RegressionOutcome out;
    std::map<std::string, std::string> files;
    std::vector<std::string> statuses;
    std::vector<int> progresses;
    std::vector<std::string> warnings;
    std::string best;
};
inline StepRun runStepIn(const std::function<void(untmain::State&)>& fixture, const std::string& tolerance, int threads,
                         const std::string& targetTitle, bool screen = true,
                         const std::function<void()>& inFolder = {},
                         const std::function<void(untmain::RegressionSettings&)>& adjust = {}) {
    apptest::WorkDir dir;
    apptest::Recorder rec;
    auto s = std::make_unique<untmain::State>();
    fixture(*s);
    untmain::RegressionSettings set;
    set.logit = false;
    set.xTitle = "X";
    set.yTitle = "Y";
    set.targetTitle = targetTitle;
    set.cpcrit = untmain::cpTolerance(tolerance);
    set.threads = threads;
    set.screen = screen;
    if (adjust) adjust(set);
    StepRun r;
    r.out = untmain::runRegressions(*s, *s, *s, set, rec, rec);
    r.files = folder();
    r.statuses = rec.statuses;
    r.progresses = rec.progresses;
    r.warnings = rec.warnings;
    r.best = s->BEST_NAME;
    if (inFolder) inFolder();
    return r;
}

}  // namespace regtest
