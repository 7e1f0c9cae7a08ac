/*
 * Tests the variogram fit: the input files written for the fit driver, the model taken back from
 * its report, the failures that leave the old model in place, and the parameter labels of each
 * model. Every test starts from the lags read from lags.txt. `fit()` draws into a fresh 400 x 400
 * picture and hands the state and the recorder to `fitVariogram`. An empty driver means the real
 * one; `report()` gives a driver that leaves a fixture report instead. Each call to `fit()`
 * advances the session number, so the files iexp1, iexp2 and so on follow the order in which a
 * test fits.
 */
#include "core/varfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/canvas.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/random.h"
#include "vartest.h"

namespace {

class VarFit : public ::testing::Test {
protected:
    void SetUp() override {
        vartest::GuiApp::ensure();
        // One lag per line: mean distance, pair count and semivariance, in that order.
        std::ifstream in(vartest::fixture("lags.txt"));
        std::vector<vartest::Lag> lags;
        float d, n, g;
        while (in >> d >> n >> g) lags.push_back({d, n, g});
        vartest::setLags(s, lags, 10);  // 6 lags, the third empty
    }
    // Looks for a whole line of the session log QV.log, not a part of one.
    bool hasLine(const std::string& line) {
        for (const std::string& l : vartest::lines("QV.log"))
            if (l == line) return true;
        return false;
    }
    // A stand-in for the driver that leaves a fixture report under the input's name and gives its
    // estimates (zeros when the report has no parameter rows).
    static untmain::FitDriver report(const std::string& fixture, bool failed = false) {
        return [fixture, failed](const duiexpfit::Settings& set) {
            // The report takes the input's name up to its first dot, so iexp3.txt gives iexp3.out.
            const std::string out = set.INFNAME.substr(0, set.INFNAME.find('.')) + ".out";
            rtl::copyFile(vartest::fixture(fixture), out);
            duiexpfit::Result r;
            r.code = 0;
            r.FITERROR = failed;
            const std::vector<std::string> lines = vartest::lines(out);
            size_t i = 0;
            while (i < lines.size() && lines[i].find("Parameter    Est.value") == std::string::npos) ++i;
            // The three estimates stand on the second to fourth lines after the header, one per
            // row, after the parameter name; a cut report fills only the rows it still has.
            for (size_t p = 0; p < 3 && i + 2 + p < lines.size(); ++p) {
                std::istringstream row(lines[i + 2 + p]);
                std::string name;
                row >> name >> r.B[p];
            }
            return r;
        };
    }
    untmain::FitOutcome fit(untmain::FitSettings f, const untmain::FitDriver& driver = {}) {
        QImage plot = untmain::newPicture(400, 400);
        // The state is passed three times and the recorder twice, as services and as status sink.
        return untmain::fitVariogram(s, s, s, f, plot, rec, rec, driver);
    }
    apptest::WorkDir wd;
    apptest::Recorder rec;
    untmain::State s;
    // Passed to logFit; the third caption starts the logged range line that the tests look for.
    const std::array<std::string, 3> captions{"Nugget C0", "(Sill-C0)", "\"Range\" R"};
};

// Golden files from an independent MT19937 seeded with 0: one draw per lag, empty lags unwritten.
TEST_F(VarFit, InputFiles) {
    // The input files take one random draw per lag, so the seed fixes their bytes; the second
    // unweighted file differs from the first because the generator has moved on.
    rtl::randSeed(0);
    float sum1 = 0, sum2 = 0;
    // The first flag picks the Gaussian model and the second weights the lags.
    untmain::FitSettings unweighted{false, false, true}, weighted{false, true, true};
    untmain::writeFitInput(s, "u1.txt", unweighted, sum1, sum2);
    EXPECT_EQ(apptest::readBytes("u1.txt"), apptest::readBytes(vartest::fixture("fitinput_unweighted1.txt")));
    EXPECT_EQ(sum1, 9.0625f);
    EXPECT_EQ(sum2, 6.0f);
    untmain::writeFitInput(s, "u2.txt", unweighted, sum1, sum2);
    EXPECT_EQ(apptest::readBytes("u2.txt"), apptest::readBytes(vartest::fixture("fitinput_unweighted2.txt")));
    untmain::writeFitInput(s, "w.txt", weighted, sum1, sum2);
    EXPECT_EQ(apptest::readBytes("w.txt"), apptest::readBytes(vartest::fixture("fitinput_weighted.txt")));
    // These weighted sums also give the nugget of the fallback model in EstimatesFromReports:
    // 84.4375 / 50 = 1.68875.
    EXPECT_EQ(sum1, 84.4375f);
    EXPECT_EQ(sum2, 50.0f);
    untmain::writeFitInput(s, "g.txt", untmain::FitSettings{true, false, true}, sum1, sum2);
    EXPECT_EQ(vartest::lines("g.txt")[0], "Unweighted regression of variogram (gaussian model)");
}

struct Synthetic {
    const char* name;
    bool gauss;
    float c0, a, range, width;
    int lags;
};

// Lags of an exact model; the real driver must give the model back. The Gaussian rate of a
// 7 km range (2.04E-08) is far below the report's 8 decimals.
TEST_F(VarFit, RecoversModelThroughDriver) {
    const Synthetic table[] = {{"exponential", false, 0.5f, 2.0f, 300.0f, 50.0f, 20},
                               {"gaussian, long range", true, 0.2f, 1.5f, 7000.0f, 500.0f, 30}};
    for (const Synthetic& c : table) {
        SCOPED_TRACE(c.name);
        std::vector<vartest::Lag> lags;
        for (int k = 1; k <= c.lags; ++k) {
            // Lags sit at the middle of each width. For the exponential case, k = 1 gives h = 25,
            // x = 25/300 ≈ 0.0833 and gamma = 0.5 + 2 * (1 - e^-0.0833) ≈ 0.660.
            const double h = c.width * (k - 0.5);
            const double x = c.gauss ? (h / c.range) * (h / c.range) : h / c.range;
            // Counts of 101, 102 and so on give each lag a different weight.
            lags.push_back({static_cast<float>(h), static_cast<float>(100 + k),
                            static_cast<float>(c.c0 + c.a * (1.0 - std::exp(-x)))});
        }
        vartest::setLags(s, lags, c.width);
        const untmain::FitOutcome r = fit(untmain::FitSettings{c.gauss, true, true});
        ASSERT_TRUE(r.fitted);
        EXPECT_FALSE(s.FITERROR);
        const float c0 = c.gauss ? s.GAU_YMIN : s.EXP_YMIN, a = c.gauss ? s.GAU_A : s.EXP_A,
                    R = c.gauss ? s.GAU_R : s.EXP_R;
        EXPECT_NEAR(c0, c.c0, 1e-4);
        EXPECT_NEAR(a, c.a, 1e-4);
        // The range is checked relative to its size, so the 7000 m range may be off by 0.7.
        EXPECT_NEAR(R, c.range, 1e-4 * c.range);
        // The shown range is the text of the stored float, not of the true value.
        EXPECT_EQ(r.range, rtl::fmtF32(R));
        EXPECT_TRUE(r.remark.empty());
        // Each session names its own plot bitmap.
        EXPECT_TRUE(rtl::fileExists("FittedSV" + s.SESSIESTR + ".bmp"));
    }
    EXPECT_EQ(s.SESSIE, 2);
    EXPECT_TRUE(rtl::fileExists("iexp2.txt"));
    EXPECT_TRUE(hasLine("Inputfile variogram regression (lag+experimental semivariance) in iexp2.txt"));
    EXPECT_TRUE(hasLine("Outputfile variogram regression in iexp2.out"));
}

struct ReportCase {
    const char* fixture;
    bool gauss;
    float ymin, a, R;
    const char* remark;
};

TEST_F(VarFit, EstimatesFromReports) {
    // With the fixture's 6 lags of width 10 this is 1 / 0.06 ≈ 16.667.
    const float fallbackR = 1.0f / (6.0f * 10.0f / 1000.0f);
    const std::string neg = " Negative sill fitted; model changed to short-range nugget-to-sill model";
    const ReportCase table[] = {
        {"report_k0.out", false, 84.4375f / 50.0f, 0, fallbackR, neg.c_str()},
        {"report_knegative.out", false, 84.4375f / 50.0f, 0, fallbackR, neg.c_str()},
        {"report_cut.out", false, 84.4375f / 50.0f, 0, fallbackR, neg.c_str()},
        {"report_gauss_k.out", true, 0.1f, 2.0f, 50.0f, ""},
        {"report_negative_nugget.out", false, -0.01f, 2.0f, 20.0f, ""},
    };
    for (const ReportCase& c : table) {
        SCOPED_TRACE(c.fixture);
        rec.messages.clear();
        // Weighted exponential or Gaussian fits, each taking its estimates from the named fixture
        // report.
        const untmain::FitOutcome r = fit(untmain::FitSettings{c.gauss, true, true}, report(c.fixture));
        ASSERT_TRUE(r.fitted);
        // Values read from a report are compared exactly; only the fallback range is computed,
        // hence FLOAT_EQ below.
        EXPECT_EQ(c.gauss ? s.GAU_YMIN : s.EXP_YMIN, c.ymin);
        EXPECT_EQ(c.gauss ? s.GAU_A : s.EXP_A, c.a);
        EXPECT_FLOAT_EQ(c.gauss ? s.GAU_R : s.EXP_R, c.R);
        EXPECT_EQ(r.remark, c.remark);
        untmain::logFit(s, s, r, c.gauss ? "Gaussian" : "Exponential", captions, rec);
        // The remark follows the range on the same log line; it is empty when the fit stands as
        // reported.
        EXPECT_TRUE(hasLine("\"Range\" R = " + rtl::fmtF32(c.R) + c.remark));
        // Only a negative nugget asks for a refit, and it puts up one message box.
        EXPECT_EQ(s.REDOFIT, c.ymin < 0);
        EXPECT_EQ(rec.messages.size(), c.ymin < 0 ? 1u : 0u);
    }
    // Messages are cleared per case, so this is the box of the last case, the negative nugget.
    EXPECT_EQ(rec.messages[0], "Warning: This variogram is not positive definite.\r\nSet Nugget to 0 and re-fit!");
    EXPECT_TRUE(hasLine("Nugget C0 = -0.01000000"));
    EXPECT_TRUE(hasLine("Warning: This variogram is not positive definite."));
    EXPECT_TRUE(hasLine("Set Nugget to 0 and re-fit!"));
    EXPECT_TRUE(hasLine("Fitted variogram: Gaussian"));
    // Five cases, five fits.
    EXPECT_EQ(s.SESSIE, 5);

    // The batch run gets the warning lines and the refit flag, not the box.
    s.BATCHMODE = true;
    rec.messages.clear();
    const untmain::FitOutcome r = fit(untmain::FitSettings{false, true, true}, report("report_negative_nugget.out"));
    untmain::logFit(s, s, r, "Exponential", captions, rec);
    EXPECT_TRUE(s.REDOFIT);
    EXPECT_TRUE(rec.messages.empty());
}

// A fit that gives no model keeps the old one and names its cause: logged, kept in FITFAILURE
// and shown as a warning (not in the batch run, which shows it under its own message).
TEST_F(VarFit, FailedFits) {
    s.EXP_YMIN = 1;
    s.EXP_A = 2;
    s.EXP_R = 3;
    // The first case runs as session 1, so this report sits where its own report would go.
    rtl::copyFile(vartest::fixture("report_k0.out"), "iexp1.out");  // an old report must not count
    const std::vector<vartest::Lag> pairs = [&] {
        std::vector<vartest::Lag> l;
        // Rows 1 to 3 of VARIOGRAM hold distance, pair count and semivariance per lag.
        for (int k = 1; k <= s.NOLAGS; ++k) l.push_back({s.VARIOGRAM(1, k), s.VARIOGRAM(2, k), s.VARIOGRAM(3, k)});
        return l;
    }();
    // flat: no start values; falling: the sill part goes to 0 and leaves the range undetermined
    std::vector<vartest::Lag> flat, falling, three;
    for (int k = 1; k <= 20; ++k) {
        flat.push_back({10.0f * (k - 0.5f), 20, 2.0f});
        // At k = 20 this gives 5 - 0.01 * 361 = 1.39, a curve that only falls.
        falling.push_back({10.0f * (k - 0.5f), 20, 5.0f - 0.01f * static_cast<float>((k - 1) * (k - 1))});
    }
    for (int k = 1; k <= 3; ++k) three.push_back({10.0f * (k - 0.5f), 20, static_cast<float>(k)});
    // Five lags without pairs; the two such cases name no report because their cause is found
    // before any report.
    const std::vector<vartest::Lag> none(5, {0, 0, 0});
    struct Case {
        const char* what;
        std::vector<vartest::Lag> lags;
        untmain::FitDriver driver;     // empty: the real driver
        std::string cause;             // after "Variogram fit N failed: "
    } const cases[] = {
        {"no report", pairs, [](const duiexpfit::Settings&) { return duiexpfit::Result{}; },
         "the fit driver wrote no report iexp1.out"},
        {"report and failure flag", pairs, report("report_k0.out", true),
         "the fit driver reported an error (see iexp2.out)"},
        {"no pairs in any lag", none, report("report_k0.out"), "no lag holds a pair of points"},
        {"no pairs, real driver", none, {}, "no lag holds a pair of points"},
        {"flat", flat, {}, "no start values were found (see iexp5.out)"},
        {"falling", falling, {},
         "the least-squares system became singular; these lags do not determine nugget, sill part and range "
         "(see iexp6.out)"},
        {"three lags for three parameters", three, {}, "too few lags with pairs for the parameters to fit (see iexp7.out)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.messages.clear();
        rec.warnings.clear();
        // All cases use width 10; the session numbers in the causes are those of the cases in
        // order.
        vartest::setLags(s, c.lags, 10);
        const untmain::FitOutcome r = fit(untmain::FitSettings{false, true, true}, c.driver);
        EXPECT_FALSE(r.fitted);
        EXPECT_TRUE(s.FITERROR);
        // The log line has no full stop; FITFAILURE and the warning end with one.
        const std::string failure = "Variogram fit " + s.SESSIESTR + " failed: " + c.cause;
        EXPECT_EQ(s.FITFAILURE, failure + ".");
        EXPECT_EQ(rec.warnings, std::vector<std::string>{failure + "."});
        // Each warning is also a message, so equal lists mean no message came that was not a
        // warning.
        EXPECT_EQ(rec.messages, rec.warnings);
        EXPECT_TRUE(hasLine(failure));
        EXPECT_EQ(rec.statuses.back(), "fit failed");
        EXPECT_FALSE(rtl::fileExists("FittedSV" + s.SESSIESTR + ".bmp"));
        EXPECT_EQ(s.EXP_YMIN, 1.0f);
        EXPECT_EQ(s.EXP_A, 2.0f);
        EXPECT_EQ(s.EXP_R, 3.0f);
    }
    // The input file is still written when no lag has pairs and says so on its fourth line.
    EXPECT_EQ(vartest::lines("iexp3.txt")[3], "0 lags.");

    // A lag span past half of grid 1's shorter side is named; the batch run shows no box.
    s.AUXGRIDDATA[1].NCOLS = 20;
    s.AUXGRIDDATA[1].NROWS = 10;
    s.AUXGRIDDATA[1].CELLSIZE = 10;
    s.BATCHMODE = true;
    rec.messages.clear();
    vartest::setLags(s, falling, 10);
    fit(untmain::FitSettings{false, true, true});
    EXPECT_TRUE(rec.messages.empty());
    // The span hint is put after the cause, behind a CR LF.
    EXPECT_EQ(s.FITFAILURE.substr(s.FITFAILURE.find(".\r\n")),
              ".\r\nLag span 20*10.00=200.00; should be <=50.00: try fewer or shorter lags.");

    // A fit that works clears the cause.
    vartest::setLags(s, pairs, 10);
    EXPECT_TRUE(fit(untmain::FitSettings{false, true, true}, report("report_gauss_k.out")).fitted);
    EXPECT_FALSE(s.FITERROR);
    EXPECT_TRUE(s.FITFAILURE.empty());
}

TEST_F(VarFit, ModelChoice) {
    s.EXP_YMIN = 0.5f;
    s.EXP_A = 2.0f;
    s.EXP_R = 15300.0f;
    s.GAU_R = 8833.459f;
    // 0 picks the exponential model, 1 the Gaussian and 2 the spherical one.
    const untmain::ModelChoice e = untmain::modelChoice(s, 0);
    EXPECT_EQ(e.formula, "gamma=C0 + (Sill-C0)*(1-exp(-h/R))");
    // Values are shown with a leading space and eight decimals in exponent form.
    EXPECT_EQ(e.values[0], " 5.00000000E-01");
    EXPECT_EQ(e.values[2], " 1.53000000E+04");
    EXPECT_EQ(e.labels[2], "\"Range\" R (last fitted or default)");
    const untmain::ModelChoice g = untmain::modelChoice(s, 1);
    EXPECT_EQ(g.formula, "gamma=C0 + (Sill-C0)*(1-exp(-sqr(h)/sqr(R)))");
    // 8833.459 shows as 8.83345898E+03, the nearest float printed to nine digits.
    EXPECT_EQ(g.values[2], " 8.83345898E+03");
    EXPECT_EQ(g.labels[0], "Nugget C0 (last fitted or default)");
    const untmain::ModelChoice p = untmain::modelChoice(s, 2);
    EXPECT_EQ(p.formula, "gamma=C0 + (Sill-C0)*((3h/2r)-(h*sqr(h)/(2*R*sqr(R)))");
    // The spherical model has no fitted values; it asks for every one, and its labels say user
    // input.
    for (const std::string& v : p.values) EXPECT_EQ(v, "insert value");
    EXPECT_EQ(p.labels[1], "(Sill-C0) (user input)");
}

}  // namespace
