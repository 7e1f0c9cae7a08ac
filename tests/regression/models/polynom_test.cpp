#include "regression/polynom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testutil.h"

using modeltest::filled;
using modeltest::vec;

TEST(ModelsPolynom, PolyAndFraction) {
    const auto c = vec({3.0, -2.0, 0.5, 0.25});
    EXPECT_EQ(polynom::POLY(7.0, c, 0), 3.0);
    // 3 - 2x + 0.5x^2 + 0.25x^3 at x = 2: 3 - 4 + 2 + 2
    EXPECT_DOUBLE_EQ(polynom::POLY(2.0, c, 3), 3.0);
    for (double x : {-1.5, 0.0, 0.3, 4.0}) EXPECT_EQ(polynom::RFRAC(x, c, 3, 0), polynom::POLY(x, c, 3));
    // (3 - 2x) / (1 + 0.5x + 0.25x^2) at x = 2: -1 / 3
    EXPECT_DOUBLE_EQ(polynom::RFRAC(2.0, c, 1, 2), -1.0 / 3.0);
}

// Real roots of degree 1 to 3, ascending; NaN marks "left as it was" (X starts at 99).
TEST(ModelsPolynom, ClosedFormRoots) {
    struct Case {
        std::vector<double> coef;
        int32_t nr;
        std::vector<double> roots;
    };
    const std::vector<Case> cases = {
        {{-6.0, 2.0}, 1, {3.0}},
        {{2.0, -3.0, 1.0}, 2, {1.0, 2.0}},
        {{-2.0, 3.0, 1.0}, 2, {-3.5615528128088303, 0.5615528128088303}},
        {{1.0, 0.0, 1.0}, 0, {}},                    // x^2 + 1
        {{0.0, 0.0, 2.0}, 2, {0.0, 0.0}},            // 2x^2: double root at 0
        {{-6.0, 11.0, -6.0, 1.0}, 3, {1.0, 2.0, 3.0}},
        {{10.0, 1.0, 0.0, 1.0}, 1, {-2.0}},          // (x + 2)(x^2 - 2x + 5)
        {{-8.0, 12.0, -6.0, 1.0}, 3, {2.0, 2.0, 2.0}},  // (x - 2)^3
        {{-3.0, 7.0, -5.0, 1.0}, 3, {1.0, 1.0, 3.0}},   // (x - 1)^2 (x - 3)
        {{1.0, 2.0, 0.0}, 0, {}},                    // leading coefficient 0
    };
    for (const auto& c : cases) {
        const int32_t deg = static_cast<int32_t>(c.coef.size()) - 1;
        auto coef = vec(c.coef);
        auto x = filled(deg, 99.0);
        SCOPED_TRACE(deg);
        ASSERT_EQ(polynom::ROOTPOL3(coef, deg, x), c.nr);
        for (int32_t i = 1; i <= c.nr; ++i) EXPECT_NEAR(x[i], c.roots[i - 1], 2e-7) << i;
        for (int32_t i = c.nr + 1; i <= deg; ++i) EXPECT_EQ(x[i], 99.0);
    }
    // Only the closed forms: degree 4 is not solved here.
    auto x = filled(4, 99.0);
    EXPECT_EQ(polynom::ROOTPOL3(vec({1, 1, 1, 1, 1}), 4, x), 0);
    EXPECT_EQ(x[1], 99.0);
}

TEST(ModelsPolynom, RealRootsOfAnyDegree) {
    // (x - 1)(x + 2)(x^2 + 1); R: polyroot(c(-2, 1, -1, 1, 1)) = 1, +-i, -2
    auto x = filled(4, 99.0);
    ASSERT_EQ(polynom::RROOTPOL(vec({-2.0, 1.0, -1.0, 1.0, 1.0}), 4, x), 2);
    EXPECT_NEAR(x[1], -2.0, 1e-12);
    EXPECT_NEAR(x[2], 1.0, 1e-12);
    EXPECT_EQ(x[3], 0.0);
    EXPECT_EQ(x[4], 0.0);

    // (x - 1)(x - 2)(x - 3)(x - 4)(x - 5)
    auto y = filled(5, 99.0);
    ASSERT_EQ(polynom::RROOTPOL(vec({-120.0, 274.0, -225.0, 85.0, -15.0, 1.0}), 5, y), 5);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_NEAR(y[i], i, 1e-9);

    // Degree 3 and below go the closed way.
    auto z = filled(3, 99.0);
    EXPECT_EQ(polynom::RROOTPOL(vec({-6.0, 11.0, -6.0, 1.0}), 3, z), 3);
    EXPECT_NEAR(z[3], 3.0, 1e-12);

    // A failing eigenvalue road (leading coefficient 0) leaves X alone.
    auto w = filled(4, 99.0);
    EXPECT_EQ(polynom::RROOTPOL(vec({1.0, 2.0, 3.0, 4.0, 0.0}), 4, w), 0);
    EXPECT_EQ(w[1], 99.0);
    EXPECT_EQ(w[4], 99.0);
}
