#pragma once
// Map sets like a user's, for the regression tests and benchmarks: smooth, correlated maps (a few
// latent fields shared between maps), some with a band of outlying values, an offset map, a
// duplicate, a full set of class indicators, one common factor, and points whose target follows a
// few of the maps. Pure C++ and the same numbers on every platform with an IEEE libm.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace usermaps {

enum class Kind {
    Smooth,        // target on 4 maps; maps 2, 3 and 4 share a band of values far below their mean
    Offset,        // Smooth, and map 1's mean is about 5000 times its spread
    Duplicate,     // Smooth, and the last map is a copy of map 1
    Indicators,    // Smooth, and the last three maps are the 0/1 indicators of one three-class map
    CommonFactor,  // every map is one common factor plus a smaller part of its own; target the factor
    Noise,         // Smooth maps, target pure noise
};

struct MapSet {
    int cols = 0, rows = 0;
    std::vector<std::vector<float>> maps;  // row-major, row 0 at the top
    std::vector<int> row, col;             // the cell of each point
    std::vector<float> z;                  // the target at each point
    float at(size_t map, size_t point) const {
        return maps[map][static_cast<size_t>(row[point]) * static_cast<size_t>(cols) + static_cast<size_t>(col[point])];
    }
};

class Random {
public:
    explicit Random(uint64_t seed) : s_(seed) {}
    uint64_t next() {  // splitmix64
        uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
    double normal() {                                                         // Box-Muller
        const double a = 1.0 - uniform(), b = uniform();
        return std::sqrt(-2.0 * std::log(a)) * std::cos(6.283185307179586 * b);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t s_;
};

// A smooth field of mean about 0 and spread about 1: a sum of a few long waves.
inline std::vector<double> smoothField(Random& g, int cols, int rows) {
    constexpr int kWaves = 6;
    double fx[kWaves], fy[kWaves], ph[kWaves], amp[kWaves];
    for (int i = 0; i < kWaves; ++i) {
        fx[i] = (g.uniform() * 2.0 - 1.0) * 3.0;
        fy[i] = (g.uniform() * 2.0 - 1.0) * 3.0;
        ph[i] = g.uniform() * 6.283185307179586;
        amp[i] = 0.5 + g.uniform();
    }
    std::vector<double> f(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    double s = 0.0, ss = 0.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double x = static_cast<double>(c) / cols, y = static_cast<double>(r) / rows;
            double v = 0.0;
            for (int i = 0; i < kWaves; ++i) v += amp[i] * std::cos(6.283185307179586 * (fx[i] * x + fy[i] * y) + ph[i]);
            f[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = v;
            s += v;
            ss += v * v;
        }
    const double n = static_cast<double>(f.size()), mean = s / n, sd = std::sqrt(std::max(ss / n - mean * mean, 1e-30));
    for (double& v : f) v = (v - mean) / sd;
    return f;
}

// nmaps maps of cols x rows cells and `points` points on distinct cells.
inline MapSet make(Kind kind, int nmaps, int points, int cols = 120, int rows = 100, uint64_t seed = 7) {
    Random g(seed);
    MapSet m;
    m.cols = cols;
    m.rows = rows;
    const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    // three latent fields shared by the maps, and the common factor
    std::vector<std::vector<double>> latent;
    for (int i = 0; i < 3; ++i) latent.push_back(smoothField(g, cols, rows));
    const std::vector<double> factor = smoothField(g, cols, rows);
    const int indicators = kind == Kind::Indicators ? 3 : 0;
    const int own = nmaps - indicators - (kind == Kind::Duplicate ? 1 : 0);
    for (int k = 0; k < own; ++k) {
        const std::vector<double> f = smoothField(g, cols, rows);
        const double w0 = g.uniform() - 0.5, w1 = g.uniform() - 0.5, w2 = g.uniform() - 0.5;
        const double scale = 10.0 + 90.0 * g.uniform(), mean = 100.0 * g.uniform();
        std::vector<float> map(cells);
        for (size_t i = 0; i < cells; ++i) {
            double v = kind == Kind::CommonFactor ? factor[i] + 0.35 * f[i]
                                                  : f[i] + 1.5 * (w0 * latent[0][i] + w1 * latent[1][i] + w2 * latent[2][i]);
            map[i] = static_cast<float>(mean + scale * v);
        }
        if (kind != Kind::CommonFactor && k >= 1 && k <= 3)  // a band of values far below the mean
            for (int r = rows * 2 / 5; r < rows / 2; ++r)
                for (int c = 0; c < cols; ++c) map[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] -= static_cast<float>(12.0 * scale);
        if (kind == Kind::Offset && k == 0)
            for (size_t i = 0; i < cells; ++i) map[i] = static_cast<float>(5000.0 + f[i] + 0.3 * latent[0][i]);
        m.maps.push_back(std::move(map));
    }
    if (kind == Kind::Duplicate) m.maps.push_back(m.maps[0]);
    if (indicators > 0) {
        const std::vector<double> f = smoothField(g, cols, rows);
        for (int cls = 0; cls < 3; ++cls) {
            std::vector<float> map(cells);
            for (size_t i = 0; i < cells; ++i) {
                const int c = f[i] < -0.4 ? 0 : f[i] < 0.5 ? 1 : 2;
                map[i] = c == cls ? 1.0f : 0.0f;
            }
            m.maps.push_back(std::move(map));
        }
    }
    // points on distinct cells
    std::vector<uint8_t> taken(cells, 0);
    const double coef[4] = {0.8, -0.5, 0.3, 0.6};
    for (int i = 0; i < points && i < static_cast<int>(cells); ++i) {
        int r, c;
        do {
            r = g.below(rows);
            c = g.below(cols);
        } while (taken[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)]);
        taken[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = 1;
        m.row.push_back(r);
        m.col.push_back(c);
        const size_t at = m.row.size() - 1;
        double z;
        if (kind == Kind::CommonFactor) {
            z = 50.0 + 10.0 * factor[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] + 4.0 * g.normal();
        } else if (kind == Kind::Noise) {
            z = 50.0 + 10.0 * g.normal();
        } else {
            z = 20.0;
            for (size_t k = 0; k < 4 && k < m.maps.size(); ++k) z += coef[k] * m.at(k, at);
            z += 8.0 * g.normal();
        }
        m.z.push_back(static_cast<float>(z));
    }
    return m;
}

}  // namespace usermaps
