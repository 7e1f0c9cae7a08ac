/*
 * Exercises the matrix routines through gtest: vector and matrix allocation limits, row, column
 * and range helpers, Gauss-Jordan solving and inversion with its pivot threshold, Cholesky
 * factorisation, and singular value decomposition with value zeroing and minimum-norm solving. The
 * local builders turn nested lists into fixtures through testsupport. svdError measures how well a
 * decomposition rebuilds A and how orthogonal its factors are, so that many SVD cases share one
 * tolerance. Each test allocates its own arrays, so no state passes between tests.
 */
#include "regression/matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>
#include "tests/support/arrays.h"

using namespace matrices;

namespace {

// Matrix from rows, stored from index lb on.
PMATRIX make(std::initializer_list<std::initializer_list<double>> rows, int32_t lb = 1) {
    // The shared builder puts rows at indices lb.. and each inner list's entries at columns lb...
    // For example, make({{1, 2, 3}, {4, 5, 6}}, 0) holds 3 at a[0][2], which the helper test
    // relies on.
    return testsupport::matrixOf<PMATRIX>(rows, lb);
}

PVECTOR vec(std::initializer_list<double> v, int32_t lb = 1) { return testsupport::vectorOf<PVECTOR>(v, lb); }

// max |U.diag(S).V' - A0| and max |V'V - I| and max |U'U - I| over lb..m x lb..n.
double svdError(const PMATRIX& U, const PVECTOR& S, const PMATRIX& V, const PMATRIX& A0, int32_t lb,
                int32_t m, int32_t n) {
    // e is a running maximum of absolute differences, so starting at 0 is enough.
    double e = 0;
    for (int32_t i = lb; i <= m; ++i)
        for (int32_t j = lb; j <= n; ++j) {
            double s = 0;
            // This rebuilds A[i][j] as the sum over k of U[i][k]·S[k]·V[j][k]. V is read as [j][k]
            // because the product uses V transposed.
            for (int32_t k = lb; k <= n; ++k) s += U[i][k] * S[k] * V[j][k];
            e = std::max(e, std::fabs(s - A0[i][j]));
        }
    // The second pass checks orthonormality. V'V must be the full n x n identity, while U'U is
    // checked only where both singular values are positive.
    for (int32_t i = lb; i <= n; ++i)
        for (int32_t j = lb; j <= n; ++j) {
            double v = 0, u = 0;
            // v collects (V'V)[i][j] over the n rows of V, and u collects (U'U)[i][j] over the m
            // rows of U.
            for (int32_t k = lb; k <= n; ++k) v += V[k][i] * V[k][j];
            for (int32_t k = lb; k <= m; ++k) u += U[k][i] * U[k][j];
            // (i == j) converts to 1 or 0, which is the identity's entry.
            e = std::max(e, std::fabs(v - (i == j)));
            // Columns of U belonging to zero singular values are zero, not unit.
            if (S[i] > 0 && S[j] > 0) e = std::max(e, std::fabs(u - (i == j)));
        }
    return e;
}

}  // namespace

// The limits shown here: a double vector takes upper bound 8190 but not 8191, an integer vector
// takes 40000 but not 40001, and a matrix takes 40000 rows but not 8191 columns. A refused
// allocation leaves a null handle, and every allocated element starts at 0.
TEST(Matrices, AllocationBounds) {
    PVECTOR v;
    DIMVECTOR(v, 8190);
    ASSERT_FALSE(v.isNull());
    EXPECT_EQ(v.ubound(), 8190);
    EXPECT_EQ(v[8190], 0.0);
    // Indices run from 0 to the upper bound inclusive, so bound 8190 gives 8191 elements.
    EXPECT_EQ(v[0], 0.0);
    DIMVECTOR(v, 8191);
    // Allocating again with a bound that is too large leaves the handle null; the previous vector
    // is not kept.
    EXPECT_TRUE(v == nullptr);
    DIMVECTOR(v, -1);
    EXPECT_TRUE(v.isNull());
    DELVECTOR(v, 5);  // releasing a null vector does nothing
    EXPECT_TRUE(v.isNull());

    PINTVECTOR iv;
    DIMINTVECTOR(iv, 40000);
    ASSERT_FALSE(iv.isNull());
    EXPECT_EQ(iv[40000], 0);
    DIMINTVECTOR(iv, 40001);
    EXPECT_TRUE(iv.isNull());

    PMATRIX a;
    // An upper column bound of 0 still gives one column, index 0.
    DIMMATRIX(a, 40000, 0);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a[40000][0], 0.0);
    DIMMATRIX(a, 2, 8191);
    EXPECT_TRUE(a.isNull());
    DIMMATRIX(a, 3, 4);
    // Row 0 and column 0 are zeroed as well, not only the 1-based part.
    for (int32_t i = 0; i <= 3; ++i)
        for (int32_t j = 0; j <= 4; ++j) EXPECT_EQ(a[i][j], 0.0);
    DELMATRIX(a, 3, 4);
    EXPECT_TRUE(a.isNull());
}

TEST(Matrices, HelpersAndExtremes) {
    PMATRIX a = make({{1, 2, 3}, {4, 5, 6}}, 0);
    SWAPROWS(0, 1, a, 0, 1);  // columns 0..1 only
    EXPECT_EQ(a[0][0], 4);
    EXPECT_EQ(a[0][1], 5);
    EXPECT_EQ(a[0][2], 3);
    // After the row swap, row 0 is 4 5 3 and row 1 is 1 2 6. Swapping columns 0 and 2 over rows
    // 0..1 gives a[0][0] = 3 and a[1][2] = 1.
    SWAPCOLS(0, 2, a, 0, 1);
    EXPECT_EQ(a[0][0], 3);
    EXPECT_EQ(a[1][2], 1);
    // A range outside the matrix is left alone.
    SWAPROWS(0, 7, a, 0, 2);
    EXPECT_EQ(a[0][0], 3);

    PVECTOR x = vec({3, -1, 7, -1, 7}, 0);
    EXPECT_EQ(MIN(x, 0, 4), -1);
    EXPECT_EQ(MAX(x, 0, 4), 7);
    // A one-element range returns that element.
    EXPECT_EQ(MIN(x, 2, 2), 7);
    EXPECT_EQ(MIN(x, 3, 1), -1);  // empty range: X[Lbound]
    // MAX follows the same empty-range rule and returns X[3] = -1.
    EXPECT_EQ(MAX(x, 3, 1), -1);
    // x is now {3, NaN, 7, -1, 7}, so the NaN sits between the candidates.
    x[1] = std::nan("");
    EXPECT_EQ(MIN(x, 0, 4), -1);  // a NaN never replaces the running value
    // A refusal shows as a return of 0, not as any element of x.
    EXPECT_EQ(MIN(x, 0, 9), 0.0);  // range beyond the vector: refused

    PVECTOR y;
    DIMVECTOR(y, 4);
    // Only indices 2..4 are copied, so y[0] and y[1] keep the zeros from allocation.
    COPYVECTOR(y, x, 2, 4);
    EXPECT_EQ(y[2], 7);
    EXPECT_EQ(y[1], 0);
    // Rows 0..1 of column 2 of a go into y[0..1].
    COPYVECTORFROMCOL(y, a, 0, 1, 2);
    EXPECT_EQ(y[0], a[0][2]);
    EXPECT_EQ(y[1], a[1][2]);
    // The reverse copy writes y[0..1] into column 0 of a.
    COPYCOLFROMVECTOR(a, y, 0, 1, 0);
    EXPECT_EQ(a[1][0], y[1]);
    PMATRIX b;
    DIMMATRIX(b, 1, 2);
    // The arguments are destination, source, lower row, lower column, upper row, upper column.
    // Only rows 0..1 by columns 1..2 are copied, so b[0][0] keeps its 0.
    COPYMATRIX(b, a, 0, 1, 1, 2);
    EXPECT_EQ(b[0][0], 0);
    EXPECT_EQ(b[1][2], a[1][2]);
}

TEST(Matrices, GaussJordanSolvesAndInverts) {
    {
        PMATRIX a = make({{4}}), ai;
        PVECTOR b = vec({2}), x;
        DIMMATRIX(ai, 1, 1);
        DIMVECTOR(x, 1);
        // GAUSSJORDAN writes the inverse into ai and the solution of A x = b into x. For [4] and b
        // = 2 these are 0.25 and 0.5.
        ASSERT_EQ(GAUSSJORDAN(a, b, 1, 1, ai, x), MAT_OK);
        EXPECT_EQ(ai[1][1], 0.25);
        EXPECT_EQ(x[1], 0.5);
        // A zero pivot, and below it a NaN pivot, both give MAT_SINGUL.
        a[1][1] = 0;
        EXPECT_EQ(GAUSSJORDAN(a, b, 1, 1, ai, x), MAT_SINGUL);
        a[1][1] = std::nan("");
        EXPECT_EQ(GAUSSJORDAN(a, b, 1, 1, ai, x), MAT_SINGUL);
    }
    {
        // The largest element sits off the diagonal: pivoting and unscrambling give the inverse.
        PMATRIX a = make({{0, 2, 1}, {1, 0, 9}, {3, 1, 0}}, 0), ai;
        // b holds the row sums of A (3, 10, 4), so the exact solution is all ones.
        PVECTOR b = vec({3, 10, 4}, 0), x;
        DIMMATRIX(ai, 2, 2);
        DIMVECTOR(x, 2);
        // The bounds 0..2 check that a lower bound other than 1 is handled.
        ASSERT_EQ(GAUSSJORDAN(a, b, 0, 2, ai, x), MAT_OK);
        for (int i = 0; i <= 2; ++i) {
            EXPECT_NEAR(x[i], 1.0, 1e-15);
            for (int j = 0; j <= 2; ++j) {
                double s = 0;
                for (int k = 0; k <= 2; ++k) s += a[i][k] * ai[k][j];
                // A·Ai is compared with the identity entry by entry.
                EXPECT_NEAR(s, i == j, 1e-15);
            }
        }
        EXPECT_EQ(a[1][2], 9);  // A and B unchanged
        EXPECT_EQ(b[1], 10);
    }
    {
        // Inverse of the 4 x 4 Hilbert matrix, known in integers.
        PMATRIX h, hi;
        DIMMATRIX(h, 4, 4);
        DIMMATRIX(hi, 4, 4);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) h[i][j] = 1.0 / (i + j - 1);
        const double want[4][4] = {{16, -120, 240, -140},
                                   {-120, 1200, -2700, 1680},
                                   {240, -2700, 6480, -4200},
                                   {-140, 1680, -4200, 2800}};
        ASSERT_EQ(INVMAT(h, 1, 4, hi), MAT_OK);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(hi[i + 1][j + 1], want[i][j], 1e-9 * std::fabs(want[i][j]));
    }
    {
        PMATRIX a = make({{1, 2}, {2, 4}}), ai;
        DIMMATRIX(ai, 2, 2);
        // The second row is twice the first, so the second pivot vanishes.
        EXPECT_EQ(INVMAT(a, 1, 2, ai), MAT_SINGUL);
        EXPECT_EQ(INVMAT(a, 1, 3, ai), MAT_BAD_ARG);  // beyond the matrix: refused
    }
}

TEST(Matrices, GaussJordanPivotTolerance) {
    // A pivot is singular only when its magnitude lies strictly below 2^-52.
    struct Case { double a; int32_t code; };
    // Hex literals fix the values exactly: 2^-52, its negative, the largest double below 2^-52,
    // -2^-53 and zero.
    const Case cases[] = {{0x1p-52, MAT_OK},         {-0x1p-52, MAT_OK},
                          {0x1.fffffffffffffp-53, MAT_SINGUL}, {-0x1p-53, MAT_SINGUL},
                          {0.0, MAT_SINGUL}};
    for (const auto& c : cases) {
        PMATRIX a = make({{c.a}}), ai;
        PVECTOR b = vec({1}), x;
        DIMMATRIX(ai, 1, 1);
        DIMVECTOR(x, 1);
        EXPECT_EQ(GAUSSJORDAN(a, b, 1, 1, ai, x), c.code) << c.a;
        // INVMAT must apply the same threshold as GAUSSJORDAN.
        EXPECT_EQ(INVMAT(a, 1, 1, ai), c.code) << c.a;
        if (c.code == MAT_OK) {
            // A single division gives the result, so exact equality is expected.
            EXPECT_EQ(ai[1][1], 1.0 / c.a);
            EXPECT_EQ(x[1], 1.0 / c.a);
        }
    }
    // The threshold holds at later steps too: diag(1, d) pivots on 1 first, then on d.
    for (const auto& c : cases) {
        // The pivot of 1 passes first, so the threshold is tested at the second elimination step.
        PMATRIX a = make({{1, 0}, {0, c.a}}), ai;
        DIMMATRIX(ai, 2, 2);
        EXPECT_EQ(INVMAT(a, 1, 2, ai), c.code) << c.a;
    }
}

TEST(Matrices, Cholesky) {
    // The matrix is symmetric positive definite with an integer factor, so every entry of L is
    // known exactly.
    PMATRIX a = make({{4, 12, -16}, {12, 37, -43}, {-16, -43, 98}}), l;
    DIMMATRIX(l, 3, 3);
    l[1][2] = 99;  // the upper triangle is not written
    ASSERT_EQ(CHOLESKY(a, 1, 3, l), MAT_OK);
    const double want[3][3] = {{2, 0, 0}, {6, 1, 0}, {-8, 5, 3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) EXPECT_NEAR(l[i + 1][j + 1], want[i][j], 1e-14);
    EXPECT_EQ(l[1][2], 99);

    // The zero second diagonal entry makes the matrix only semidefinite.
    PMATRIX d = make({{2, 0, 0}, {0, 0, 0}, {0, 0, 3}});
    EXPECT_EQ(CHOLESKY(d, 1, 3, l), MAT_NOT_PD);
}

TEST(Matrices, SingularValueDecomposition) {
    struct Case {
        // SV_DECOMP overwrites A with U, which is why each case copies A into a0 before
        // decomposing and passes c.a as U to svdError.
        PMATRIX a;
        int32_t m, n;
        std::vector<double> s;  // reference singular values in column order
    };
    std::vector<Case> cases;
    // Diagonal: values come out in column order, unsorted.
    cases.push_back({make({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}), 3, 3, {1, 3, 2}});
    cases.push_back({make({{3, 0}, {4, 5}}), 2, 2, {2.2360679774997896964, 6.7082039324993690892}});
    // Rank-deficient matrices whose reduction needs the cancellation step.
    cases.push_back({make({{1, 1, 1, 0}, {0, -1, 0, 1}, {2, -1, 2, 1}, {-1, -1, -1, 2}}), 4, 4,
                     {3.4641016151377545871, 0, 3.0204479180442195716, 0.93642638492427126302}});
    cases.push_back({make({{0, -1, -2}, {0, 0, 0}, {0, -3, 0}, {0, 3, 3}}), 4, 3,
                     {0, 5.2346684948515488388, 2.1443520580838912723}});
    for (auto& c : cases) {
        PMATRIX a0, v;
        PVECTOR s;
        DIMMATRIX(a0, c.m, c.n);
        COPYMATRIX(a0, c.a, 1, 1, c.m, c.n);
        DIMMATRIX(v, c.n, c.n);
        DIMVECTOR(s, c.n);
        // The arguments are the lower bound, row count m and column count n. SV_DECOMP fills
        // s[1..n] and v.
        ASSERT_EQ(SV_DECOMP(c.a, 1, c.m, c.n, s, v), MAT_OK);
        EXPECT_LT(svdError(c.a, s, v, a0, 1, c.m, c.n), 1e-14);
        for (int32_t j = 1; j <= c.n; ++j) {
            EXPECT_GE(s[j], 0.0);
            // The tolerance is eight times 1e-14, on absolute singular values of up to about 6.7.
            EXPECT_NEAR(s[j], c.s[j - 1], 1e-14 * 8) << "column " << j;
        }
    }
}

TEST(Matrices, SvdRandomRankDeficientMatricesReconstruct) {
    // Small integer matrices with copied columns: every decomposition must reproduce A.
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator keeps the 3000 cases repeatable. The shift drops
    // the low bits, which have short periods.
    auto next = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int t = 0; t < 3000; ++t) {
        // m lies in 2..7 and n in 1..m, so every shape is at least as tall as it is wide.
        const int32_t m = 2 + next() % 6, n = 1 + next() % m;
        PMATRIX a, a0, v;
        PVECTOR s;
        DIMMATRIX(a, m, n);
        for (int32_t i = 1; i <= m; ++i)
            for (int32_t j = 1; j <= n; ++j) a[i][j] = static_cast<int>(next() % 7) - 3;
        // From the second column on, each column is replaced with probability one third by a copy
        // of an earlier column, which forces rank deficiency.
        for (int32_t j = 2; j <= n; ++j)
            if (next() % 3 == 0) {
                const int32_t c = 1 + next() % (j - 1);
                for (int32_t i = 1; i <= m; ++i) a[i][j] = a[i][c];
            }
        DIMMATRIX(a0, m, n);
        COPYMATRIX(a0, a, 1, 1, m, n);
        DIMMATRIX(v, n, n);
        DIMVECTOR(s, n);
        ASSERT_EQ(SV_DECOMP(a, 1, m, n, s, v), MAT_OK);
        ASSERT_LT(svdError(a, s, v, a0, 1, m, n), 1e-12) << "case " << t;
    }
}

TEST(Matrices, SvdRefusesBadShapes) {
    PMATRIX a = make({{1, 2, 3}, {4, 5, 6}}), v;
    PVECTOR s;
    DIMMATRIX(v, 3, 3);
    DIMVECTOR(s, 3);
    EXPECT_EQ(SV_DECOMP(a, 1, 2, 3, s, v), MAT_BAD_ARG);  // fewer rows than columns
    // A refused call leaves A unchanged.
    EXPECT_EQ(a[1][1], 1);
    EXPECT_EQ(SV_DECOMP(a, 1, 5, 3, s, v), MAT_BAD_ARG);  // rows beyond the matrix
    PMATRIX inf = make({{1, 0}, {0, INFINITY}});
    // An infinite entry keeps the iteration from converging, and this is reported as MAT_NON_CONV.
    EXPECT_EQ(SV_DECOMP(inf, 1, 2, 2, s, v), MAT_NON_CONV);
}

TEST(Matrices, SetZeroAndMinimumNormSolve) {
    // The cutoff is the relative tolerance times the largest value, 5e-4 · 4 = 2e-3. Values
    // strictly below it become 0.
    PVECTOR s = vec({4, 1e-3, 2e-3});
    SV_SETZERO(s, 1, 3, 5e-4);  // threshold exactly 2e-3: kept
    EXPECT_EQ(s[1], 4);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[3], 2e-3);

    // Two equal columns: once the tiny value is zeroed, both get the same coefficient.
    PMATRIX a = make({{1, 1}, {2, 2}, {3, 3}}), v;
    PVECTOR w, b = vec({2, 4, 6}), x;
    DIMMATRIX(v, 2, 2);
    DIMVECTOR(w, 2);
    DIMVECTOR(x, 2);
    ASSERT_EQ(SV_DECOMP(a, 1, 3, 2, w, v), MAT_OK);
    // The matrix has rank one, so the smaller singular value is rounding noise.
    EXPECT_LT(std::min(w[1], w[2]), 1e-15 * std::max(w[1], w[2]));
    // Three machine epsilons relative to the largest value are enough to zero the noise value.
    SV_SETZERO(w, 1, 2, 3 * 0x1p-52);
    EXPECT_EQ(std::min(w[1], w[2]), 0.0);
    // With one value zeroed, the only direction left gives x1 + x2 = 2 at its minimum norm, x =
    // (1, 1).
    ASSERT_EQ(SV_SOLVE(a, w, v, b, 1, 3, 2, x), MAT_OK);
    EXPECT_NEAR(x[1], 1.0, 1e-14);
    EXPECT_NEAR(x[2], 1.0, 1e-14);
}
