/*
 * Tests the eigen routines. ROOTPOL puts polynomial roots into separate real and imaginary
 * vectors. BALANCE scales a matrix in place by powers of two. HQR returns the eigenvalues of a
 * Hessenberg matrix between given bounds. Results are checked against closed-form values,
 * polynomials built from chosen roots, and trace and determinant. Refused and non-converging calls
 * must return MAT_BAD_ARG or MAT_NON_CONV and leave chosen outputs unchanged.
 */
#include "regression/eigen.h"

#include <gtest/gtest.h>

#include "pvec.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using matrices::PMATRIX;
using matrices::PVECTOR;

namespace {

using pvec::mat;
using pvec::vec;

// Coefficients, lowest power first, of the product of (x - r) over the given roots.
std::vector<double> fromRoots(const std::vector<std::complex<double>>& roots) {
    // Starts from the polynomial 1 and multiplies by (x - r) for each root. Each coefficient moves
    // up one power, and -r times it is added at its old power. Roots 1 and 2 give {-1, 1}, then
    // {2, -3, 1}, which is x^2 - 3x + 2.
    std::vector<std::complex<double>> c{1.0};
    for (const auto& r : roots) {
        std::vector<std::complex<double>> next(c.size() + 1, 0.0);
        for (size_t k = 0; k < c.size(); ++k) {
            next[k + 1] += c[k];
            next[k] -= r * c[k];
        }
        c = next;
    }
    std::vector<double> out;
    // Only real parts are kept. The imaginary parts cancel when complex roots come in conjugate
    // pairs, as they do in every case here.
    for (const auto& z : c) out.push_back(z.real());
    return out;
}

struct RootCase {
    const char* name;
    std::vector<double> coef;                  // lowest power first
    std::vector<std::complex<double>> roots;  // in the order expected
    // An absolute bound; 0 demands the exact root, as in the linear case.
    double tol;
};

}  // namespace

TEST(EigenRootpol, RootsAgainstKnownValues) {
    using C = std::complex<double>;
    // Roots are listed by ascending real part, then imaginary part, because ROOTPOL's output is
    // compared index by index with no sorting.
    const std::vector<RootCase> cases = {
        {"linear 2x + 4", {4.0, 2.0}, {C(-2, 0)}, 0.0},
        {"x^2 - 3x + 2", {2.0, -3.0, 1.0}, {C(1, 0), C(2, 0)}, 1e-15},
        {"x^2 + 1", {1.0, 0.0, 1.0}, {C(0, -1), C(0, 1)}, 1e-15},
        {"x^4 - 1", {-1.0, 0.0, 0.0, 0.0, 1.0}, {C(-1, 0), C(0, -1), C(0, 1), C(1, 0)}, 1e-14},
        {"2x^2 - 8", {-8.0, 0.0, 2.0}, {C(-2, 0), C(2, 0)}, 1e-14},
        // R: polyroot(c(-120, 274, -225, 85, -15, 1)) gives 1, 2, 3, 4, 5
        {"(x-1)..(x-5)", {-120, 274, -225, 85, -15, 1}, {C(1, 0), C(2, 0), C(3, 0), C(4, 0), C(5, 0)}, 1e-11},
        // (x^2 + 2x + 5)(x - 3)(x + 4)
        {"mixed", {-60, -19, -5, 3, 1}, {C(-4, 0), C(-1, -2), C(-1, 2), C(3, 0)}, 1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The leading coefficient sits at index deg.
        const int32_t deg = static_cast<int32_t>(c.coef.size()) - 1;
        PVECTOR coef = vec(c.coef), xr, xi;
        // Roots are read from indices 1 to deg.
        matrices::DIMVECTOR(xr, deg);
        matrices::DIMVECTOR(xi, deg);
        ASSERT_EQ(eigen::ROOTPOL(coef, deg, xr, xi), matrices::MAT_OK);
        for (int32_t k = 1; k <= deg; ++k) {
            EXPECT_NEAR(xr[k], c.roots[k - 1].real(), c.tol) << "root " << k;
            EXPECT_NEAR(xi[k], c.roots[k - 1].imag(), c.tol) << "root " << k;
        }
    }
}

TEST(EigenRootpol, HigherDegreesFromFactors) {
    using C = std::complex<double>;
    struct Case {
        const char* name;
        std::vector<C> roots;  // sorted by real part, then imaginary part
        double tol;
    };
    // The bounds differ by case; ten integer roots are the most sensitive to the rounding of their
    // expanded coefficients, so they get the loosest bound.
    const std::vector<Case> cases = {
        {"ten integers", {C(1), C(2), C(3), C(4), C(5), C(6), C(7), C(8), C(9), C(10)}, 1e-7},
        {"pairs and reals",
         {C(-3, 0), C(-0.5, -4), C(-0.5, 4), C(0.25, 0), C(1, -1), C(1, 1), C(2, -0.5), C(2, 0.5)},
         1e-11},
        {"widely spread", {C(-1000), C(-0.001), C(0.5), C(30)}, 1e-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> cf = fromRoots(c.roots);
        const int32_t deg = static_cast<int32_t>(cf.size()) - 1;
        PVECTOR coef = vec(cf), xr, xi;
        matrices::DIMVECTOR(xr, deg);
        matrices::DIMVECTOR(xi, deg);
        ASSERT_EQ(eigen::ROOTPOL(coef, deg, xr, xi), matrices::MAT_OK);
        std::vector<C> got;
        for (int32_t k = 1; k <= deg; ++k) {
            got.emplace_back(xr[k], xi[k]);
            if (k > 1) {
                EXPECT_LE(xr[k - 1], xr[k]) << "sorted by real part";
            }
        }
        // Members of a conjugate pair share a real part; compare as sorted lists.
        auto less = [](const C& a, const C& b) {
            return std::fabs(a.real() - b.real()) > 1e-6 ? a.real() < b.real() : a.imag() < b.imag();
        };
        std::sort(got.begin(), got.end(), less);
        for (int32_t k = 0; k < deg; ++k) {
            // The bound grows with the root's size. For -1000 it becomes 1e-6, for -0.001 it stays
            // 1e-9.
            const double scale = std::max(1.0, std::abs(c.roots[k]));
            EXPECT_NEAR(got[k].real(), c.roots[k].real(), c.tol * scale) << "root " << k;
            EXPECT_NEAR(got[k].imag(), c.roots[k].imag(), c.tol * scale) << "root " << k;
        }
    }
}

TEST(EigenRootpol, RefusesWhatItCannotSolve) {
    PVECTOR xr, xi;
    matrices::DIMVECTOR(xr, 2);
    matrices::DIMVECTOR(xi, 2);
    // A sentinel that must survive all three refusals.
    xr[1] = 7.0;
    // The leading coefficient is zero.
    PVECTOR zeroLead = vec({1.0, 2.0, 0.0});
    EXPECT_EQ(eigen::ROOTPOL(zeroLead, 2, xr, xi), matrices::MAT_BAD_ARG);
    PVECTOR constant = vec({3.0});
    EXPECT_EQ(eigen::ROOTPOL(constant, 0, xr, xi), matrices::MAT_BAD_ARG);
    PVECTOR cubic = vec({1.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(eigen::ROOTPOL(cubic, 3, xr, xi), matrices::MAT_BAD_ARG);  // outputs too short
    EXPECT_EQ(xr[1], 7.0);
}

// A NaN coefficient keeps the iteration from converging.
TEST(EigenRootpol, NonConvergencePassesPartialOutputOn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PVECTOR coef = vec({1.0, nan, 2.0, 1.0}), xr, xi;
    matrices::DIMVECTOR(xr, 3);
    matrices::DIMVECTOR(xi, 3);
    xr[3] = 42.0;
    EXPECT_EQ(eigen::ROOTPOL(coef, 3, xr, xi), matrices::MAT_NON_CONV);
    EXPECT_EQ(xr[3], 42.0);  // not shifted
}

TEST(EigenBalance, DiagonalMatrixUnchanged) {
    // A diagonal matrix, including a tiny entry, must come back bit for bit unchanged.
    PMATRIX a = mat({{3, 0, 0}, {0, -2, 0}, {0, 0, 1e-9}});
    eigen::BALANCE(a, 0, 2);
    const double want[3][3] = {{3, 0, 0}, {0, -2, 0}, {0, 0, 1e-9}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(a[i][j], want[i][j]);
}

TEST(EigenBalance, ScalesByPowersOfTwoKeepingEigenvalues) {
    // The off-diagonal entries differ in size by a factor of 1e6.
    PMATRIX a = mat({{1, 1000}, {0.001, 1}});
    eigen::BALANCE(a, 0, 1);
    EXPECT_EQ(a[0][0], 1.0);
    EXPECT_EQ(a[1][1], 1.0);
    EXPECT_EQ(a[0][1] * a[1][0], 1000.0 * 0.001);  // similarity: the product is kept
    const double scale = a[1][0] / 0.001;
    // exp2(round(log2(s))) equals s only when s is an exact power of two.
    EXPECT_EQ(scale, std::exp2(std::round(std::log2(scale))));  // a power of 2
    // balanced: the two off-diagonal norms now lie within a factor 4 of each other
    EXPECT_LT(std::fabs(a[0][1]) / std::fabs(a[1][0]), 4.0);
    EXPECT_GT(std::fabs(a[0][1]) / std::fabs(a[1][0]), 0.25);
}

TEST(EigenBalance, InfiniteElementDoesNotHang) {
    const double inf = std::numeric_limits<double>::infinity();
    // Balancing must return despite the infinity and leave a[0][1] as it was.
    PMATRIX a = mat({{1, 2}, {inf, 1}});
    eigen::BALANCE(a, 0, 1);
    EXPECT_EQ(a[0][1], 2.0);
}

TEST(EigenHqr, OneByOne) {
    // A 1 by 1 matrix with the bounds 0 to 0.
    PMATRIX a = mat({{-3.5}});
    PVECTOR re, im;
    matrices::DIMVECTOR(re, 0);
    matrices::DIMVECTOR(im, 0);
    EXPECT_EQ(eigen::HQR(a, 0, 0, re, im), matrices::MAT_OK);
    EXPECT_EQ(re[0], -3.5);
    EXPECT_EQ(im[0], 0.0);
}

// The tridiagonal matrix (-1, 2, -1) of order n has the eigenvalues 2 - 2 cos(k pi / (n + 1)).
TEST(EigenHqr, SecondDifferenceMatrixOnShiftedBounds) {
    // The bounds are 2 to 8 in a matrix dimensioned to 8, so rows 0 and 1 lie outside the range
    // and stay unused.
    const int32_t n = 7, lb = 2, ub = lb + n - 1;
    PMATRIX a;
    matrices::DIMMATRIX(a, ub, ub);
    for (int32_t i = lb; i <= ub; ++i) {
        a[i][i] = 2.0;
        if (i > lb) a[i][i - 1] = -1.0;
        if (i < ub) a[i][i + 1] = -1.0;
    }
    PVECTOR re, im;
    matrices::DIMVECTOR(re, ub);
    matrices::DIMVECTOR(im, ub);
    // Sentinels outside the range; re[1] must stay untouched.
    re[0] = re[1] = 99.0;
    ASSERT_EQ(eigen::HQR(a, lb, ub, re, im), matrices::MAT_OK);
    EXPECT_EQ(re[1], 99.0);
    std::vector<double> got;
    for (int32_t i = lb; i <= ub; ++i) {
        got.push_back(re[i]);
        EXPECT_EQ(im[i], 0.0);
    }
    std::sort(got.begin(), got.end());
    // For n = 7 the smallest eigenvalue is 2 - 2 cos(pi/8), about 0.152.
    for (int32_t k = 1; k <= n; ++k)
        EXPECT_NEAR(got[k - 1], 2.0 - 2.0 * std::cos(k * M_PI / (n + 1)), 1e-13);
}

// Sum and product of the eigenvalues against trace and determinant of a general
// Hessenberg matrix with a complex pair.
TEST(EigenHqr, TraceAndDeterminant) {
    // Entries below the subdiagonal are zero, so the matrix is already Hessenberg.
    PMATRIX a = mat({{4, -2, 1, 3}, {3, 1, -1, 2}, {0, 5, 2, -4}, {0, 0, 1, -3}});
    // determinant by expansion, computed exactly in integers
    const double det = [] {
        // Expands along the first row using 3 by 3 cofactors. The entries are small integers, so
        // the result is exact in double precision.
        const double m[4][4] = {{4, -2, 1, 3}, {3, 1, -1, 2}, {0, 5, 2, -4}, {0, 0, 1, -3}};
        double d = 0;
        auto det3 = [&](int skip) {
            int c[3], k = 0;
            for (int j = 0; j < 4; ++j)
                if (j != skip) c[k++] = j;
            return m[1][c[0]] * (m[2][c[1]] * m[3][c[2]] - m[2][c[2]] * m[3][c[1]]) -
                   m[1][c[1]] * (m[2][c[0]] * m[3][c[2]] - m[2][c[2]] * m[3][c[0]]) +
                   m[1][c[2]] * (m[2][c[0]] * m[3][c[1]] - m[2][c[1]] * m[3][c[0]]);
        };
        for (int j = 0; j < 4; ++j) d += (j % 2 ? -1 : 1) * m[0][j] * det3(j);
        return d;
    }();
    PVECTOR re, im;
    matrices::DIMVECTOR(re, 3);
    matrices::DIMVECTOR(im, 3);
    ASSERT_EQ(eigen::HQR(a, 0, 3, re, im), matrices::MAT_OK);
    // The sum of the eigenvalues must equal the trace, 4 + 1 + 2 - 3 = 4.
    std::complex<double> sum = 0.0, prod = 1.0;
    bool complexPair = false;
    for (int32_t i = 0; i <= 3; ++i) {
        sum += std::complex<double>(re[i], im[i]);
        prod *= std::complex<double>(re[i], im[i]);
        if (im[i] != 0.0) {
            complexPair = true;
            // a pair sits on neighbouring indices, negative imaginary part first
            if (im[i] < 0.0) {
                ASSERT_LT(i, 3);
                EXPECT_EQ(re[i + 1], re[i]);
                EXPECT_EQ(im[i + 1], -im[i]);
            }
        }
    }
    EXPECT_TRUE(complexPair);
    EXPECT_NEAR(sum.real(), 4.0, 1e-12);
    EXPECT_NEAR(sum.imag(), 0.0, 1e-12);
    // The product must equal the determinant within a relative bound of 1e-10.
    EXPECT_NEAR(prod.real(), det, 1e-10 * std::fabs(det));
    EXPECT_NEAR(prod.imag(), 0.0, 1e-10 * std::fabs(det));
}

TEST(EigenHqr, NonConvergenceKeepsRootsFound) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // the last row deflates at once; the block above it holds a value that never converges
    PMATRIX a = mat({{nan, 2, 3, 4}, {1, 1, 2, 3}, {0, 1, 2, 2}, {0, 0, 0, 5}});
    PVECTOR re, im;
    matrices::DIMVECTOR(re, 3);
    matrices::DIMVECTOR(im, 3);
    // A sentinel at an index HQR never fills before it fails.
    re[0] = 11.0;
    EXPECT_EQ(eigen::HQR(a, 0, 3, re, im), matrices::MAT_NON_CONV);
    EXPECT_EQ(re[3], 5.0);
    EXPECT_EQ(im[3], 0.0);
    EXPECT_EQ(re[0], 11.0);
}

TEST(EigenHqr, RefusesRangeOutsideMatrix) {
    PMATRIX a = mat({{1, 2}, {3, 4}});
    PVECTOR re, im;
    matrices::DIMVECTOR(re, 2);
    matrices::DIMVECTOR(im, 2);
    // ub = 2 lies outside the 2 by 2 matrix, whose indices run 0 to 1. The matrix must be left
    // unchanged.
    EXPECT_EQ(eigen::HQR(a, 0, 2, re, im), matrices::MAT_BAD_ARG);
    EXPECT_EQ(a[1][0], 3.0);
}
