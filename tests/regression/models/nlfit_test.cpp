/*
 * Checks the nonlinear regression layer: the catalogue's weighted least-squares fit against
 * certified reference problems read from data files, NLFIT with a model of its own, each optimiser
 * choice, the seeded repeatability of annealing and Metropolis-Hastings runs and their sample
 * file, and the objective, gradient and Gauss-Newton pieces of the stored problem. The optimiser,
 * sample file name, tick source and catalogue model choices are globals that outlive a test, so
 * the fixture resets them. catalogueFit reads the parameter range of whichever model was last
 * selected, so select must come first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "regression/fmath.h"
#include "regression/mcmc.h"
#include "regression/models.h"
#include "regression/regress.h"
#include "rtl/files.h"
#include "testutil.h"

using namespace modeltest;

namespace {

// Catalogue settings and the optimiser choice, restored after each test.
class ModelsNlFit : public ::testing::Test {
protected:
    // Every test starts from the Marquardt optimiser, no sample file, an empty tick source and
    // these two catalogue settings.
    void TearDown() override {
        regress::OPTALGO = regress::NL_MARQ;
        regress::MHFILE.clear();
        rtl::setTickSource({});
        select(models::REG_LOGIS, {1});
        select(models::REG_EXPO, {1, 0});
    }
    // An empty constant list becomes {0.0}, so INITMODEL always receives at least one element.
    static void select(int32_t model, const std::vector<double>& cst) {
        auto c = vec(cst.empty() ? std::vector<double>{0.0} : cst);
        models::INITMODEL(model, 0, c);
    }
};

struct FitResult {
    int32_t code = 0;
    std::vector<double> b, sd;  // parameters FIRSTPARAM..LASTPARAM and their standard deviations
    // This is the square root of the VR variance from the fit's test record.
    double residualSd = 0;
};

// The catalogue's complete fit of the selected model, from its own start values.
FitResult catalogueFit(const DataSet& d, int32_t varmodel = 0, double readWeight = 0.0) {
    // The range comes from the model chosen by the last select call.
    const int32_t first = models::FIRSTPARAM(), last = models::LASTPARAM();
    // VARMODEL is set only for this fit and reset to 0 afterwards, so later fits are unaffected.
    models::VARMODEL = varmodel;
    auto b = filled(last, 0.0), bmin = filled(last, -1e10), bmax = filled(last, 1e10);
    auto v = square(last);
    // Every weight is readWeight, which the equal-weights test depends on. filled(0, ...) gives a
    // one-element theta.
    auto w = filled(d.N, readWeight), ycalc = filled(d.N, 0.0), s = filled(d.N, 0.0), theta = filled(0, 0.0);
    regress::TREGTEST test;
    const PMATRIX none;
    FitResult r;
    r.code = models::WLSFIT(d.X, none, d.Y, w, d.N, true, 1000, 1e-10, theta, b, bmin, bmax, v, ycalc,
                            s, test);
    models::VARMODEL = 0;
    for (int32_t i = first; i <= last; ++i) {
        r.b.push_back(b[i]);
        // Each deviation is the square root of the matching diagonal entry of the returned V.
        r.sd.push_back(std::sqrt(v[i][i]));
    }
    r.residualSd = std::sqrt(test.VR);
    return r;
}

void expectDigits(double got, double want, double relTol, const std::string& what) {
    // The tolerance scales with want, so a want of 0 would demand exact equality.
    EXPECT_NEAR(got, want, relTol * std::fabs(want)) << what;
}

double linModel(double X, const PVECTOR& B) { return B[0] + B[1] * X; }
// This model always yields NaN, to check how the objective treats a missing value.
double nanModel(double, const PVECTOR&) { return std::nan(""); }
// B[0] and B[1] are the two parameters of this model.
double misra1a(double X, const PVECTOR& B) { return B[0] * (1.0 - std::exp(-B[1] * X)); }

std::string slurp(const std::string& path) {
    // Binary mode keeps the \r\n line ends as written, so they can be compared exactly.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// NIST StRD problems, each a model of the catalogue, from the model's linearised start:
// parameters, their standard deviations and the residual standard deviation against the
// certified values.
TEST_F(ModelsNlFit, CertifiedProblemsThroughTheCatalogue) {
    // DanWood: y = b1.x^b2 is y = A.x^n.
    select(models::REG_POWER, {});
    // Estimates and the residual SD are checked to 1e-9 relative, deviations to 1e-7.
    auto r = catalogueFit(readData("danwood.dat"));
    ASSERT_EQ(r.code, 0);
    expectDigits(r.b[0], 7.6886226176E-01, 1e-9, "b1");
    expectDigits(r.b[1], 3.8604055871E+00, 1e-9, "b2");
    expectDigits(r.sd[0], 1.8281973860E-02, 1e-7, "sd b1");
    expectDigits(r.sd[1], 5.1726610913E-02, 1e-7, "sd b2");
    expectDigits(r.residualSd, 3.2853114039E-02, 1e-9, "residual sd");

    // Misra1d: y = b1.b2.x / (1 + b2.x) is y = Ymax.x / (Km + x) with Km = 1/b2.
    select(models::REG_MICH, {});
    r = catalogueFit(readData("misra1.dat"));
    ASSERT_EQ(r.code, 0);
    const double b2 = 3.0227324449E-04;
    expectDigits(r.b[0], 4.3736970754E+02, 1e-9, "b1");
    // The catalogue fits Km = 1/b2, so the certified b2 is inverted before comparison.
    expectDigits(r.b[1], 1.0 / b2, 1e-9, "1/b2");
    expectDigits(r.sd[0], 3.6489174345E+00, 1e-7, "sd b1");
    // By the delta method, sd(1/b2) = sd(b2)/b2^2.
    expectDigits(r.sd[1], 2.9334354479E-06 / (b2 * b2), 1e-7, "sd 1/b2");
    expectDigits(r.residualSd, 6.8568272111E-02, 1e-9, "residual sd");

    // Rat42: y = b1 / (1 + exp(b2 - b3.x)) is the logistic without the constant term.
    select(models::REG_LOGIS, {0});
    r = catalogueFit(readData("rat42.dat"));
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.b.size(), 3u);  // B, a, b
    expectDigits(r.b[0], 7.2462237576E+01, 1e-9, "b1");
    // The catalogue places the rate b3 before the offset b2.
    expectDigits(r.b[1], 6.7359200066E-02, 1e-9, "b3");
    expectDigits(r.b[2], 2.6180768402E+00, 1e-9, "b2");
    expectDigits(r.sd[0], 1.7340283401E+00, 1e-7, "sd b1");
    expectDigits(r.sd[1], 3.4465663377E-03, 1e-7, "sd b3");
    expectDigits(r.sd[2], 8.8295217536E-02, 1e-7, "sd b2");
    expectDigits(r.residualSd, 1.1587725499E+00, 1e-9, "residual sd");

    // Lanczos3: three exponentials without a constant term; the start sorts the rates
    // fastest first, the certified list slowest first.
    select(models::REG_EXPO, {3, 0});
    r = catalogueFit(readData("lanczos3.dat"));
    ASSERT_EQ(r.code, 0);
    const double cert[6] = {8.6816414977E-02, 9.5498101505E-01, 8.4400777463E-01,
                            2.9515951832E+00, 1.5825685901E+00, 4.9863565084E+00};
    const double certSd[6] = {1.7197908859E-02, 9.7041624475E-02, 4.1488663282E-02,
                              1.0766312506E-01, 5.8371576281E-02, 3.4436403035E-02};
    for (int term = 0; term < 3; ++term) {
        // For term 0, the slowest certified one, got = 4, which is the last amplitude-rate pair of
        // the fit.
        const int got = 2 * (2 - term);  // fitted index of amplitude for this certified term
        expectDigits(r.b[got], cert[2 * term], 1e-7, "amplitude " + std::to_string(term));
        expectDigits(r.b[got + 1], cert[2 * term + 1], 1e-7, "rate " + std::to_string(term));
        expectDigits(r.sd[got], certSd[2 * term], 1e-5, "sd amplitude");
        expectDigits(r.sd[got + 1], certSd[2 * term + 1], 1e-5, "sd rate");
    }
    expectDigits(r.residualSd, 2.9923229172E-05, 1e-9, "residual sd");
}

// Misra1a is no model of the catalogue: the machinery with a model of its own and the
// numerical derivative, from both NIST start points.
TEST_F(ModelsNlFit, Misra1aFromBothStarts) {
    auto d = readData("misra1.dat");
    // Both start points must reach the same certified optimum.
    for (auto start : {std::pair{500.0, 1e-4}, std::pair{250.0, 5e-4}}) {
        auto b = vec({start.first, start.second});
        // The bounds keep both parameters non-negative.
        auto bmin = vec({0.0, 0.0}), bmax = vec({1e4, 1.0});
        auto v = square(1);
        ASSERT_EQ(regress::NLFIT(misra1a, regress::NUMDERIV, d.X, d.Y, d.N, 0, 1, 1000, 1e-10, b, bmin,
                                 bmax, v),
                  0);
        expectDigits(b[0], 2.3894212918E+02, 3e-8, "b1");
        expectDigits(b[1], 5.5015643181E-04, 3e-8, "b2");
        // V is unscaled: times the residual variance it gives the certified deviations.
        const double s2 = 1.0187876330E-01 * 1.0187876330E-01;
        expectDigits(std::sqrt(v[0][0] * s2), 2.7070075241E+00, 3e-6, "sd b1");
        expectDigits(std::sqrt(v[1][1] * s2), 7.2668688436E-06, 3e-6, "sd b2");
    }
}

// The other optimisers on DanWood; after the simplex and annealing V is the inverse
// Gauss-Newton matrix at the estimate, so the deviations come out as with Marquardt.
TEST_F(ModelsNlFit, EachOptimiserOnDanWood) {
    // The tick source returns a constant, so any run that reads it sees the same value.
    rtl::setTickSource([] { return 4242u; });
    select(models::REG_POWER, {});
    struct Case {
        regress::TOPTALGO algo;
        double tolB, tolSd;
    };
    // BFGS has tolSd 0, so only its estimates are compared.
    for (const Case c : {Case{regress::NL_SIMP, 1e-8, 1e-7}, Case{regress::NL_BFGS, 1e-8, 0.0},
                         Case{regress::NL_SA, 1e-7, 1e-6}}) {
        regress::OPTALGO = c.algo;
        SCOPED_TRACE(static_cast<int>(c.algo));
        FitResult r;
        if (c.algo == regress::NL_SA) {
            // Annealing searches the box: narrow bounds around the problem.
            auto d = readData("danwood.dat");
            auto b = vec({0.7, 3.5}), bmin = vec({0.0, 0.0}), bmax = vec({2.0, 8.0});
            auto v = square(1);
            // NLFIT is called directly, so the narrow box, not catalogueFit's ±1e10 bounds, limits
            // the search.
            r.code = regress::NLFIT(models::REGFUNC, models::DERIVPROC, d.X, d.Y, d.N, 0, 1, 1000, 1e-8,
                                    b, bmin, bmax, v);
            r.b = {b[0], b[1]};
            // The certified residual variance scales the unscaled V into deviations.
            const double s2 = 3.2853114039E-02 * 3.2853114039E-02;
            r.sd = {std::sqrt(v[0][0] * s2), std::sqrt(v[1][1] * s2)};
        } else {
            r = catalogueFit(readData("danwood.dat"));
        }
        ASSERT_EQ(r.code, 0);
        expectDigits(r.b[0], 7.6886226176E-01, c.tolB, "b1");
        expectDigits(r.b[1], 3.8604055871E+00, c.tolB, "b2");
        if (c.tolSd > 0) {
            expectDigits(r.sd[0], 1.8281973860E-02, c.tolSd, "sd b1");
            expectDigits(r.sd[1], 5.1726610913E-02, c.tolSd, "sd b2");
        }
    }
}

TEST_F(ModelsNlFit, SeededRunsRepeat) {
    select(models::REG_POWER, {});
    auto d = readData("danwood.dat");
    std::vector<double> mhMean;
    // Each Metropolis-Hastings run writes its own file, so the two outputs can be compared byte
    // for byte.
    const std::string f1 = ::testing::TempDir() + "mh_run1.txt", f2 = ::testing::TempDir() + "mh_run2.txt";
    for (auto algo : {regress::NL_SA, regress::NL_MH}) {
        regress::OPTALGO = algo;
        std::vector<double> first;
        for (int run = 0; run < 2; ++run) {
            // The tick source and the RMARIN seed are reset before each run, so both runs start
            // from the same state.
            rtl::setTickSource([] { return 987654u; });
            fmath::RMARIN(1802, 9373);
            // Only the Metropolis-Hastings runs get a sample file name; annealing gets an empty
            // one.
            regress::MHFILE = algo == regress::NL_MH ? (run == 0 ? f1 : f2) : "";
            // Narrow bounds around the optimum, which the first run's estimates must respect.
            auto b = vec({0.7, 3.5}), bmin = vec({0.5, 3.0}), bmax = vec({1.0, 4.5});
            auto v = square(1);
            ASSERT_EQ(regress::NLFIT(models::REGFUNC, models::DERIVPROC, d.X, d.Y, d.N, 0, 1, 1000, 1e-6,
                                     b, bmin, bmax, v),
                      0);
            const std::vector<double> got = {b[0], b[1], v[0][0], v[0][1], v[1][1]};
            if (run == 0) {
                first = got;
                // The Metropolis-Hastings estimate is kept to compare with the mean of the file's
                // samples.
                if (algo == regress::NL_MH) mhMean = {b[0], b[1]};
                for (int i = 0; i < 2; ++i) {
                    EXPECT_GE(b[i], bmin[i]);
                    EXPECT_LE(b[i], bmax[i]);
                }
            } else {
                // Vector equality is exact, so the two runs must agree bit for bit.
                EXPECT_EQ(got, first);
            }
        }
    }
    const std::string text = slurp(f1);
    EXPECT_EQ(text, slurp(f2));
    // The file holds the kept samples; B is their mean.
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    // getline splits only on \n, so each line keeps its trailing \r.
    EXPECT_EQ(line, "Simulation (Metropolis-Hastings)\r");
    std::getline(in, line);
    EXPECT_EQ(line, " Iter             b0             b1\r");
    double sum[2] = {0, 0};
    int rows = 0;
    while (std::getline(in, line)) {
        int j;
        double a, c;
        // Each row holds the iteration number and one sample of b0 and b1.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf %lf", &j, &a, &c), 3);
        EXPECT_EQ(j, ++rows);
        sum[0] += a;
        sum[1] += c;
    }
    // The file holds exactly MH_SAVEDSIM sample rows.
    EXPECT_EQ(rows, mcmc::MH_SAVEDSIM);
    EXPECT_NEAR(sum[0] / rows, mhMean[0], 1e-6);
    EXPECT_NEAR(sum[1] / rows, mhMean[1], 1e-6);
    std::remove(f1.c_str());
    std::remove(f2.c_str());
}

TEST_F(ModelsNlFit, SampleFileLayout) {
    PMATRIX sim;
    // Row i is parameter i and column j is sample j. Column 0 is allocated but not filled.
    matrices::DIMMATRIX(sim, 1, mcmc::MH_SAVEDSIM);
    for (int32_t j = 1; j <= mcmc::MH_SAVEDSIM; ++j) {
        sim[0][j] = j;
        // b1 = -2.5/j, so sample 100 gives -0.025, which is checked below.
        sim[1][j] = -2.5 / j;
    }
    regress::MHFILE = ::testing::TempDir() + "mh_layout.txt";
    regress::SAVESIM(sim, 0, 1);
    const std::string text = slurp(regress::MHFILE);
    // The iteration number is right-aligned in width 5 and each value in width 15 with six
    // decimals. Every line ends in \r\n.
    const std::string head = "Simulation (Metropolis-Hastings)\r\n"
                             " Iter             b0             b1\r\n"
                             "    1       1.000000      -2.500000\r\n"
                             "    2       2.000000      -1.250000\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\r\n  100     100.000000      -0.025000\r\n"), std::string::npos);
    std::remove(regress::MHFILE.c_str());
}

// The stored problem's objective, gradient and Gauss-Newton matrix on y = b0 + b1.x.
TEST_F(ModelsNlFit, ObjectiveGradientAndGaussNewton) {
    // The data lie near y = 1 + 2x.
    auto d = fromLists({1, 2, 3, 4}, {3.1, 4.9, 7.2, 8.8});
    // w[0] is never read; observations 1..4 have weights 1, 2, 0.5 and 1.5.
    auto w = vec({0, 1.0, 2.0, 0.5, 1.5});
    auto bmin = vec({-10, -10}), bmax = vec({10, 10});
    for (auto mode : {regress::UNWEIGHTED, regress::WEIGHTED}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const bool weighted = mode == regress::WEIGHTED;
        // SETGLOBALVAR stores the model, derivative, mode, data, weights and bounds for the
        // objective and gradient functions below.
        regress::SETGLOBALVAR(linModel, regress::NUMDERIV, mode, d.X, d.Y, w, d.N, 0, 1, bmin, bmax);
        auto obj = weighted ? regress::WLS_OBJFUNC : regress::OLS_OBJFUNC;
        auto b = vec({1.0, 2.0});
        // want is the (weighted) sum of squared residuals at b = (1, 2).
        double want = 0;
        for (int k = 1; k <= 4; ++k) {
            const double r = d.Y[k] - (1.0 + 2.0 * k);
            want += (weighted ? w[k] : 1.0) * r * r;
        }
        EXPECT_NEAR(obj(b), want, 1e-14);
        // The objective leaves its model values in YYCALC; these are saved to check that the
        // out-of-bounds call below leaves them unchanged.
        const std::vector<double> ycalc = {regress::YYCALC[1], regress::YYCALC[2], regress::YYCALC[3],
                                           regress::YYCALC[4]};
        EXPECT_EQ(obj(b), obj(b));
        EXPECT_EQ(regress::YYCALC[3], ycalc[2]);

        // Just above a bound: MAX_FUNC, model values untouched.
        auto out = vec({1.0, std::nextafter(10.0, 11.0)});
        EXPECT_EQ(obj(out), regress::MAX_FUNC);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(regress::YYCALC[k], ycalc[k - 1]);

        // Gradient against differences of the objective; half of it with J'WJ.
        obj(b);
        auto g = filled(1, 0.0), g2 = filled(1, 0.0);
        auto h = square(1);
        (weighted ? regress::WLS_GRADIENT : regress::OLS_GRADIENT)(obj, b, 0, 1, g);
        (weighted ? regress::WLS_HESSGRAD : regress::OLS_HESSGRAD)(obj, b, 0, 1, g2, h);
        // For a linear model J has rows (1, x), so J'WJ has entries sum w, sum w·x and sum w·x^2.
        double sw = 0, swx = 0, swxx = 0;
        for (int k = 1; k <= 4; ++k) {
            const double wk = weighted ? w[k] : 1.0;
            sw += wk;
            swx += wk * k;
            swxx += wk * k * k;
        }
        for (int i = 0; i <= 1; ++i) {
            // A central difference with step 1e-6 serves as the reference gradient.
            const double keep = b[i], step = 1e-6;
            b[i] = keep + step;
            const double fp = obj(b);
            b[i] = keep - step;
            const double fm = obj(b);
            b[i] = keep;
            EXPECT_NEAR(g[i], (fp - fm) / (2 * step), 1e-6);
            EXPECT_NEAR(g2[i], g[i] / 2, 1e-6);
        }
        EXPECT_NEAR(h[0][0], sw, 1e-6);
        EXPECT_NEAR(h[0][1], swx, 1e-5);
        // The Gauss-Newton matrix must be exactly symmetric.
        EXPECT_EQ(h[1][0], h[0][1]);
        EXPECT_NEAR(h[1][1], swxx, 1e-4);
    }
    // A model without a value counts as a very bad point.
    regress::SETGLOBALVAR(nanModel, regress::NUMDERIV, regress::UNWEIGHTED, d.X, d.Y, w, d.N, 0, 1, bmin,
                          bmax);
    EXPECT_EQ(regress::OLS_OBJFUNC(vec({1.0, 2.0})), regress::MAX_FUNC);

    // An empty parameter range tests nothing.
    regress::FIRSTPARAM = 1;
    regress::LASTPARAM = 0;
    auto one = vec({0.0});
    EXPECT_FALSE(regress::OUTOFBOUNDS(one, one, one));

    // y = b1.x at b1 = 2, x = 3: derivative 3.
    regress::FIRSTPARAM = 1;
    regress::LASTPARAM = 1;
    auto bb = vec({0.0, 2.0}), dd = filled(1, 0.0);
    regress::NUMDERIV([](double X, const PVECTOR& B) { return B[1] * X; }, 3.0, 6.0, bb, dd);
    // The numerical derivative must lie within 1e-7 of the exact 3.
    EXPECT_NEAR(dd[1], 3.0, 1e-7);
}

TEST_F(ModelsNlFit, WeightedFitWithEqualWeightsIsTheUnweightedOne) {
    select(models::REG_LOGIS, {0});
    const auto plain = catalogueFit(readData("rat42.dat"));
    // VARMODEL 1 with every weight 3. A constant weight must leave the estimates and the residual
    // SD equal to the unweighted ones.
    const auto weighted = catalogueFit(readData("rat42.dat"), 1, 3.0);
    ASSERT_EQ(weighted.code, 0);
    for (size_t i = 0; i < plain.b.size(); ++i) EXPECT_NEAR(weighted.b[i], plain.b[i], 1e-8 * std::fabs(plain.b[i]));
    EXPECT_NEAR(weighted.residualSd, plain.residualSd, 1e-9);
}

TEST_F(ModelsNlFit, RefusesRangesThatDoNotFit) {
    auto d = readData("danwood.dat");
    auto b = vec({0.7, 3.5});
    auto v = square(1);
    // Null bound vectors make NLFIT return MAT_BAD_ARG before it touches b.
    const PVECTOR none;
    EXPECT_EQ(regress::NLFIT(models::REGFUNC, models::DERIVPROC, d.X, d.Y, d.N, 0, 1, 100, 1e-8, b, none,
                             none, v),
              matrices::MAT_BAD_ARG);
    EXPECT_EQ(b[0], 0.7);
}

// After the simplex V is the inverse Gauss-Newton matrix at the estimate itself, also when
// the simplex stopped early and its last evaluation lay elsewhere.
TEST_F(ModelsNlFit, SimplexMatrixIsTakenAtTheEstimate) {
    select(models::REG_POWER, {});
    regress::OPTALGO = regress::NL_SIMP;
    auto d = readData("danwood.dat");
    auto b = vec({0.7, 3.5}), bmin = vec({0.0, 0.0}), bmax = vec({2.0, 8.0});
    auto v = square(1);
    // The loose tolerance 1e-2 lets the simplex stop early.
    ASSERT_EQ(regress::NLFIT(models::REGFUNC, models::DERIVPROC, d.X, d.Y, d.N, 0, 1, 1000, 1e-2, b, bmin,
                             bmax, v),
              0);
    // The objective is evaluated at b before HESSGRAD, the same order the gradient test uses.
    regress::OLS_OBJFUNC(b);
    auto g = filled(1, 0.0);
    auto h = square(1), vref = square(1);
    regress::OLS_HESSGRAD(regress::OLS_OBJFUNC, b, 0, 1, g, h);
    // The reference V is the inverse of the Gauss-Newton matrix at the estimate.
    ASSERT_EQ(matrices::INVMAT(h, 0, 1, vref), matrices::MAT_OK);
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j) EXPECT_NEAR(v[i][j], vref[i][j], 1e-12 * std::fabs(vref[i][j])) << i << j;
}
