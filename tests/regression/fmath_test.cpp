// Special functions against high-precision references (40-digit evaluations of the defining
// integrals and products; the Student and F tails agree with R's pt and pf).
#include "regression/fmath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fmath;

namespace {

::testing::AssertionResult relClose(double got, double want, double rel) {
    // The error is relative to want, so cases whose expected value is 0 need an exact comparison
    // as well.
    const double err = std::fabs(got - want) / std::fabs(want);
    if (err <= rel) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << " want " << want << " rel.err " << err;
}

struct Case1 { double x, want; };
struct Case3 { double a, b, x, want; };

}  // namespace

TEST(Fmath, GuardedElementaryFunctions) {
    // SGN treats zero as positive.
    EXPECT_EQ(SGN(0.0), 1);
    EXPECT_EQ(SGN(-1e-300), -1);

    struct PowCase { double x, y, want; int32_t err; };
    const PowCase pow[] = {{0, 0, 1, FN_OK},       {5, 0, 1, FN_OK},        {0, 2, 0, FN_OK},
                           {0, -1, MAXNUM, FN_SING}, {-8, 1.0 / 3, 0, FN_DOMAIN}, {2, 10, 1024, FN_OK},
                           {10, 400, MAXNUM, FN_OVERFLOW}, {10, -400, 0, FN_UNDERFLOW}};
    for (const auto& c : pow) {
        // MATHERR is preset to a value no call returns, so each call must set it, including FN_OK
        // on success.
        MATHERR = 12345;
        const double r = POWER(c.x, c.y);
        // The exact comparison covers zero results, where the relative error divides by zero.
        EXPECT_TRUE(relClose(r, c.want, 1e-14) || r == c.want) << c.x << "^" << c.y;
        EXPECT_EQ(MATHERR, c.err) << c.x << "^" << c.y;
    }

    EXPECT_EQ(LOG(0), MAXNUM);
    EXPECT_EQ(MATHERR, FN_SING);
    EXPECT_EQ(LOG(-1), 0.0);
    EXPECT_EQ(MATHERR, FN_DOMAIN);
    EXPECT_DOUBLE_EQ(LOG(std::exp(1.0)), 1.0);
    EXPECT_EQ(MATHERR, FN_OK);

    EXPECT_TRUE(std::isfinite(EXPO(MAXLOG)));
    EXPECT_EQ(MATHERR, FN_OK);
    EXPECT_EQ(EXPO(MAXLOG + 1), MAXNUM);
    EXPECT_EQ(MATHERR, FN_OVERFLOW);
    // exp(−709) ≈ 1.2e-308 lies below MINNUM, so EXPO returns 0 and flags underflow.
    EXPECT_EQ(EXPO(-709), 0.0);
    EXPECT_EQ(MATHERR, FN_UNDERFLOW);
    EXPECT_TRUE(relClose(EXP10(2.5), 316.22776601683793, 1e-14));
    EXPECT_EQ(EXP10(400), MAXNUM);
    EXPECT_EQ(MATHERR, FN_OVERFLOW);

    EXPECT_EQ(ARCCOS(1), 0.0);
    EXPECT_EQ(ARCCOS(-1), PI);
    EXPECT_EQ(ARCCOS(1.5), 0.0);
    EXPECT_EQ(MATHERR, FN_DOMAIN);
    EXPECT_TRUE(relClose(ARCCOS(0.5), PI / 3, 1e-15));

    EXPECT_EQ(PYTHAG(0, 0), 0.0);
    EXPECT_EQ(PYTHAG(3, -4), 5.0);
    // Squaring 1e200 would overflow, so PYTHAG must scale instead of forming x² + y².
    EXPECT_EQ(PYTHAG(1e200, 1e200), 1e200 * std::sqrt(2.0));  // no overflow
}

TEST(Fmath, Constants) {
    // These are the largest double, the smallest normal double and the double epsilon.
    EXPECT_EQ(MAXNUM, 1.797693134862315E+308);
    EXPECT_EQ(MINNUM, 2.225073858507202E-308);
    EXPECT_EQ(static_cast<double>(MACHEP), 2.220446049250313E-16);
    EXPECT_EQ(FACTARRAY[0], 1.0);
    EXPECT_EQ(FACTARRAY[10], 3628800.0);
    EXPECT_TRUE(relClose(FACTARRAY[33], 8.68331761881188649551819440128e36, 1e-15));
}

TEST(Fmath, GammaAgainstReference) {
    const Case1 cases[] = {
        {0.5, 1.7724538509055160273},      {1.5, 0.88622692545275801365},
        {2.5, 1.3293403881791370205},      {4.2, 7.7566895357931776387},
        {10.1, 454760.75144158595087},     {13, 479001600.0},
        {13.5, 1710542068.3195732157},     {20.7, 985243024089015404.6},
        {50.3, 1.9628298224091860793e+63}, {170.5, 5.5620924145599996107e+305},
        {-0.5, -3.5449077018110320546},    {-1.5, 2.3632718012073547031},
        {-2.5, -0.94530872048294188123},   {-13.5, 1.3604492473031710486e-10},
        {-20.25, -8.5690326638851274804e-19}, {0.01, 99.432585119150603714},
        {-0.01, -100.58719796441077919},   {0.03, 32.784998351794135982},
        {1e-5, 99999.422794225567673},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(relClose(GAMMA(c.x), c.want, 1e-13)) << "Gamma(" << c.x << ")";
        // A successful evaluation must reset MATHERR to FN_OK.
        EXPECT_EQ(MATHERR, FN_OK);
    }
    EXPECT_EQ(GAMMA(3), 2.0);
    // Non-positive integers are poles, which return −MAXNUM with FN_SING.
    EXPECT_EQ(GAMMA(-2), -MAXNUM);
    EXPECT_EQ(MATHERR, FN_SING);
    // 171! ≈ 1.24e309 exceeds the largest double, so Gamma(172) overflows.
    EXPECT_EQ(GAMMA(172), MAXNUM);
    EXPECT_EQ(MATHERR, FN_OVERFLOW);
    // Gamma(−0.5) is negative and Gamma(−1.5) is positive, as the cases above show.
    EXPECT_EQ(SGNGAMMA(-0.5), -1);
    EXPECT_EQ(SGNGAMMA(-1.5), 1);
}

TEST(Fmath, LogGammaAgainstReference) {
    const Case1 cases[] = {
        {0.5, 0.57236494292470008707},  {3.7, 1.4280723266653879219},
        {12.5, 18.734347511936445702},  {13, 19.98721449566188615},
        {25.3, 55.746181183584590052},  {34.5, 86.813970941781074193},
        {100, 359.13420536957539878},   {1000.5, 5908.6741758486774887},
        {1e6, 12815504.56914761166},    {-0.5, 1.2655121234846453965},
        {-2.5, -0.056243716497674050673}, {-40.5, -111.02964715732847734},
        {0.02, 3.9008045160983759721},  {2.5, 0.28468287047291915963},
    };
    for (const auto& c : cases) EXPECT_TRUE(relClose(LNGAMMA(c.x), c.want, 1e-12)) << "lnGamma(" << c.x << ")";
    EXPECT_EQ(LNGAMMA(1), 0.0);
    EXPECT_EQ(LNGAMMA(2), 0.0);
    EXPECT_EQ(LNGAMMA(-3), MAXNUM);
    EXPECT_EQ(MATHERR, FN_SING);
    EXPECT_EQ(LNGAMMA(0), MAXNUM);
}

TEST(Fmath, IncompleteBetaAgainstReference) {
    const Case3 cases[] = {
        {2, 3, 0.4, 0.5248},
        {0.5, 0.5, 0.3, 0.36901011956554538276},
        {5, 0.5, 0.9, 0.31664291502001225581},
        {10, 20, 0.3, 0.36400408107194427765},
        {0.5, 8, 0.01, 0.30700785029418753467},
        {100, 200, 0.35, 0.73257146495754433277},
        {1, 1, 0.25, 0.25},
        {2.5, 7, 0.8, 0.99982917446891896544},
        {30, 1.5, 0.97, 0.60570056160500856781},
        {0.7, 0.3, 0.999, 0.89192715266725962696},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(relClose(IBETA(c.a, c.b, c.x), c.want, 1e-11)) << c.a << " " << c.b << " " << c.x;
    // The ends of [0, 1] return exactly 0 and 1. Values past them and NaN return 0 with FN_DOMAIN.
    EXPECT_EQ(IBETA(2, 3, 0), 0.0);
    EXPECT_EQ(IBETA(2, 3, 1), 1.0);
    EXPECT_EQ(IBETA(2, 3, 1.1), 0.0);
    EXPECT_EQ(MATHERR, FN_DOMAIN);
    EXPECT_EQ(IBETA(2, 3, std::nan("")), 0.0);
    EXPECT_EQ(MATHERR, FN_DOMAIN);
    // A swapped evaluation whose complement vanishes stays just below 1.
    EXPECT_EQ(IBETA(2, 200, 0.9), 1.0 - MACHEP);
}

TEST(Fmath, ContinuedFractionPassLimit) {
    // Converging within the 401 passes leaves the code alone.
    MATHERR = FN_OK;
    CFRAC2(1e5, 1e5, 0.5);
    EXPECT_EQ(MATHERR, FN_OK);
    // Too slow to converge: the last convergent comes back with FN_PLOSS ...
    MATHERR = FN_OK;
    const double r = CFRAC2(1e6, 1e6, 0.5);
    EXPECT_EQ(MATHERR, FN_PLOSS);
    EXPECT_TRUE(std::isfinite(r));
    // ... which the log-gamma calls after the fraction replace inside IBETA.
    EXPECT_NEAR(IBETA(1e6, 1e6, 0.5), 0.5, 1e-8);
    EXPECT_EQ(MATHERR, FN_OK);
}

TEST(Fmath, StudentAndFisherTails) {
    struct T { int32_t nu; double t, want; };
    const T st[] = {{1, 1, 0.5},
                    {5, 2, 0.10193947882985835625},
                    {10, -3, 0.013343655022569577207},
                    {30, 1.5, 0.1440659291286460013},
                    {2, 0.5, 0.66666666666666666667},
                    {100, 2, 0.048212178731133679601},
                    {3, 10, 0.0021283990584141500574}};
    // These are two-sided tails P(|T| > |t|). With ν = 1, T is Cauchy and P(|T| > 1) = 0.5.
    for (const auto& c : st) EXPECT_TRUE(relClose(PSTUDENT(c.nu, c.t), c.want, 1e-11)) << c.nu << " " << c.t;
    // At t = 0 the two-sided tail is the whole distribution.
    EXPECT_EQ(PSTUDENT(7, 0), 1.0);
    EXPECT_EQ(PSTUDENT(0, 1.0), 0.0);
    EXPECT_EQ(MATHERR, FN_DOMAIN);

    struct F { int32_t n1, n2; double f, want; };
    // These are upper tails P(F > f). For 2 and 10 degrees, (1 + 2·3/10)^−5 = 1.6^−5 =
    // 0.095367431640625.
    const F sf[] = {{2, 10, 3, 0.095367431640625},
                    {1, 1, 1, 0.5},
                    {5, 20, 2.5, 0.064927046100945159379},
                    {6, 9, 35, 9.652707639120406859e-6},
                    {10, 3, 0.5, 0.82199259262482458762},
                    {1, 2, 35, 0.027402474840725319078},
                    {4, 40, 1, 0.41890476988622311622}};
    for (const auto& c : sf)
        EXPECT_TRUE(relClose(PSNEDECOR(c.n1, c.n2, c.f), c.want, 1e-11)) << c.n1 << " " << c.n2 << " " << c.f;
    EXPECT_EQ(PSNEDECOR(2, 10, 0), 1.0);  // no F lies below 0
    EXPECT_EQ(MATHERR, FN_OK);
    EXPECT_EQ(PSNEDECOR(2, 10, -1), 0.0);
    EXPECT_EQ(MATHERR, FN_DOMAIN);
}

TEST(Fmath, RandomGenerator) {
    RMARIN(1802, 9373);
    // The first integer after this seed pair fixes the sequence, so any change to the generator
    // shows here.
    EXPECT_EQ(IRANMAR(), -283065285);
    RMARIN(1802, 9373);
    EXPECT_NEAR(RANMAR(), 0.434093713760376, 5e-16);

    // The Gaussian draw takes two uniforms on every second call only.
    RMARIN(1802, 9373);
    // Clears any cached Gaussian left by earlier calls, so the first draw takes fresh uniforms.
    GAUSS_SET = false;
    const double u1 = RANMAR(), u2 = RANMAR();
    const double u3 = RANMAR(), u4 = RANMAR();
    RMARIN(1802, 9373);
    const double g1 = RANGAUSSSTD(), g2 = RANGAUSSSTD(), g3 = RANGAUSSSTD();
    const double r = std::sqrt(-2 * std::log(u1));
    // Box–Muller: the first call uses u1 and u2 and returns the cosine term, and the second call
    // returns the cached sine term.
    EXPECT_DOUBLE_EQ(g1, r * std::cos(u2 * TWOPI));
    EXPECT_DOUBLE_EQ(g2, r * std::sin(u2 * TWOPI));
    EXPECT_DOUBLE_EQ(g3, std::sqrt(-2 * std::log(u3)) * std::cos(u4 * TWOPI));
    // Reseeding keeps a waiting cached value.
    RMARIN(1, 2);
    // The value cached by the third Gaussian call survives the reseed, and taking it clears the
    // flag.
    EXPECT_EQ(RANGAUSSSTD(), GAUSS_SAVE);
    EXPECT_FALSE(GAUSS_SET);

    // Uniforms stay within [0, 1] and average 1/2.
    RMARIN(1802, 9373);
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
        const double u = RANMAR();
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
        sum += u;
    }
    EXPECT_NEAR(sum / 100000, 0.5, 0.005);
    // Restores the shared generator state, with a known seed and no cached value, for any test
    // that runs after this one.
    RMARIN(1802, 9373);
    GAUSS_SET = false;
}
