/*
 * Exercises the nonlinear least-squares driver: refused calls, exact fits of a model linear in its
 * parameters, parameter bounds and the 1e30 objective cap, the weighted residual term, NULLPARAM,
 * and the formula and parameter-name texts of the models. The driver keeps its bounds, its data
 * and the residuals read back through GR() between calls. For that reason SetUp starts each test
 * with RESETSTATE, and TearDown puts OPTALGO back to NL_MARQ.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "curvefit/umodels.h"
#include "curvefit/unlfit.h"
#include "curvefit/utypes.h"
#include "tests/support/arrays.h"

using namespace utypes;

namespace {

// y = B0 + B1 x + B2 x^2 (linear in B, so one Gauss-Newton step is exact).
double quadModel(double x, const TVector& B) { return B[0] + B[1] * x + B[2] * x * x; }
// These derivatives do not depend on B, so the Jacobian is the same at every iterate.
void quadDeriv(double x, double, const TVector&, const TVector& D) {
    D[0] = 1;
    D[1] = x;
    D[2] = x * x;
}

TVector vec(std::initializer_list<double> v) { return testsupport::vectorOf<TVector>(v); }

class NlfitTest : public ::testing::Test {
protected:
    void SetUp() override {
        unlfit::RESETSTATE();
        DIMMATRIX(V, 2, 2);
    }
    void TearDown() override { unlfit::OPTALGO = NL_MARQ; }
    TMatrix V;
};

}  // namespace

TEST_F(NlfitTest, RefusalsLeaveParametersAlone) {
    TVector X = vec({0, 1, 2, 3}), Y = vec({1, 2, 5, 10});
    struct Case {
        int32_t ub, firstPar, lastPar;
        TVector S, B;
        int32_t code;
    };
    const Case cases[] = {
        {2, 0, 2, vec({1, 1, 1, 1}), vec({1, 1, 1}), MATERRDIM},      // three points, three parameters
        {3, 0, 11, vec({1, 1, 1, 1}), vec({1, 1, 1}), NLMAXPAR},      // before anything else
        {3, 0, 2, vec({1, 0, 1, 1}), vec({1, 1, 1}), MATSING},        // a zero standard deviation
        {3, 0, 2, vec({1, 1, 1, 1}), vec({0.5, 0, 2}), NLNULLPAR},    // a zero start value
    };
    for (const auto& c : cases) {
        const double b1 = c.B[1];
        unlfit::WNLFIT(quadModel, quadDeriv, X, Y, c.S, 0, c.ub, 50, 1e-8, c.B, c.firstPar, c.lastPar, V);
        EXPECT_EQ(MATHERR(), c.code);
        // B[1] keeps its start value and V keeps the zeros that DIMMATRIX gave it in SetUp.
        EXPECT_EQ(c.B[1], b1);
        EXPECT_EQ(V[1][1], 0.0);
    }
}

TEST_F(NlfitTest, ExactQuadraticWeightedAndUnweighted) {
    TVector X = vec({0, 1, 2, 3, 4}), Y = vec({1, 2, 5, 10, 17.5}), S = vec({1, 0, 1, 1, 2});
    // Unweighted: S is not looked at.
    TVector B = vec({0.5, 0.5, 0.5});
    unlfit::NLFIT(quadModel, quadDeriv, X, Y, 0, 4, 100, 1e-10, B, 0, 2, V);
    ASSERT_EQ(MATHERR(), OPTOK);
    // Ordinary least squares through the five points in exact fractions.
    EXPECT_NEAR(B[0], 73.0 / 70.0, 1e-9);
    EXPECT_NEAR(B[1], -13.0 / 70.0, 1e-9);
    EXPECT_NEAR(B[2], 15.0 / 14.0, 1e-9);
    // V is the inverse of X'X; X'X = [[5,10,30],[10,30,100],[30,100,354]], (X'X)^-1[0][0] = 31/35.
    EXPECT_NEAR(V[0][0], 31.0 / 35.0, 1e-9);

    // Weighted, points 2..4 and FirstPar 1: the zero standard deviation of point 1 is outside.
    TVector Bw = vec({1, 0.5, 0.5});
    unlfit::WNLFIT(quadModel, quadDeriv, X, Y, S, 1, 4, 100, 1e-10, Bw, 1, 2, V);
    EXPECT_EQ(MATHERR(), MATSING);
    // With S[1] set to 1, every standard deviation in points 1..4 is positive and the fit runs.
    S[1] = 1;
    unlfit::WNLFIT(quadModel, quadDeriv, X, Y, S, 1, 4, 100, 1e-10, Bw, 1, 2, V);
    ASSERT_EQ(MATHERR(), OPTOK);
    // FirstPar is 1, so B0 stays fixed at its start value 1 and only B1 and B2 are fitted.
    EXPECT_EQ(Bw[0], 1.0);
    // Weighted normal equations for y - 1 = b1 x + b2 x^2, weights 1, 1, 1, 1/4.
    const double s11 = 1 + 4 + 9 + 16 / 4.0, s12 = 1 + 8 + 27 + 64 / 4.0, s22 = 1 + 16 + 81 + 256 / 4.0;
    const double t1 = 1 * 1 + 2 * 4 + 3 * 9 + 4 * 16.5 / 4, t2 = 1 * 1 + 4 * 4 + 9 * 9 + 16 * 16.5 / 4;
    // Here s11 = 18, s12 = 52, s22 = 162, t1 = 52.5 and t2 = 164, so det = 2916 - 2704 = 212. That
    // gives B1 = -23/212, B2 = 222/212 and V[1][1] = 162/212.
    const double det = s11 * s22 - s12 * s12;
    EXPECT_NEAR(Bw[1], (s22 * t1 - s12 * t2) / det, 1e-9);
    EXPECT_NEAR(Bw[2], (s11 * t2 - s12 * t1) / det, 1e-9);
    EXPECT_NEAR(V[1][1], s22 / det, 1e-9);
}

TEST_F(NlfitTest, BoundsAndObjectiveCap) {
    TVector X = vec({0, 1, 2, 3}), Y = vec({1, 2, 5, 10}), S = vec({1, 1, 1, 1});
    unlfit::SETPARAMBOUNDS(1, 0, 10);
    unlfit::SETPARAMBOUNDS(1, 5, 5);   // not an interval: ignored
    unlfit::SETPARAMBOUNDS(11, 0, 1);  // beyond MAXPARAM: ignored
    unlfit::SETGLOBALVAR(WLS, quadModel, quadDeriv, X, Y, S, 0, 3, 0, 2);
    ASSERT_EQ(MATHERR(), MATOK);
    double lo, hi;
    ASSERT_TRUE(unlfit::GETPARAMBOUNDS(1, lo, hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 10.0);
    ASSERT_TRUE(unlfit::GETPARAMBOUNDS(0, lo, hi));
    // Parameter 0 had no bounds set and reports an upper bound of 1e6.
    EXPECT_EQ(hi, 1000000.0);

    TVector B = vec({1, 10, 1});
    // The model 1 + 10x + x^2 gives 1, 12, 25, 40 against Y = 1, 2, 5, 10. The residuals 0, -10,
    // -20, -30 are stored in GR() as y minus the model, and their squares sum to 1400.
    EXPECT_EQ(unlfit::WLS_OBJFUNC(B), 0.0 + 100 + 400 + 900);
    EXPECT_EQ(unlfit::GR()[3], -30.0);
    B[1] = 10.000001;
    // B1 just above its upper bound 10 yields 1e30 at once, so GR() still holds the residuals of
    // the previous call.
    EXPECT_EQ(unlfit::WLS_OBJFUNC(B), 1e30);
    EXPECT_EQ(unlfit::GR()[3], -30.0);  // not evaluated

    // The sum stops as soon as it passes the cap; later residuals keep their old values.
    TVector Ybig = vec({1, 3e15, 1e16, 10});
    unlfit::SETGLOBALVAR(OLS, quadModel, quadDeriv, X, Ybig, S, 0, 3, 0, 2);
    B = vec({1, 1, 1});
    // With B = (1, 1, 1) the residual at x = 1 is 3e15 - 3, and its square of about 9e30 already
    // passes 1e30. The points x = 2 and 3 are never reached, so GR() there keeps the -20 and -30
    // from the WLS call.
    EXPECT_EQ(unlfit::OLS_OBJFUNC(B), 1e30);
    EXPECT_EQ(unlfit::GR()[0], 0.0);
    EXPECT_EQ(unlfit::GR()[1], 3e15 - 3);
    EXPECT_EQ(unlfit::GR()[2], -20.0);
    EXPECT_EQ(unlfit::GR()[3], -30.0);
}

TEST_F(NlfitTest, WeightTimesSquaredResidual) {
    // One non-zero residual 0.1 (model 0): the weighted term is 1/s^2 times the squared residual,
    // which differs in the last bit from (1/s^2 x residual) x residual for these s.
    TVector X = vec({0, 1, 2, 3}), Y = vec({0.1, 0, 0, 0}), B = vec({0, 0, 0});
    const struct {
        double s, sum;
    } cases[] = {{3.0, 0.0011111111111111113}, {7.0, 0.00020408163265306126}, {0.3, 0.11111111111111113},
                 {1.7, 0.0034602076124567484}};
    for (const auto& c : cases) {
        TVector S = vec({c.s, 1, 1, 1});
        unlfit::SETGLOBALVAR(WLS, quadModel, quadDeriv, X, Y, S, 0, 3, 0, 2);
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_EQ(unlfit::WLS_OBJFUNC(B), c.sum) << "s = " << c.s;
    }
}

TEST_F(NlfitTest, StartOutsideBoundsStaysOnFirstFit) {
    TVector X = vec({0, 1, 2, 3}), Y = vec({1, 2, 5, 10}), S = vec({1, 1, 1, 1});
    unlfit::SETPARAMBOUNDS(2, 0, 0.5);
    TVector B = vec({1, 1, 3});  // B[2] above its bound
    // B[2] = 3 starts above its bound 0.5. The fit is still expected to end with OPTOK, with every
    // parameter at its start and V filled.
    unlfit::WNLFIT(quadModel, quadDeriv, X, Y, S, 0, 3, 100, 1e-6, B, 0, 2, V);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(B[0], 1.0);
    EXPECT_EQ(B[1], 1.0);
    EXPECT_EQ(B[2], 3.0);
    EXPECT_NE(V[0][0], 0.0);
}

TEST(NullParam, LooksAtLbFirst) {
    // B[1] = 0 makes the range 0..2 null, while the range 2..2 sees only the 2. The empty range
    // 0..-1 still counts as null because B[0] = 0 is looked at.
    EXPECT_TRUE(unlfit::NULLPARAM(vec({0.5, 0, 2}), 0, 2));
    EXPECT_FALSE(unlfit::NULLPARAM(vec({0.5, 0, 2}), 2, 2));
    EXPECT_TRUE(unlfit::NULLPARAM(vec({0, 1, 2}), 0, -1));
}

TEST(Umodels, FormulaTexts) {
    using namespace umodels;
    struct Case {
        TMODEL m;
        const char* text;
    };
    // Only REGTYPE is set; every other field of the model keeps its default.
    auto model = [](TREGTYPE t) {
        TMODEL m;
        m.REGTYPE = t;
        return m;
    };
    TMODEL mult = model(REG_MULT);
    mult.MULT_CONSTERM = true;
    mult.NVAR = 3;
    TMODEL pol = model(REG_POL);
    pol.DEG = 3;
    TMODEL frac = model(REG_FRAC);
    frac.DEG1 = 2;
    frac.DEG2 = 2;
    TMODEL expo = model(REG_EXPO);
    expo.EXPO_CONSTERM = true;
    expo.NEXP = 2;
    TMODEL iexpo = model(REG_IEXPO);
    // This copy differs only in the constant term, which adds Ymin to the text.
    TMODEL iexpoC = iexpo;
    iexpoC.IEXPO_CONSTERM = true;
    TMODEL logis = model(REG_LOGIS);
    logis.LOGIS_CONSTERM = true;
    logis.LOGIS_GENERAL = true;
    TMODEL mint = model(REG_MINT);
    mint.MINTVAR = VAR_E;
    TMODEL hill = model(REG_HILL);
    const Case cases[] = {
        {model(REG_LIN), "y = a + b.x"},
        {mult, "y = b0 + b1.x1 + b2.x2 + b3.x3"},
        {pol, "y = b0 + b1.x + b2.x^2 + b3.x^3"},
        {frac, "y = (p1.x + p2.x^2) / (1 + q1.x + q2.x^2)"},
        {expo, "y = Y0 + A1.exp(-a1.x) + A2.exp(-a2.x)"},
        {iexpo, "y = A[1 - exp(-k.x)]"},
        {iexpoC, "y = Ymin + A[1 - exp(-k.x)]"},
        {model(REG_EXLIN), "y = A.[1 - exp(-k.x)] + B.x"},
        {logis, "y = A + (B - A) / [1 + exp(-a.x + b)]^n"},
        {model(REG_POWER), "y = A.x^n"},
        {model(REG_GAMMA), "y = a (x - b)^c exp[- (x - b) / d]"},
        {model(REG_MICH), "y = Ymax x / (Km + x)"},
        {mint, "y = s0 - Km W[(s0 / Km) exp((s0 - kcat * t * e0) / Km)]"},
        {hill, "y = B / [1 + (K / x)^n]"},
        {model(REG_PK), "y = A + (B - A) / [1 + 10^(pKa - x)]"},
        {model(REG_EVAL), "y = "},
    };
    // For REG_EVAL the text is just the prefix.
    for (const auto& c : cases) EXPECT_EQ(FUNCNAME(c.m), c.text);
}

TEST(Umodels, ParameterNames) {
    using namespace umodels;
    TMODEL m;
    m.REGTYPE = REG_EXPO;
    const char* expo[] = {"Y0", "A1", "a1", "A2", "a2"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PARAMNAME(m, i), expo[i]);
    m.REGTYPE = REG_IEXPO;
    EXPECT_EQ(PARAMNAME(m, 0), "Ymin");
    EXPECT_EQ(PARAMNAME(m, 1), "A");
    EXPECT_EQ(PARAMNAME(m, 2), "k");
    // REG_IEXPO names three parameters, so index 3 gives an empty string.
    EXPECT_EQ(PARAMNAME(m, 3), "");
    m.REGTYPE = REG_FRAC;
    m.DEG1 = 2;
    // With DEG1 = 2 the numerator names end at p2, and index 3 is the first denominator
    // coefficient q1.
    EXPECT_EQ(PARAMNAME(m, 2), "p2");
    EXPECT_EQ(PARAMNAME(m, 3), "q1");
    m.REGTYPE = REG_GAMMA;
    EXPECT_EQ(PARAMNAME(m, 0), "");
    EXPECT_EQ(PARAMNAME(m, 4), "d");
    m.REGTYPE = REG_MINT;
    m.MINTVAR = VAR_S;
    EXPECT_EQ(PARAMNAME(m, 2), "Vmax * t");
    m.REGTYPE = REG_POL;
    // Polynomial names follow the index, even though DEG was never set on this model.
    EXPECT_EQ(PARAMNAME(m, 7), "b7");
}
