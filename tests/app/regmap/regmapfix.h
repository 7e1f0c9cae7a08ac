#pragma once
// Fixture of the regression-map tests: five grids of 4 x 3 cells and a report of a model on
// maps 2 and 5.
#include <string>
#include <vector>

#include "../regression/regtest.h"

namespace regmapfix {

inline const float kGrid[5][3][4] = {
    {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
    {{0.5f, 1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f, 7.5f}, {8.5f, 9.5f, 10.5f, 11.5f}},
    {{3, -9999, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}},         // no data outside the model
    {{0, 0, 1, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}},             // no-data value 0, outside the model
    {{2.25f, 1.75f, 0.125f, 3}, {1, 2, -9999, 4}, {5, 6, 7, 8.5f}},  // no data in the model
};
inline const char* const kNoData[5] = {"-9999", "-9999", "-9999", "0", "-9999"};

inline std::string gridName(int k) { return "grid" + std::to_string(k) + ".asc"; }

inline void writeGrids() {
    for (int k = 0; k < 5; ++k) {
        std::string t = "ncols 4\r\nnrows 3\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 10\r\nNODATA_value " +
                        std::string(kNoData[k]) + "\r\n";
        for (const auto& row : kGrid[k]) {
            for (float v : row) t += std::to_string(v) + " ";
            t += "\r\n";
        }
        apptest::writeBytes(gridName(k + 1), t);
    }
}

// A report of the driver's layout: y = b0 + b1.x1 + b2.x2 on grid2.asc and grid5.asc.
inline void writeReport(const std::string& name) {
    const std::string eq(73, '='), dash(73, '-');
    apptest::writeBytes(name,
        eq + "\r\nData file  : g02-g05-unw.dat\r\nStudy name : van: grid2.asc + grid5.asc naar: Clay (ongewogen)\r\n"
        "x1         : grid2.asc\r\nx2         : grid5.asc\r\ny          : Clay\r\n"
        "Function   : y = b0 + b1.x1 + b2.x2\r\n" + dash + "\r\n"
        "Parameter    Est.value         Std.dev.        t Student       Prob(>|t|)\r\n" + dash + "\r\n"
        "   b0  1.500000000E+000  7.071067812E-001             2.12           0.0500\r\n"
        "   b1  2.500000000E-001  2.000000000E-001             1.25           0.2500\r\n"
        "   b2 -2.000000000E+000  3.000000000E-001            -6.67           0.0001\r\n" + dash + "\r\n"
        "Number of observations            : n   =     8\r\n"
        "Residual error                    : s   = 1.00000000\r\n" + dash + "\r\n"
        "Variance-Covariance Matrix of estimated parameters\r\n"
        "              b0             b1             b2\r\n" + dash + "\r\n"
        "   5.000000E-001   1.000000E-002  -2.000000E-002\r\n"
        "   1.000000E-002   4.000000E-002   1.000000E-003\r\n"
        "  -2.000000E-002   1.000000E-003   9.000000E-002\r\n" + dash + "\r\n"
        "  i        Y obs.       Y calc.      Residual      Std.dev.      Std.res.\r\n" + dash + "\r\n" + eq + "\r\n");
}

inline const double kC[3][3] = {{0.5, 0.01, -0.02}, {0.01, 0.04, 0.001}, {-0.02, 0.001, 0.09}};

// The state after steps 1 to 3a with the fixture: five grids, BEST_NAME the report.
inline void load(untmain::State& s) {
    writeGrids();
    writeReport("g02-g05-unw.out");
    std::vector<std::string> names;
    for (int k = 1; k <= 5; ++k) names.push_back(gridName(k));
    regtest::loadGrids(s, names, 0);
    s.BEST_NAME = "g02-g05-unw.out";
    s.BESTLOGIT = false;
    s.TRUEMINZ = -20;
    s.TRUEMAXZ = 10;
}

}  // namespace regmapfix
