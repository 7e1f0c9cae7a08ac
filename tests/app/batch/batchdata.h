#pragma once
// Data of the batch window tests, written into the working folder: two grids of 400 x 300 cells
// of 10 and a point file whose target is a linear function of the two grids plus a residual.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../testutil.h"

namespace batchtest {

inline constexpr int NCOLS = 400, NROWS = 300;
inline constexpr double CELL = 10.0;

inline double grid1(int c, int r) { return 100.0 + 0.05 * c + 0.02 * r; }
inline double grid2(int c, int r) { return 50.0 + 20.0 * std::sin(c / 40.0) * std::cos(r / 50.0); }

// ncols lets a test write a grid whose extent differs.
inline void writeGrid(const std::string& name, double (*f)(int, int), int ncols = NCOLS) {
    std::string t = "ncols " + std::to_string(ncols) + "\r\nnrows " + std::to_string(NROWS) +
                    "\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value -9999\r\n";
    char buf[32];
    for (int r = 1; r <= NROWS; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            std::snprintf(buf, sizeof buf, "%.4f ", f(c, r));
            t += buf;
        }
        t += "\r\n";
    }
    apptest::writeBytes(name, t);
}

enum class Residual {
    Noisy,   // a short-range field and white noise: the first fit is accepted
    Smooth,  // one long smooth wave: the exponential fit asks for a nugget below 0
};

struct Point {
    double x, y;
};

inline std::vector<Point> randomPoints(int n, unsigned seed) {
    std::mt19937 g(seed);
    auto u = [&g] { return static_cast<double>(g()) / 4294967296.0; };
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) p.push_back({5.0 + u() * (NCOLS * CELL - 10.0), 5.0 + u() * (NROWS * CELL - 10.0)});
    return p;
}

inline double residual(Residual kind, const Point& p, std::mt19937& g) {
    auto u = [&g] { return static_cast<double>(g()) / 4294967296.0; };
    if (kind == Residual::Smooth) return 6.0 * std::sin(p.x / 500.0) * std::cos(p.y / 450.0);
    // Cones of alternating sign around 600 fixed centres, correlated over a few hundred metres,
    // and white noise.
    static const std::vector<Point> centres = randomPoints(600, 3);
    double field = 0.0;
    for (size_t k = 0; k < centres.size(); ++k)
        field += (k % 2 == 0 ? 1.0 : -1.0) * std::exp(-std::hypot(p.x - centres[k].x, p.y - centres[k].y) / 100.0);
    return field + 6.0 * (u() - 0.5);
}

// Header "X<sep>Y<sep>Clay", then one line per point.
inline void writePoints(const std::string& name, const std::vector<Point>& pts, Residual kind, const std::string& sep) {
    std::mt19937 g(7);
    std::string t = "X" + sep + "Y" + sep + "Clay\r\n";
    char buf[96];
    for (const Point& p : pts) {
        const int c = static_cast<int>(p.x / CELL) + 1;
        const int r = NROWS - static_cast<int>(p.y / CELL);
        const double z = 10.0 + 0.1 * grid1(c, r) + 0.2 * grid2(c, r) + residual(kind, p, g);
        std::snprintf(buf, sizeof buf, "%.2f%s%.2f%s%.3f\r\n", p.x, sep.c_str(), p.y, sep.c_str(), z);
        t += buf;
    }
    apptest::writeBytes(name, t);
}

// The lines of "autorun.txt", CR LF.
inline void writeAutorun(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    apptest::writeBytes("autorun.txt", t);
}

}  // namespace batchtest
