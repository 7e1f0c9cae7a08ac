/*
 * Checks the weighted straight-line fit and the Gauss-Jordan solver on small systems worked by
 * hand. Each test reads the result code through MATHERR() before looking at values, and refused
 * inputs must leave the outputs and the determinant as they were.
 */
#include <gtest/gtest.h>

#include "curvefit/ugausjor.h"
#include "curvefit/ulinfit.h"
#include "curvefit/utypes.h"
#include "tests/support/arrays.h"

using namespace utypes;

namespace {

TVector vec(std::initializer_list<double> v) { return testsupport::vectorOf<TVector>(v); }

TMatrix mat(std::initializer_list<std::initializer_list<double>> rows) { return testsupport::matrixOf<TMatrix>(rows); }

}  // namespace

TEST(Wlinfit, ExactLineAndScaledVariance) {
    for (double s : {1.0, 2.0}) {
        TVector X = vec({0, 1, 2}), Y = vec({1, 3, 5}), S = vec({s, s, s}), B = vec({0, 0});
        TMatrix V = mat({{0, 0}, {0, 0}});
        ulinfit::WLINFIT(X, Y, S, 0, 2, B, V);
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_NEAR(B[0], 1.0, 1e-14);
        EXPECT_NEAR(B[1], 2.0, 1e-14);
        // The weights are 1/s^2, so the normal matrix is [[3, 3], [3, 5]]/s^2 with determinant
        // 6/s^4; its inverse s^2 [[5/6, -1/2], [-1/2, 1/2]] is what V must hold.
        const double f = s * s;
        EXPECT_NEAR(V[0][0], f * 5.0 / 6.0, 1e-14);
        EXPECT_NEAR(V[0][1], f * -0.5, 1e-14);
        EXPECT_NEAR(V[1][0], f * -0.5, 1e-14);
        EXPECT_NEAR(V[1][1], f * 0.5, 1e-14);
    }
}

TEST(Wlinfit, SingularCasesLeaveResultsAlone) {
    struct Case {
        int32_t lb, ub;
        double s1;
    };
    // Each case is expected to give MATSING: an empty range (Ub below Lb), a single point, and a
    // zero or a negative standard deviation inside the range; the 9s show that B and V are left
    // alone.
    for (const Case c : {Case{0, -1, 1.0}, Case{1, 1, 1.0}, Case{0, 2, 0.0}, Case{0, 2, -1.0}}) {
        TVector X = vec({0, 1, 2}), Y = vec({1, 3, 5}), S = vec({1, c.s1, 1}), B = vec({9, 9});
        TMatrix V = mat({{9, 9}, {9, 9}});
        // Clears the code from the previous case, so the MATSING checked below must come from this
        // call.
        SETERRCODE(MATOK);
        ulinfit::WLINFIT(X, Y, S, c.lb, c.ub, B, V);
        EXPECT_EQ(MATHERR(), MATSING);
        EXPECT_EQ(B[0], 9.0);
        EXPECT_EQ(V[1][1], 9.0);
    }
    // All x equal: no line.
    TVector X = vec({2, 2, 2}), Y = vec({1, 3, 5}), S = vec({1, 1, 1}), B = vec({9, 9});
    TMatrix V = mat({{9, 9}, {9, 9}});
    // With every x equal, the weighted spread of x is zero and no slope can be solved for.
    ulinfit::WLINFIT(X, Y, S, 0, 2, B, V);
    EXPECT_EQ(MATHERR(), MATSING);
}

TEST(GaussJordan, InverseDeterminantAndSolution) {
    TMatrix A = mat({{2, 1, 3}, {1, 3, 5}});
    double Det = 0;
    // Columns 0..1 hold the matrix and column 2 holds the right-hand side. The determinant is 6 -
    // 1 = 5 and the inverse is [[3, -1], [-1, 2]]/5; times (3, 5) this gives x = (0.8, 1.4), which
    // lands in column 2.
    ugausjor::GAUSSJORDAN(A, 0, 1, 2, Det);
    ASSERT_EQ(MATHERR(), MATOK);
    EXPECT_NEAR(Det, 5.0, 1e-14);
    EXPECT_NEAR(A[0][0], 0.6, 1e-15);
    EXPECT_NEAR(A[0][1], -0.2, 1e-15);
    EXPECT_NEAR(A[1][0], -0.2, 1e-15);
    EXPECT_NEAR(A[1][1], 0.4, 1e-15);
    EXPECT_NEAR(A[0][2], 0.8, 1e-15);
    EXPECT_NEAR(A[1][2], 1.4, 1e-15);
}

TEST(GaussJordan, PermutedSystemWithOffsetBounds) {
    // Rows 1..3 only; the pivots force row and column interchanges.
    TMatrix A = mat({{7, 7, 7, 7, 7},
                     {7, 0, 2, 1, 4},
                     {7, 1, 0, 9, 22},
                     {7, 5, 1, 0, 7}});
    double Det = 0;
    ugausjor::GAUSSJORDAN(A, 1, 3, 4, Det);
    ASSERT_EQ(MATHERR(), MATOK);
    // det [[0,2,1],[1,0,9],[5,1,0]] = 0 - 2*(0 - 45) + 1*(1 - 0) = 91
    EXPECT_NEAR(Det, 91.0, 1e-12);
    // The right-hand side column holds the solution.
    const double x1 = A[1][4], x2 = A[2][4], x3 = A[3][4];
    EXPECT_NEAR(0 * x1 + 2 * x2 + 1 * x3, 4.0, 1e-13);
    EXPECT_NEAR(1 * x1 + 0 * x2 + 9 * x3, 22.0, 1e-13);
    EXPECT_NEAR(5 * x1 + 1 * x2 + 0 * x3, 7.0, 1e-13);
    // The inverse times the matrix is the identity.
    const double M[3][3] = {{0, 2, 1}, {1, 0, 9}, {5, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += A[i + 1][k + 1] * M[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
        }
    // Outside the range nothing moved.
    EXPECT_EQ(A[0][0], 7.0);
    EXPECT_EQ(A[2][0], 7.0);
}

TEST(GaussJordan, AbsoluteSingularityAndDimensions) {
    TMatrix A = mat({{1e-17, 0}, {0, 1e-17}});
    double Det = 0;
    // Pivots of 1e-17 are reported as singular even though the determinant, 1e-34, is not zero.
    ugausjor::GAUSSJORDAN(A, 0, 1, 1, Det);
    EXPECT_EQ(MATHERR(), MATSING);

    TMatrix B = mat({{1, 0}, {0, 1}});
    Det = 42;
    // Ub 2 lies past the two rows given, so the call is refused with MATERRDIM and Det keeps 42.
    ugausjor::GAUSSJORDAN(B, 0, 2, 1, Det);
    EXPECT_EQ(MATHERR(), MATERRDIM);
    EXPECT_EQ(Det, 42.0);
}
