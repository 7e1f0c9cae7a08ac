/*
 * Checks the engine's vector allocation. DIMVECTOR and DIMINTVECTOR take an upper bound and give
 * indices 0 through that bound, all zeroed, and the vector stays null when the bound is negative
 * or above MAX_FLT or MAX_INT. DELVECTOR may be repeated on an already released vector.
 */
#include <gtest/gtest.h>

#include "kriging/untbk3d.h"

using namespace untbk3d;

TEST(KrigingVectors, BoundsDecideAllocation) {
    PVECTOR v;
    DIMVECTOR(v, -1);
    EXPECT_TRUE(v.null());
    DIMVECTOR(v, MAX_FLT + 1);
    EXPECT_TRUE(v.null());
    DIMVECTOR(v, 0);
    ASSERT_FALSE(v.null());
    EXPECT_EQ(v.ubound(), 0);
    EXPECT_EQ(v[0], 0.0);
    DIMVECTOR(v, MAX_FLT);
    ASSERT_FALSE(v.null());
    for (int i = 0; i <= MAX_FLT; ++i) ASSERT_EQ(v[i], 0.0) << i;

    PINTVECTOR iv;
    DIMINTVECTOR(iv, MAX_INT);
    ASSERT_FALSE(iv.null());
    EXPECT_EQ(iv[MAX_INT], 0);
    DIMINTVECTOR(iv, MAX_INT + 1);
    EXPECT_TRUE(iv.null());
}

TEST(KrigingVectors, ReleaseTwiceIsHarmless) {
    PVECTOR v;
    DELVECTOR(v, 5);
    EXPECT_TRUE(v.null());
    DIMVECTOR(v, 5);
    v[5] = 3.0;
    DELVECTOR(v, 5);
    EXPECT_TRUE(v.null());
    DELVECTOR(v, 5);
    EXPECT_TRUE(v.null());
    // A fresh allocation is zeroed again.
    DIMVECTOR(v, 5);
    EXPECT_EQ(v[5], 0.0);
}
