/*
 * Lets variogram tests fill the State's 1-based VARDATA and VARIOGRAM tables directly and read
 * output files line by line, skipping the import and experimental steps.
 */
#pragma once
// Helpers of the variogram tests: fixtures, a GUI application for fonts, points and lags put
// straight into the workflow state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "../testutil.h"
#include "core/workflow.h"

namespace vartest {

inline std::string fixture(const std::string& name) { return apptest::dataFile("variogram/" + name); }

using apptest::GuiApp;

struct Point {
    float x, y, r;
};

// Item i of the list becomes column i + 1 of VARDATA, with x, y and value in rows 1 to 3.
// CORRNRDATA counts only values unlike the first grid's NO_DATA.
inline void setPoints(untmain::State& s, const std::vector<Point>& pts) {
    s.NRDATA = static_cast<int32_t>(pts.size());
    s.CORRNRDATA = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const int c = static_cast<int>(i) + 1;
        s.VARDATA(1, c) = pts[i].x;
        s.VARDATA(2, c) = pts[i].y;
        s.VARDATA(3, c) = pts[i].r;
        if (pts[i].r != s.AUXGRIDDATA[1].NO_DATA) ++s.CORRNRDATA;
    }
}

struct Lag {
    float dist, n, gamma;
};

// MAXLAG is the lag count times the width, so 4 lags of 100 give 400. Entries past the list keep
// what they held.
inline void setLags(untmain::State& s, const std::vector<Lag>& lags, float width) {
    s.NOLAGS = static_cast<int32_t>(lags.size());
    s.LAGWIDTH = width;
    s.MAXLAG = static_cast<float>(s.NOLAGS) * width;
    for (size_t i = 0; i < lags.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        s.VARIOGRAM(1, k) = lags[i].dist;
        s.VARIOGRAM(2, k) = lags[i].n;
        s.VARIOGRAM(3, k) = lags[i].gamma;
    }
}

// Opened in binary, so the \r of CRLF lines reaches the loop and is stripped there. A missing file
// gives an empty list.
inline std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

}  // namespace vartest
