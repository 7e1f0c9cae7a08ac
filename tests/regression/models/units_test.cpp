/*
 * Exercises each regression model unit through the models catalogue. A test picks a model with
 * INITMODEL (via select), then checks its formula text, parameter range and names, its analytic
 * derivatives, its linearised start fits and its complete fits. The catalogue keeps the selected
 * model and each unit's constants as shared state between calls. So tests call defaults before and
 * after they switch models, and every test starts from the same settings. Coefficients are read
 * from index 0 and observations from index 1, which is how the loops below walk them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "regression/fitexlin.h"
#include "regression/fitexpo.h"
#include "regression/fitfrac.h"
#include "regression/fithill.h"
#include "regression/fitlogis.h"
#include "regression/fitmich.h"
#include "regression/fitpka.h"
#include "regression/fitpoly.h"
#include "regression/fitpower.h"
#include "regression/models.h"
#include "regression/regress.h"
#include "testutil.h"

using namespace modeltest;

namespace {

// Applies the constants in cst to the given model. An empty list is replaced by the single
// constant 0, so INITMODEL always gets a vector with at least one element.
void select(int32_t model, const std::vector<double>& cst) {
    auto c = vec(cst.empty() ? std::vector<double>{0.0} : cst);
    models::INITMODEL(model, 0, c);
}

// Restores the units' start-up settings.
void defaults() {
    // Each unit keeps its constants until it is selected again, so every unit that takes constants
    // is reselected here. TextsAndParameters shows why this matters: a refused degree 1 leaves the
    // earlier degree 2 in force.
    select(models::REG_POL, {2});
    select(models::REG_FRAC, {1, 1, 1});
    select(models::REG_EXPO, {1, 0});
    select(models::REG_LOGIS, {1});
}

}  // namespace

// Cases run in order and share catalogue state. The polynomial case with constant 1 therefore
// expects the quadratic text left by the case before it. A degree of 2.5 also yields the
// quadratic. A third fraction constant of 0.999 drops p0, just as 0 does elsewhere.
TEST(ModelsUnits, TextsAndParameters) {
    struct Case {
        int32_t model;
        std::vector<double> cst;
        std::string text;
        // When the constant term is left out, first rises to 1: the fraction without p0, the
        // exponential without Ymin and the logistic without A.
        int32_t first, last;
        std::vector<std::string> names;  // first..last
    };
    // The REG_MICH and REG_HILL names carry trailing blanks, and the comparison below is exact, so
    // the padding is part of what PARAMNAME must return.
    const std::vector<Case> cases = {
        {models::REG_POL, {2}, "y = b0 + b1.x + b2.x^2", 0, 2, {"b0", "b1", "b2"}},
        {models::REG_POL, {1}, "y = b0 + b1.x + b2.x^2", 0, 2, {"b0", "b1", "b2"}},  // refused
        {models::REG_POL, {2.5}, "y = b0 + b1.x + b2.x^2", 0, 2, {"b0", "b1", "b2"}},
        {models::REG_POL, {3}, "y = b0 + b1.x + b2.x^2 + b3.x^3", 0, 3, {"b0", "b1", "b2", "b3"}},
        {models::REG_FRAC, {2, 1, 1}, "y = (p0 + p1.x + p2.x^2) / (1 + q1.x)", 0, 3,
         {"p0", "p1", "p2", "q1"}},
        {models::REG_FRAC, {0, 3, 1}, "y = (p0 + p1.x + p2.x^2) / (1 + q1.x + q2.x^2 + q3.x^3)", 0,
         5, {"p0", "p1", "p2", "q1", "q2", "q3"}},
        {models::REG_FRAC, {1, 1, 0.999}, "y = (p1.x) / (1 + q1.x)", 1, 2, {"p1", "q1"}},
        {models::REG_EXPO, {2, 1}, "y = Ymin + A1.exp(-a1.x) + A2.exp(-a2.x)", 0, 4,
         {"Ymin", "A1", "a1", "A2", "a2"}},
        {models::REG_EXPO, {0, 0}, "y = A1.exp(-a1.x) + A2.exp(-a2.x)", 1, 4, {"A1", "a1", "A2", "a2"}},
        {models::REG_EXLIN, {}, "y = A[1 - exp(-k.x)] + B.x", 0, 2, {"A", "k", "B"}},
        {models::REG_POWER, {}, "y = A.x^n", 0, 1, {"A", "n"}},
        {models::REG_MICH, {}, "y = Ymax . x / (Km + x)", 0, 1, {"Ymax", "Km  "}},
        {models::REG_HILL, {}, "y = Ymax . x^n / (K^n + x^n)", 0, 2, {"Ymax", "K   ", "n   "}},
        {models::REG_LOGIS, {1}, "y = A + (B - A) / [1 + exp(-a.x + b)]", 0, 3, {"A", "B", "a", "b"}},
        {models::REG_LOGIS, {0}, "y = B / [1 + exp(-a.x + b)]", 1, 3, {"B", "a", "b"}},
        {models::REG_PKA, {}, "y = A + (B - A) / [1 + 10^(pKa - x)]", 0, 2, {"A", "B", "pKa"}},
    };
    // Starts from the known constants, whatever an earlier test left in the catalogue.
    defaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        select(c.model, c.cst);
        EXPECT_TRUE(models::modelAvailable());
        EXPECT_EQ(models::FUNCNAME(), c.text);
        EXPECT_EQ(models::FIRSTPARAM(), c.first);
        EXPECT_EQ(models::LASTPARAM(), c.last);
        // names is indexed from first. In the case with 0.999, first is 1, so i = 1 compares
        // PARAMNAME(1) with names[0], which is p1.
        for (int32_t i = c.first; i <= c.last; ++i) EXPECT_EQ(models::PARAMNAME(i), c.names[i - c.first]);
    }
    // An index past the power unit's last parameter (1), or below the pKa unit's first (0), gives
    // an empty name instead of failing.
    EXPECT_EQ(fitpower::PARAMNAME(2), "");
    EXPECT_EQ(fitpka::PARAMNAME(-1), "");
    // Selecting REG_IEXPO leaves no model available. The defaults call that follows restores a
    // usable selection for later tests.
    select(models::REG_IEXPO, {});
    EXPECT_FALSE(models::modelAvailable());
    defaults();
}

// Each unit's derivatives against central differences of its model value, through the
// catalogue's dispatch (the polynomial through the numerical derivative).
TEST(ModelsUnits, DerivativesMatchTheModel) {
    struct Case {
        int32_t model;
        // cst goes to select; b holds the coefficients at which derivatives are checked, indexed
        // from 0.
        std::vector<double> cst, b;
    };
    // In the second REG_LOGIS case first is 1, so the loop never perturbs or checks b[0]. The
    // value 123 there must not change any derivative the unit reports.
    const std::vector<Case> cases = {
        {models::REG_POL, {3}, {1.0, -2.0, 0.5, 0.1}},
        {models::REG_FRAC, {2, 2, 1}, {1.0, 2.0, 0.5, 0.3, 0.05}},
        {models::REG_FRAC, {1, 1, 0}, {0.0, 2.0, 0.3}},
        {models::REG_EXPO, {2, 1}, {1.0, 3.0, 2.0, 2.0, 0.3}},
        {models::REG_EXPO, {1, 0}, {0.0, 5.0, 0.5}},
        {models::REG_EXLIN, {}, {3.0, 0.4, 0.5}},
        {models::REG_POWER, {}, {2.0, 1.5}},
        {models::REG_MICH, {}, {5.0, 2.0}},
        {models::REG_HILL, {}, {7.0, 2.0, 1.5}},
        {models::REG_LOGIS, {1}, {1.0, 9.0, 0.8, 2.0}},
        {models::REG_LOGIS, {0}, {123.0, 9.0, 0.8, 2.0}},  // B[0] is no parameter here
        {models::REG_PKA, {}, {1.0, 9.0, 4.5}},
    };
    defaults();
    for (const auto& c : cases) {
        select(c.model, c.cst);
        SCOPED_TRACE(models::FUNCNAME());
        // The selected model's parameter range is copied into the regress globals before any
        // derivative is taken through the catalogue's dispatch.
        const int32_t first = models::FIRSTPARAM(), last = models::LASTPARAM();
        regress::FIRSTPARAM = first;
        regress::LASTPARAM = last;
        auto b = vec(c.b);
        // d has indices 0 to last, so every parameter index, including 0, has a slot.
        auto d = filled(last, 0.0);
        for (double x : {0.5, 1.7, 4.0}) {
            const double y = models::REGFUNC(x, b);
            // DERIVPROC receives the model function and the value y already computed at the same x
            // and b.
            models::DERIVPROC(models::REGFUNC, x, y, b, d);
            for (int32_t i = first; i <= last; ++i) {
                const double keep = b[i];
                // The step scales with the coefficient. For b = 2.0 it is 2e-5; for b = 0.1 the
                // floor of 1 keeps it at 1e-5.
                const double h = 1e-5 * std::fmax(1.0, std::fabs(keep));
                b[i] = keep + h;
                const double yp = models::REGFUNC(x, b);
                b[i] = keep - h;
                const double ym = models::REGFUNC(x, b);
                // Restoring the coefficient makes every other parameter, and every later x, use
                // the unperturbed b.
                b[i] = keep;
                const double num = (yp - ym) / (2.0 * h);
                // The tolerance is relative when the slope is larger than 1 and absolute 1e-6 when
                // it is smaller. The central difference's own error is of order h squared, far
                // below that.
                EXPECT_NEAR(d[i], num, 1e-6 * std::fmax(1.0, std::fabs(num))) << "x " << x << " i " << i;
            }
        }
    }
    defaults();
}

TEST(ModelsUnits, HillAtZero) {
    auto b = vec({7.0, 2.0, 1.5});
    // d starts at 5, so each zero checked below must really be written by DERIVPROC.
    auto d = filled(2, 5.0);
    EXPECT_EQ(fithill::REGFUNC(0.0, b), 0.0);
    fithill::DERIVPROC(0.0, 0.0, b, d);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], 0.0);
    // For exponents 0 and -1 the unit must return Ymax at x = 0 (7 here) and the derivative 1 in
    // b[0]. The other two derivatives are not checked in this branch.
    for (double n : {0.0, -1.0}) {
        b[2] = n;
        EXPECT_EQ(fithill::REGFUNC(0.0, b), 7.0);
        fithill::DERIVPROC(0.0, 7.0, b, d);
        EXPECT_EQ(d[0], 1.0);
    }
}

// Linearised first fits that are exact on noise-free data.
TEST(ModelsUnits, LinearisedFitsRecoverExactCurves) {
    std::vector<double> x, ypow, ymich, yfrac, yfrac0;
    for (int k = 1; k <= 8; ++k) {
        // Eight abscissae from 0.5 to 4.0 in steps of 0.5, none at 0, and each curve is built from
        // known parameters.
        const double v = 0.5 * k;
        x.push_back(v);
        ypow.push_back(2.0 * std::pow(v, 1.5));
        ymich.push_back(5.0 * v / (2.0 + v));
        yfrac.push_back((1.0 + 2.0 * v + 0.5 * v * v) / (1.0 + 0.3 * v));
        yfrac0.push_back((2.0 * v + 0.5 * v * v) / (1.0 + 0.3 * v));
    }
    // none stays empty and is passed as the fourth argument of each unit's FITMODEL.
    const PVECTOR none;
    {
        auto d = fromLists(x, ypow);
        // filled(1, …) gives b[0] and b[1], one slot for each of the two parameters.
        auto b = filled(1, 0.0);
        ASSERT_EQ(fitpower::FITMODEL(0, d.X, d.Y, none, d.N, b), 0);
        // On noise-free data the linearised fit must reproduce the generating parameters to
        // rounding, hence the 1e-12 bound.
        EXPECT_NEAR(b[0], 2.0, 1e-12);
        EXPECT_NEAR(b[1], 1.5, 1e-12);
    }
    {
        auto d = fromLists(x, ymich);
        auto b = filled(1, 0.0);
        ASSERT_EQ(fitmich::FITMODEL(0, d.X, d.Y, none, d.N, b), 0);
        EXPECT_NEAR(b[0], 5.0, 1e-11);
        EXPECT_NEAR(b[1], 2.0, 1e-11);
    }
    // Resets the fraction unit before selecting its constants, so leftovers from earlier tests
    // cannot creep in.
    defaults();
    {
        select(models::REG_FRAC, {2, 1, 1});
        auto d = fromLists(x, yfrac);
        // Every coefficient starts at 9, so each one checked must be overwritten by the fit.
        auto b = filled(3, 9.0);
        ASSERT_EQ(fitfrac::FITMODEL(0, d.X, d.Y, none, d.N, b), 0);
        const double want[] = {1.0, 2.0, 0.5, 0.3};
        for (int i = 0; i <= 3; ++i) EXPECT_NEAR(b[i], want[i], 1e-9) << i;
        // Method 2 is outside 0 and 1, so the fit returns -1.
        EXPECT_EQ(fitfrac::FITMODEL(2, d.X, d.Y, none, d.N, b), -1);
    }
    {
        // A third constant of 0 drops p0. b[0] must then come out as 0 even though it started at
        // 9.
        select(models::REG_FRAC, {2, 1, 0});
        auto d = fromLists(x, yfrac0);
        auto b = filled(3, 9.0);
        ASSERT_EQ(fitfrac::FITMODEL(0, d.X, d.Y, none, d.N, b), 0);
        const double want[] = {0.0, 2.0, 0.5, 0.3};
        for (int i = 0; i <= 3; ++i) EXPECT_NEAR(b[i], want[i], 1e-9) << i;
    }
    defaults();
}

// A METHOD other than 0 or 1 gives -1; what the fit has written to B before its linear fit
// stays: the fraction clears B[0] without the constant term, the exponential sets Ymin.
TEST(ModelsUnits, InvalidMethodKeepsWhatWasWrittenBefore) {
    struct Case {
        int32_t model;
        std::vector<double> cst;
        int32_t method;
        double b0;  // B[0] after the call, B starts at 9
    };
    // For REG_EXPO with {1, 1}, B[0] becomes 0.9 times 2.0. In this data 2.0 is both the last and
    // the smallest y, so these cases do not tell the two apart.
    const std::vector<Case> cases = {
        {models::REG_FRAC, {1, 1, 0}, 2, 0.0},
        {models::REG_FRAC, {1, 1, 0}, -1, 0.0},
        {models::REG_FRAC, {1, 1, 1}, 2, 9.0},
        {models::REG_EXPO, {1, 1}, 2, 0.9 * 2.0},
        {models::REG_EXPO, {1, 1}, -1, 0.9 * 2.0},
        {models::REG_EXPO, {1, 0}, 2, 9.0},
        {models::REG_POL, {2}, 2, 9.0},
    };
    // Four decreasing points shared by every case.
    auto d = fromLists({0.0, 1.0, 2.0, 3.0}, {5.0, 3.5, 2.6, 2.0});
    const PVECTOR none;
    defaults();
    for (const auto& c : cases) {
        select(c.model, c.cst);
        SCOPED_TRACE(models::FUNCNAME() + " method " + std::to_string(c.method));
        auto b = filled(4, 9.0);
        auto v = square(4);
        // The same square matrix v is passed both as the matrix argument and as the last argument;
        // neither is examined afterwards.
        EXPECT_EQ(models::FITMODEL(c.method, d.X, v, d.Y, none, d.N, b, v), -1);
        EXPECT_EQ(b[0], c.b0);
        // Only B[0] may differ from its starting value; indices 1 to 4 must still hold 9.
        for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(b[i], 9.0) << i;
    }
    defaults();
}

TEST(ModelsUnits, ExponentialStartByIntegrals) {
    defaults();
    // y = 5 exp(-0.5 x) from x = 0 and, shifted, from x = 2.
    for (double x0 : {0.0, 2.0}) {
        std::vector<double> x, y;
        // 41 points spaced 0.25 apart, starting at x0.
        for (int k = 0; k <= 40; ++k) {
            x.push_back(x0 + 0.25 * k);
            y.push_back(5.0 * std::exp(-0.5 * x.back()));
        }
        auto d = fromLists(x, y);
        auto b = filled(2, 0.0);
        const PVECTOR none;
        ASSERT_EQ(fitexpo::FITMODEL(0, d.X, d.Y, none, d.N, b), 0);
        // The start by integrals is only approximate on sampled data, so the bounds are loose:
        // 2e-3 on the rate and 2e-2 on the amplitude.
        EXPECT_NEAR(b[2], 0.5, 2e-3);
        EXPECT_NEAR(b[1], 5.0, 2e-2);
        // A negative method is refused with -1, just as 2 is.
        EXPECT_EQ(fitexpo::FITMODEL(-1, d.X, d.Y, none, d.N, b), -1);
    }
    // Two exponentials and a constant: the rates come out fastest first.
    select(models::REG_EXPO, {2, 1});
    std::vector<double> x, y;
    for (int k = 0; k <= 60; ++k) {
        x.push_back(0.1 * k);
        y.push_back(1.0 + 3.0 * std::exp(-2.0 * x.back()) + 2.0 * std::exp(-0.3 * x.back()));
    }
    auto d = fromLists(x, y);
    // b has slots 0 to 4 for Ymin, A1, a1, A2 and a2.
    auto b = filled(4, 0.0);
    const PVECTOR none;
    ASSERT_EQ(fitexpo::FITMODEL(0, d.X, d.Y, none, d.N, b), 0);
    // The generating rates are 2 and 0.3. The faster one must land in b[2], and both must be
    // positive.
    EXPECT_GT(b[2], b[4]);
    EXPECT_GT(b[4], 0.0);
    defaults();
}

TEST(ModelsUnits, SortedStartValues) {
    // Equal X keep the first of them at the front; the caller's vectors stay sorted.
    for (int unit = 0; unit < 2; ++unit) {
        // Two points share x = 1, with y 10 given before y 11. After sorting, 10 must still come
        // first.
        auto d = fromLists({3.0, 1.0, 2.0, 1.0, 4.0}, {30.0, 10.0, 20.0, 11.0, 40.0});
        auto b = filled(3, 0.0);
        if (unit == 0) {
            // The logistic unit uses its stored constant, so it is reset first.
            defaults();
            const PVECTOR none;
            fitlogis::FITMODEL(0, d.X, d.Y, none, d.N, b);
        } else {
            // The pKa unit's FITMODEL takes neither a method nor a fourth vector.
            fitpka::FITMODEL(d.X, d.Y, d.N, b);
        }
        const double xs[] = {1, 1, 2, 3, 4}, ys[] = {10, 11, 20, 30, 40};
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(d.X[k], xs[k - 1]) << unit;
            EXPECT_EQ(d.Y[k], ys[k - 1]) << unit;
        }
        // In both units B[0] becomes the first sorted y (10) and B[1] the last (40).
        EXPECT_EQ(b[0], 10.0);
        EXPECT_EQ(b[1], 40.0);
    }
    // pKa: the last crossing of the mid-level wins; a point on it gives its own x.
    auto d = fromLists({1, 2, 3, 4, 5, 6}, {0, 10, 2, 8, 4, 10});
    // b starts at -1, so b[2] must be written by the call.
    auto b = filled(2, -1.0);
    EXPECT_EQ(fitpka::FITMODEL(d.X, d.Y, d.N, b), 0);
    // 5.5 is the middle of the last interval, from x 5 to 6, where y rises from 4 to 10.
    EXPECT_EQ(b[2], 5.5);
    auto e = fromLists({1, 2, 3}, {0, 5, 10});
    EXPECT_EQ(fitpka::FITMODEL(e.X, e.Y, e.N, b), 0);
    EXPECT_EQ(b[2], 2.0);
    auto f = fromLists({1, 2, 3}, {0, 20, 10});  // never crosses 5 inside: pKa kept
    b[2] = -7.0;
    fitpka::FITMODEL(f.X, f.Y, f.N, b);
    EXPECT_EQ(b[2], -7.0);
}

TEST(ModelsUnits, LogisticStartSkipsPointsOnTheLevels) {
    defaults();
    // y = 1 + 8 / (1 + exp(-0.8 x + 2)), with the second point lying on the lower level.
    std::vector<double> x, y;
    for (int k = 0; k <= 8; ++k) {
        x.push_back(k);
        y.push_back(1.0 + 8.0 / (1.0 + std::exp(-0.8 * k + 2.0)));
    }
    // The second point now equals the first, so it lies on the lower level.
    y[1] = y[0];
    auto d = fromLists(x, y);
    auto b = filled(3, 0.0);
    const PVECTOR none;
    ASSERT_EQ(fitlogis::FITMODEL(0, d.X, d.Y, none, d.N, b), 0);
    // The point on the level must not put a NaN or an infinity into any start value.
    for (int i = 0; i <= 3; ++i) EXPECT_TRUE(std::isfinite(b[i])) << i;
    // These are start values, so the rate only has to be near the generating 0.8.
    EXPECT_NEAR(b[2], 0.8, 0.3);
    // Equal levels leave no usable point: the line fit fails, a and b stay.
    auto flat = fromLists({0, 1, 2, 3}, {4, 5, 6, 4});
    // Sentinels show that a and b are left alone when the line fit fails.
    b[2] = b[3] = 77.0;
    EXPECT_NE(fitlogis::FITMODEL(0, flat.X, flat.Y, none, flat.N, b), 0);
    EXPECT_EQ(b[2], 77.0);
    EXPECT_EQ(b[3], 77.0);
}

TEST(ModelsUnits, ExlinStartValues) {
    // Twelve points: the ends K = 11 and K = 1 -> 2.
    std::vector<double> x, y;
    for (int k = 1; k <= 12; ++k) {
        x.push_back(k);
        y.push_back(3.0 * (1.0 - std::exp(-0.4 * k)) + 0.5 * k);
    }
    auto d = fromLists(x, y);
    auto b = filled(2, 0.0);
    ASSERT_EQ(fitexlin::FITMODEL(d.X, d.Y, d.N, b), 0);
    // The slope B comes from the last two points, at x 11 and 12.
    const double b2 = y[11] - y[10];
    EXPECT_DOUBLE_EQ(b[2], b2);
    // A is the last y minus the linear part at x = 12.
    EXPECT_DOUBLE_EQ(b[0], y[11] - b2 * 12.0);
    // k is the first difference less the slope, divided by A.
    EXPECT_DOUBLE_EQ(b[1], ((y[1] - y[0]) - b2) / b[0]);
    // Five points: a tenth of N rounds to 0, which is no observation; the second point is used.
    auto five = fromLists({1, 2, 3, 4, 5}, {y[0], y[1], y[2], y[3], y[4]});
    ASSERT_EQ(fitexlin::FITMODEL(five.X, five.Y, five.N, b), 0);
    EXPECT_DOUBLE_EQ(b[1], ((y[1] - y[0]) - b[2]) / b[0]);
    // Equal abscissae at the chosen points: no slope, B untouched.
    auto same = fromLists({1, 1, 2, 3, 3}, {1, 2, 3, 4, 5});
    b[0] = b[1] = b[2] = 42.0;
    EXPECT_EQ(fitexlin::FITMODEL(same.X, same.Y, same.N, b), matrices::MAT_SINGUL);
    EXPECT_EQ(b[0], 42.0);
}

// Polynomial fits through the catalogue against known values.
TEST(ModelsUnits, PolynomialFits) {
    defaults();
    // NIST StRD Wampler1: y = 1 + x + x^2 + x^3 + x^4 + x^5, x = 0..20; certified b = 1.
    std::vector<double> x, y;
    for (int k = 0; k <= 20; ++k) {
        x.push_back(k);
        // t runs through k^0 to k^5, so p is the sum of those powers.
        double p = 0, t = 1;
        for (int i = 0; i <= 5; ++i, t *= k) p += t;
        y.push_back(p);
    }
    auto w = fromLists(x, y);
    select(models::REG_POL, {5});
    // Six coefficients, b[0] to b[5], for degree 5.
    auto b = filled(5, 0.0);
    auto v = square(5);
    // An empty matrix is passed as the matrix argument of the one-variable polynomial model.
    const PMATRIX none;
    ASSERT_EQ(models::FITMODEL(0, w.X, none, w.Y, PVECTOR(), w.N, b, v), 0);
    for (int i = 0; i <= 5; ++i) EXPECT_NEAR(b[i], 1.0, 1e-7) << i;
    // Method 2 is refused here too.
    EXPECT_EQ(models::FITMODEL(2, w.X, none, w.Y, PVECTOR(), w.N, b, v), -1);

    // R: lm(dist ~ poly(speed, 2, raw = TRUE), cars)
    auto cars = readData("cars.dat");
    ASSERT_EQ(cars.N, 50);
    select(models::REG_POL, {2});
    auto b2 = filled(2, 0.0);
    auto v2 = square(2);
    auto ycalc = filled(50, 0.0), s = filled(50, 0.0), theta = filled(0, 0.0);
    regress::TREGTEST test;
    ASSERT_EQ(models::WLSFIT(cars.X, none, cars.Y, filled(50, 0.0), 50, true, 0, 0.0, theta, b2,
                             PVECTOR(), PVECTOR(), v2, ycalc, s, test),
              0);
    EXPECT_NEAR(b2[0], 2.47014, 5e-6);
    EXPECT_NEAR(b2[1], 0.91329, 5e-6);
    EXPECT_NEAR(b2[2], 0.09996, 5e-6);
    // Standard errors are the square roots of V's diagonal; the residual standard error is the
    // square root of VR.
    EXPECT_NEAR(std::sqrt(v2[0][0]), 14.81716, 5e-6);
    EXPECT_NEAR(std::sqrt(v2[1][1]), 2.03422, 5e-6);
    EXPECT_NEAR(std::sqrt(v2[2][2]), 0.06597, 5e-6);
    EXPECT_NEAR(std::sqrt(test.VR), 15.18, 5e-3);
    EXPECT_NEAR(test.R2, 0.6673, 5e-5);
    EXPECT_NEAR(test.R2A, 0.6532, 5e-5);
    EXPECT_NEAR(test.F, 47.14, 5e-3);
    defaults();
}

// The multiple model through the complete fit: without the constant term B[0] stays out of
// the fitted values; with as many observations as parameters every S[k] is 0.
TEST(ModelsUnits, MultipleModelCompleteFit) {
    const double x1[] = {1, 2, 0, 3, -1}, x2[] = {0, 1, 4, -2, 2}, x3[] = {2, -1, 1, 5, 3};
    struct Case { int32_t n; bool exact; };
    // Five rows over-determine the three coefficients; three rows determine them exactly.
    for (const Case c : {Case{5, false}, Case{3, true}}) {
        PMATRIX U;
        // U holds one row for each variable and one column for each observation.
        matrices::DIMMATRIX(U, 3, c.n);
        auto y = filled(c.n, 0.0);
        for (int32_t k = 1; k <= c.n; ++k) {
            U[1][k] = x1[k - 1];
            U[2][k] = x2[k - 1];
            U[3][k] = x3[k - 1];
            // y is an exact combination of the variables with no constant and no noise, so the fit
            // must reproduce it to rounding.
            y[k] = 2 * x1[k - 1] - x2[k - 1] + 0.5 * x3[k - 1];
        }
        // Constants {3, 0} give three variables and no constant term, as the expected formula
        // shows.
        models::INITMODEL(models::REG_MULT, 0, vec({3, 0}));
        ASSERT_EQ(models::FUNCNAME(), "y = b1.x1 + b2.x2 + b3.x3");
        auto b = filled(3, 0.0);
        // 100 is a sentinel that the fit must leave in b[0].
        b[0] = 100;
        auto v = square(3);
        // Every output starts at -1, so each one checked must be written by WLSFIT.
        auto ycalc = filled(c.n, -1.0), s = filled(c.n, -1.0), theta = filled(0, -1.0);
        regress::TREGTEST test;
        ASSERT_EQ(models::WLSFIT(PVECTOR(), U, y, PVECTOR(), c.n, true, 0, 0.0, theta, b, PVECTOR(),
                                 PVECTOR(), v, ycalc, s, test),
                  0);
        EXPECT_EQ(b[0], 100);
        EXPECT_NEAR(b[1], 2, 1e-13);
        EXPECT_NEAR(b[2], -1, 1e-13);
        EXPECT_NEAR(b[3], 0.5, 1e-13);
        for (int32_t k = 1; k <= c.n; ++k) {
            EXPECT_NEAR(ycalc[k], y[k], 1e-12) << k;
            // Every S[k] equals the square root of VR.
            EXPECT_EQ(s[k], std::sqrt(test.VR)) << k;
            if (c.exact) {
                EXPECT_EQ(s[k], 0.0) << k;
            }
        }
        // theta[0] receives the residual variance VR.
        EXPECT_EQ(theta[0], test.VR);
    }
    // Leaves REG_MULT selected with constants {2, 1} instead of the {3, 0} used here; defaults
    // does not cover this model.
    models::INITMODEL(models::REG_MULT, 0, vec({2, 1}));
}
