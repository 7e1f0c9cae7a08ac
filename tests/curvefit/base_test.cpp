/*
 * Tests the basic types and math helpers of the curve-fitting code: index-inclusive vector and
 * matrix handles with redimensioning, the error-coded functions EXPO, POWER and INTPOWER, slice
 * minimum and maximum, and small sign and swap routines. The math functions report through a
 * shared error code that MATHERR reads and SETERRCODE sets. Because that code is global state,
 * each check sets a known code before the call it examines.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "curvefit/umath.h"
#include "curvefit/umeansd.h"
#include "curvefit/uminmax.h"
#include "curvefit/utypes.h"

using namespace utypes;

TEST(Utypes, VectorBoundsAndRedimension) {
    TVector V;
    // Indices run from 0 to Ub inclusive, so a size of MAXSIZE gives Ub 32767, and sizes above
    // MAXSIZE or below 0 leave the vector empty.
    DIMVECTOR(V, MAXSIZE);
    EXPECT_EQ(V.Ub(), 32767);
    DIMVECTOR(V, MAXSIZE + 1);
    EXPECT_TRUE(V.empty());
    DIMVECTOR(V, 9);
    DIMVECTOR(V, -1);
    EXPECT_TRUE(V.empty());

    DIMVECTOR(V, 9);
    for (int i = 0; i <= 9; ++i) EXPECT_EQ(V[i], 0.0);
    for (int i = 0; i <= 9; ++i) V[i] = i + 1;
    // Shrinking keeps the leading elements; growing back to 9 zero-fills indices 5..9 rather than
    // bringing back the old values 6..10.
    DIMVECTOR(V, 4);
    ASSERT_EQ(V.Ub(), 4);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(V[i], i + 1);
    DIMVECTOR(V, 9);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(V[i], i + 1);
    for (int i = 5; i <= 9; ++i) EXPECT_EQ(V[i], 0.0);
}

TEST(Utypes, HandlesShareElements) {
    TVector A;
    DIMVECTOR(A, 3);
    // Copying gives a second handle on the same storage, so a write through B shows in A.
    TVector B = A;
    B[2] = 7.5;
    EXPECT_EQ(A[2], 7.5);
    EXPECT_TRUE(A.sharesWith(B));

    TIntVector I;
    DIMINTVECTOR(I, 2);
    EXPECT_EQ(I[2], 0);

    TMatrix M;
    DIMMATRIX(M, 2, 3);
    ASSERT_EQ(M.Ub(), 2);
    EXPECT_EQ(M[2].Ub(), 3);
    M[1][3] = 4.0;
    // Growing a matrix keeps existing entries and zero-fills the new ones, while a negative column
    // count empties it.
    DIMMATRIX(M, 3, 4);
    EXPECT_EQ(M[1][3], 4.0);
    EXPECT_EQ(M[3][4], 0.0);
    DIMMATRIX(M, 2, -1);
    EXPECT_TRUE(M.empty());
}

TEST(Umath, ExpoLimitsAndCode) {
    SETERRCODE(MATSING);
    // EXPO clears the earlier MATSING on success, unlike INTPOWER further down.
    EXPECT_EQ(umath::EXPO(0.0), 1.0);
    EXPECT_EQ(MATHERR(), FOK);

    EXPECT_EQ(umath::EXPO(-708.4), 0.0);
    EXPECT_EQ(MATHERR(), FUNDERFLOW);
    EXPECT_EQ(umath::EXPO(710.0), MAXNUM);
    EXPECT_EQ(MATHERR(), FOVERFLOW);
    // The limits themselves are computed.
    EXPECT_GT(umath::EXPO(MINLOG), 0.0);
    EXPECT_EQ(MATHERR(), FOK);
    EXPECT_LT(umath::EXPO(MAXLOG), INFINITY);
    EXPECT_EQ(MATHERR(), FOK);
}

TEST(Umath, PowerCases) {
    struct Case {
        double x, y, expected;
        int32_t code;
    };
    const Case cases[] = {
        {10.0, -6.0, 1.0000000000000006e-06, FOK},  // repeated squares of 0.1
        {2.0, 0.5, std::exp(0.5 * std::log(2.0)), FOK},
        {-8.0, 1.0 / 3.0, 0.0, FDOMAIN},
        {0.0, -1.0, MAXNUM, FSING},
        {0.0, 0.0, 1.0, FOK},
        {0.0, 2.5, 0.0, FOK},
        {-3.0, 0.0, 1.0, FOK},
        {-3.0, 1.0, -3.0, FOK},
        {-2.0, 3.0, -8.0, FOK},
        {10.0, 400.5, MAXNUM, FOVERFLOW},
        {10.0, -400.5, 0.0, FUNDERFLOW},
    };
    for (const auto& c : cases) {
        // The code is reset so that each case's expected code comes from its own call alone.
        SETERRCODE(FOK);
        EXPECT_EQ(umath::POWER(c.x, c.y), c.expected) << c.x << "^" << c.y;
        EXPECT_EQ(MATHERR(), c.code) << c.x << "^" << c.y;
    }
}

TEST(Umath, IntPowerInversionRules) {
    SETERRCODE(FOK);
    // (1e-200)^-2 is 1e400, which overflows to MAXNUM, while (1e200)^-2 gives 0 with no underflow
    // code.
    EXPECT_EQ(umath::INTPOWER(1e-200, -2), MAXNUM);
    EXPECT_EQ(MATHERR(), FOVERFLOW);
    SETERRCODE(FOK);
    EXPECT_EQ(umath::INTPOWER(1e200, -2), 0.0);
    EXPECT_EQ(MATHERR(), FOK);
    // The underflowed product is -0, whose sign counts as positive.
    EXPECT_EQ(umath::INTPOWER(-1e-200, -3), MAXNUM);
    EXPECT_DOUBLE_EQ(umath::INTPOWER(-1e-100, -3), -1e300);
    // Success leaves an earlier code in place.
    SETERRCODE(MATSING);
    EXPECT_EQ(umath::INTPOWER(3.0, 4), 81.0);
    EXPECT_EQ(MATHERR(), MATSING);
}

TEST(Umeansd, MinMaxSlices) {
    TVector X;
    DIMVECTOR(X, 2);
    X[0] = 3;
    X[1] = 1;
    X[2] = 1;
    EXPECT_EQ(umeansd::MIN(X, 0, 2), 1.0);
    // With reversed bounds, the result is the element at the first index: X[2] here and X[1]
    // below.
    EXPECT_EQ(umeansd::MIN(X, 2, 1), 1.0);
    EXPECT_EQ(umeansd::MAX(X, 0, 2), 3.0);
    EXPECT_EQ(umeansd::MAX(X, 1, 0), 1.0);
}

TEST(Uminmax, SmallRoutines) {
    // Zero counts as positive.
    EXPECT_EQ(uminmax::SGN(0.0), 1);
    EXPECT_EQ(uminmax::SGN(-0.5), -1);
    const double pz = 0.0, nz = -0.0;
    EXPECT_TRUE(std::signbit(uminmax::FMAX(nz, pz)));  // equal: the first argument
    double a = 1, b = 2;
    uminmax::FSWAP(a, b);
    EXPECT_EQ(a, 2.0);
    EXPECT_EQ(b, 1.0);
}
