#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kriging/routines.h"

using namespace untbk3d;

namespace {

// Reference: Gauss-Jordan with full pivoting in long double on a row-major copy.
std::vector<long double> denseSolve(int n, const std::vector<double>& rowMajor, const std::vector<double>& rhs) {
    std::vector<long double> m(rowMajor.begin(), rowMajor.end()), b(rhs.begin(), rhs.end());
    std::vector<int> colOf(n);
    for (int i = 0; i < n; ++i) colOf[i] = i;
    for (int k = 0; k < n; ++k) {
        int pr = k, pc = k;
        for (int r = k; r < n; ++r)
            for (int c = k; c < n; ++c)
                if (std::fabs(m[r * n + c]) > std::fabs(m[pr * n + pc])) pr = r, pc = c;
        for (int c = 0; c < n; ++c) std::swap(m[k * n + c], m[pr * n + c]);
        std::swap(b[k], b[pr]);
        for (int r = 0; r < n; ++r) std::swap(m[r * n + k], m[r * n + pc]);
        std::swap(colOf[k], colOf[pc]);
        for (int r = 0; r < n; ++r) {
            if (r == k) continue;
            long double f = m[r * n + k] / m[k * n + k];
            for (int c = k; c < n; ++c) m[r * n + c] -= f * m[k * n + c];
            b[r] -= f * b[k];
        }
    }
    std::vector<long double> x(n);
    for (int k = 0; k < n; ++k) x[colOf[k]] = b[k] / m[k * n + k];
    return x;
}

// An ordinary-kriging system: exponential covariances of random points, bordered by the
// unbiasedness row and column with a zero corner (so pivoting is needed).
void krigingSystem(int na, std::mt19937& gen, std::vector<double>& rowMajor, std::vector<double>& rhs) {
    std::uniform_real_distribution<double> u(0, 10);
    std::vector<double> x(na + 1), y(na + 1);
    for (int i = 0; i <= na; ++i) x[i] = u(gen), y[i] = u(gen);
    const int n = na + 1;
    rowMajor.assign(n * n, 0.0);
    rhs.assign(n, 0.0);
    auto cov = [](double dx, double dy) { return 0.8 * std::exp(-3 * std::hypot(dx, dy) / 7.0) + (dx == 0 && dy == 0 ? 0.2 : 0); };
    for (int i = 0; i < na; ++i) {
        for (int j = 0; j < na; ++j) rowMajor[i * n + j] = cov(x[i] - x[j], y[i] - y[j]);
        rowMajor[i * n + na] = rowMajor[na * n + i] = 1.0;
        rhs[i] = cov(x[i] - x[na], y[i] - y[na]);
    }
    rhs[na] = 1.0;
}

std::vector<double> columnMajorFrom1(int n, const std::vector<double>& rowMajor) {
    std::vector<double> a(static_cast<size_t>(n) * n + 1, 0.0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) a[static_cast<size_t>(c) * n + r + 1] = rowMajor[r * n + c];
    return a;
}

}  // namespace

TEST(KrigingSolver, MatchesDenseSolveOnKrigingSystems) {
    std::mt19937 gen(12345);
    for (int na : {2, 4, 8, 16, 32, 64, 78}) {
        std::vector<double> rm, rhs;
        krigingSystem(na, gen, rm, rhs);
        const int n = na + 1;
        std::vector<double> a = columnMajorFrom1(n, rm);
        std::vector<double> b(n + 1), x(n + 1, -7.0);
        for (int i = 0; i < n; ++i) b[i + 1] = rhs[i];
        int32_t ktilt = 99;
        KTSOL(n, 1, 1, a.data(), b.data(), x.data(), ktilt, n);
        ASSERT_EQ(ktilt, 0) << na;
        const auto ref = denseSolve(n, rm, rhs);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i + 1], static_cast<double>(ref[i]), 1e-9 * (1 + std::fabs(static_cast<double>(ref[i]))))
                << "na " << na << " row " << i;
        double wsum = 0;
        for (int i = 1; i <= na; ++i) wsum += x[i];
        EXPECT_NEAR(wsum, 1.0, 1e-12) << na;
    }
}

TEST(KrigingSolver, SeveralSystemsAndRightHandSides) {
    // Two systems of order 3, two right-hand sides each, in the column-major layout.
    const int n = 3, ns = 2, nv = 2;
    const std::vector<double> m1 = {4, 1, 2, 1, 3, 0, 2, 0, 5};   // row-major
    const std::vector<double> m2 = {0, 2, 1, 3, 1, 0, 1, 0, 2};
    std::vector<double> a(1);
    for (const auto* m : {&m1, &m2}) {
        auto cm = columnMajorFrom1(n, *m);
        a.insert(a.end(), cm.begin() + 1, cm.end());
    }
    const std::vector<std::vector<double>> rhs = {{1, 2, 3}, {-1, 0, 4}, {5, 1, 2}, {0, 0, 1}};
    std::vector<double> b(1);
    for (const auto& r : rhs) b.insert(b.end(), r.begin(), r.end());
    std::vector<double> x(n * ns * nv + 1, 0.0);
    int32_t ktilt = 99;
    KTSOL(n, ns, nv, a.data(), b.data(), x.data(), ktilt, 0);
    ASSERT_EQ(ktilt, 0);
    for (int v = 0; v < nv; ++v)
        for (int l = 0; l < ns; ++l) {
            const auto ref = denseSolve(n, v == 0 ? m1 : m2, rhs[v * ns + l]);
            for (int r = 0; r < n; ++r)
                EXPECT_NEAR(x[1 + v * n * ns + l * n + r], static_cast<double>(ref[r]), 1e-13) << v << l << r;
        }
}

TEST(KrigingSolver, EdgeCases) {
    int32_t ktilt = 99;
    {
        // Order 1: -1 whatever the matrix.
        std::vector<double> a = {0, 5}, b = {0, 10}, x = {0, -7};
        KTSOL(1, 1, 1, a.data(), b.data(), x.data(), ktilt, 1);
        EXPECT_EQ(ktilt, -1);
        EXPECT_EQ(x[1], -7);
    }
    {
        // (0 1; 1 0) x = (2, 3): pivot in row 2, solution (3, 2).
        std::vector<double> a = {0, 0, 1, 1, 0}, b = {0, 2, 3}, x(3, -7);
        KTSOL(2, 1, 1, a.data(), b.data(), x.data(), ktilt, 2);
        EXPECT_EQ(ktilt, 0);
        EXPECT_EQ(x[1], 3);
        EXPECT_EQ(x[2], 2);
    }
    {
        // First column all zero: singular at step 1, no solution written.
        std::vector<double> a = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, b = {0, 1, 1, 1}, x(4, -7);
        KTSOL(3, 1, 1, a.data(), b.data(), x.data(), ktilt, 3);
        EXPECT_EQ(ktilt, 1);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(x[i], -7);
    }
    {
        // Two equal columns: the last pivot is 0.
        std::vector<double> a = {0, 1, 1, 1, 1}, b = {0, 1, 2}, x(3, -7);
        KTSOL(2, 1, 1, a.data(), b.data(), x.data(), ktilt, 2);
        EXPECT_EQ(ktilt, 2);
        EXPECT_EQ(x[1], -7);
    }
    {
        // The tolerance is absolute: a well-conditioned but tiny matrix counts as singular.
        std::vector<double> a = {0, 1e-12, 0, 0, 1e-12}, b = {0, 1e-12, 1e-12}, x(3, -7);
        KTSOL(2, 1, 1, a.data(), b.data(), x.data(), ktilt, 2);
        EXPECT_EQ(ktilt, 1);
    }
    {
        // A pivot just at the tolerance is accepted (the test is "below").
        std::vector<double> a = {0, 1e-11, 0, 0, 1e-11}, b = {0, 2e-11, 3e-11}, x(3, -7);
        KTSOL(2, 1, 1, a.data(), b.data(), x.data(), ktilt, 2);
        EXPECT_EQ(ktilt, 0);
        EXPECT_DOUBLE_EQ(x[1], 2);
        EXPECT_DOUBLE_EQ(x[2], 3);
    }
}

TEST(KrigingSolver, EqualMagnitudesKeepTheUpperRow) {
    // Rows (1, 3) and (-1, 1e16): both pivot rows have magnitude 1 and lead to different roundings.
    // Upper row: x2 = 1 / fl(1e16 + 3), x1 = 1 - 3 x2. Lower row would give x1 = 1e16 x2 instead.
    std::vector<double> a = {0, 1, -1, 3, 1e16}, b = {0, 1, 0}, x(3, 0);
    int32_t ktilt = 99;
    KTSOL(2, 1, 1, a.data(), b.data(), x.data(), ktilt, 2);
    ASSERT_EQ(ktilt, 0);
    volatile double a22 = 1e16 + 3;
    const double x2 = 1.0 / a22;
    EXPECT_EQ(x[2], x2);
    EXPECT_EQ(x[1], 1.0 - 3.0 * x2);
    EXPECT_NE(x[1], 1e16 * x2);
}
