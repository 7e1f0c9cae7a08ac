// Regression tests, the model catalogue and the regression driver with its report.
// Reference values were computed independently in 40-digit arithmetic (least squares by
// exact normal equations or, for the collinear set, the pseudo-inverse); they agree with R's
// lm where lm has a value (lm reports no coefficient for an aliased column).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "regression/DRegmult.h"
#include "regression/fitmult.h"
#include "regression/fmath.h"
#include "regression/models.h"
#include "regression/pastring.h"
#include "regression/regress.h"
#include "regression/stat.h"
#include "rtl/numtext.h"
#include "tests/support/arrays.h"
#include "tests/support/collinear.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;
using namespace matrices;

namespace {

// Builds a PVECTOR from the listed values with the first value at index 1, which is how the tests
// read them back: vec({3, 1, 2}) fills x[1] to x[3].
PVECTOR vec(std::initializer_list<double> v) { return testsupport::vectorOf<PVECTOR>(v, 1); }

// Reads the whole file in binary, so CR LF pairs reach the comparisons unchanged; a file that
// cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits only at CR LF, the line ending the reports are checked with: "a\r\nb" gives {"a", "b"},
// and "a\r\n" gives just {"a"}. That is why ls.back() can be the closing rule of '=' and not an
// empty string. A lone LF stays inside its line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t e = text.find("\r\n", pos);
        if (e == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, e - pos));
        // Steps past both characters of the CR LF pair.
        pos = e + 2;
    }
    return out;
}

// Returns the first line that holds key anywhere in it, or null if there is none. The pointer
// points into ls, so it is only valid while that vector lives.
const std::string* findLine(const std::vector<std::string>& ls, const std::string& key) {
    for (const auto& l : ls)
        if (l.find(key) != std::string::npos) return &l;
    return nullptr;
}

// Collects every whitespace-separated token after column from whose start parses as a number.
// Words are skipped, and a token such as "1.5abc" still gives 1.5. For example, numbersAfter("
// b1  1.5E+000  0.2", 5) drops the name and gives {1.5, 0.2}. from must not exceed the line's
// length, or substr throws.
std::vector<double> numbersAfter(const std::string& line, size_t from) {
    std::istringstream in(line.substr(from));
    std::vector<double> v;
    std::string tok;
    while (in >> tok) {
        char* end = nullptr;
        const double d = std::strtod(tok.c_str(), &end);
        // strtod leaves end at the token's start when no number can be read, and only those tokens
        // are dropped.
        if (end != tok.c_str()) v.push_back(d);
    }
    return v;
}

// Runs in a fresh working folder, as the window does.
class DriverTest : public ::testing::Test {
protected:
    // The driver keeps its inputs and switches in statics that outlive a test, so each test starts
    // from the same values and in its own working folder.
    void SetUp() override {
        wd_.emplace();
        DRegmult::PARAMI = 1;
        DRegmult::INTERACTIEF = false;
        DRegmult::VARIANCEMODEL = 0;
        DRegmult::INTEXT.clear();
        DRegmult::REPORTTOTEXT = false;
    }
    // Clears the in-memory input and the report-to-text switch before the folder goes, so no later
    // test inherits them.
    void TearDown() override {
        DRegmult::INTEXT.clear();
        DRegmult::REPORTTOTEXT = false;
        wd_.reset();
    }
    // Binary mode writes each "\n", "\r\n" or bare "\r" exactly as given, which the line-ending
    // cases rely on.
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    // The driver reads its input name from the static INFNAME. The code MAIN returns is RUN_OK,
    // RUN_INPUT_ERROR or a matrix code such as MAT_BAD_ARG.
    static int32_t run(const std::string& name) {
        DRegmult::INFNAME = name;
        return DRegmult::MAIN();
    }
    std::optional<testsupport::WorkDir> wd_;
};

}  // namespace

// Residuals are -0.25, 0, 0.75 and -0.5, so the residual sum of squares is 0.875, and over 4 - 2
// degrees of freedom the variance is 0.4375. Around the mean 3.875 the total sum of squares is
// 16.1875, which leaves 15.3125 explained, and F = 15.3125 / 0.4375 = 35.
TEST(RegressTests, StraightLineSummary) {
    // y = -0.5 + 1.75x through (1, 1), (2, 3), (3, 5.5), (4, 6).
    PVECTOR y = vec({1, 3, 5.5, 6}), yc = vec({1.25, 3, 4.75, 6.5});
    PMATRIX v;
    DIMMATRIX(v, 1, 1);
    // The inverse of X'X = [[4, 10], [10, 30]] for x = 1..4, whose determinant is 20.
    v[0][0] = 1.5;
    v[0][1] = v[1][0] = -0.5;
    v[1][1] = 0.2;
    regress::TREGTEST t;
    // The arguments are 4 observations and parameters 0 to 1. REGTEST also scales v in place by
    // the residual variance, which the checks on v[0][1] and v[1][0] show.
    ASSERT_EQ(regress::REGTEST(y, yc, 4, 0, 1, v, t), MAT_OK);
    EXPECT_DOUBLE_EQ(t.VR, 0.4375);
    EXPECT_DOUBLE_EQ(t.R2, 15.3125 / 16.1875);
    EXPECT_DOUBLE_EQ(t.R2A, 1 - 3 * (1 - 15.3125 / 16.1875) / 2);
    EXPECT_DOUBLE_EQ(t.F, 35);
    // R: pf(35, 1, 2, lower.tail = FALSE)
    EXPECT_NEAR(t.PROB, 0.027402474840725319, 1e-15);
    EXPECT_DOUBLE_EQ(v[0][1], -0.5 * 0.4375);
    EXPECT_DOUBLE_EQ(v[1][0], -0.5 * 0.4375);

    PVECTOR b = vec({}), s, tt, p;
    DIMVECTOR(b, 1);
    b[0] = -0.5;
    b[1] = 1.75;
    DIMVECTOR(s, 1);
    DIMVECTOR(tt, 1);
    DIMVECTOR(p, 1);
    // PARAMTEST reads the already scaled v: the standard deviation of b1 is sqrt(0.2 * 0.4375),
    // and t is b1 divided by it.
    ASSERT_EQ(regress::PARAMTEST(b, v, 4, 0, 1, s, tt, p), MAT_OK);
    EXPECT_DOUBLE_EQ(s[1], std::sqrt(0.2 * 0.4375));
    EXPECT_DOUBLE_EQ(tt[1], 1.75 / s[1]);
    // A tolerance of 0 asks for the very same probability as Student's t on 4 - 2 degrees of
    // freedom.
    EXPECT_NEAR(p[1], fmath::PSTUDENT(2, tt[1]), 0);
}

// v is reused across the cases. After the first case it has been scaled by zero, which does not
// matter for the later checks.
TEST(RegressTests, SpecialValues) {
    regress::TREGTEST t;
    PMATRIX v;
    DIMMATRIX(v, 1, 1);
    v[0][0] = v[1][1] = 3;
    // As many observations as parameters.
    PVECTOR y2 = vec({1, 2}), yc2 = vec({1, 2});
    // Zero residual degrees of freedom: the variance, adjusted r2 and F are set to 0 and the
    // probability to 1, not divided by zero.
    ASSERT_EQ(regress::REGTEST(y2, yc2, 2, 0, 1, v, t), MAT_OK);
    EXPECT_EQ(t.VR, 0);
    EXPECT_EQ(t.R2, 1);
    EXPECT_EQ(t.R2A, 0);
    EXPECT_EQ(t.F, 0);
    EXPECT_EQ(t.PROB, 1);
    // v was scaled by the zero variance, so the diagonal that held 3 is now 0.
    EXPECT_EQ(v[0][0], 0);
    EXPECT_EQ(v[1][1], 0);
    // An exact fit with observations to spare.
    PVECTOR y3 = vec({1, 2, 3}), yc3 = vec({1, 2, 3});
    ASSERT_EQ(regress::REGTEST(y3, yc3, 3, 0, 1, v, t), MAT_OK);
    // A zero residual variance with degrees of freedom left makes F saturate at MAXNUM, with
    // probability 0.
    EXPECT_EQ(t.F, fmath::MAXNUM);
    EXPECT_EQ(t.PROB, 0);
    // A constant response: the ratios have no value and are left outside 0..1.
    PVECTOR yk = vec({2, 2, 2}), yck = vec({2, 2, 2.5});
    ASSERT_EQ(regress::REGTEST(yk, yck, 3, 0, 1, v, t), MAT_OK);
    // The total sum of squares is 0 here, so r2 comes out NaN.
    EXPECT_TRUE(std::isnan(t.R2));
    // No explained variance: F = 0 has probability 1.
    PVECTOR y4 = vec({1, 3, 1, 3}), yc4 = vec({2, 2, 2, 2});
    ASSERT_EQ(regress::REGTEST(y4, yc4, 4, 0, 1, v, t), MAT_OK);
    // The mean of y4 is 2, and every fitted value is 2, so nothing is explained.
    EXPECT_EQ(t.F, 0);
    EXPECT_EQ(t.PROB, 1);
    // Ranges outside the vectors are refused.
    EXPECT_EQ(regress::REGTEST(y4, yc4, 5, 0, 1, v, t), MAT_BAD_ARG);
}

// The line through (1, 1), (2, 3), (3, 5.5), (4, 6) fitted with a third, dependent column: with
// the rank given, the tests and degrees of freedom are those of the two-parameter line; without it
// (0, or more than the parameters) every column counts.
TEST(RegressTests, EstimatedParametersSetTheDegreesOfFreedom) {
    // The third parameter's column is a copy of another, so the fit spends only two parameters.
    PVECTOR y = vec({1, 3, 5.5, 6}), yc = vec({1.25, 3, 4.75, 6.5});
    struct Case {
        int32_t estimated;
        double vr, r2a, f;
        int32_t nu;
    } const cases[] = {
        {2, 0.4375, 1 - 3 * (1 - 15.3125 / 16.1875) / 2, 35, 2},
        {0, 0.875, 1 - 3 * (1 - 15.3125 / 16.1875), 15.3125 / 2 / 0.875, 1},
        {4, 0.875, 1 - 3 * (1 - 15.3125 / 16.1875), 15.3125 / 2 / 0.875, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.estimated);
        PMATRIX v;
        DIMMATRIX(v, 2, 2);
        // A unit diagonal makes v[2][2] after the call equal to the residual variance used: 0.875
        // / 2 for two estimated parameters, 0.875 / 1 for three.
        for (int i = 0; i <= 2; ++i) v[i][i] = 1;
        regress::TREGTEST t;
        // The estimated count sets the residual degrees of freedom. With 2 they are 4 - 2 = 2 and
        // F = 15.3125 / 1 / 0.4375 = 35. With 0 or 4 all three parameters count, giving 1 degree
        // of freedom and F = (15.3125 / 2) / 0.875.
        ASSERT_EQ(regress::REGTEST(y, yc, 4, 0, 2, v, t, c.estimated), MAT_OK);
        EXPECT_DOUBLE_EQ(t.VR, c.vr);
        EXPECT_DOUBLE_EQ(t.R2, 15.3125 / 16.1875);
        EXPECT_DOUBLE_EQ(t.R2A, c.r2a);
        EXPECT_DOUBLE_EQ(t.F, c.f);
        EXPECT_DOUBLE_EQ(v[2][2], c.vr);
        PVECTOR b = testsupport::vectorOf<PVECTOR>({-0.5, 1.75, 0.0}), s, tt, p;
        DIMVECTOR(s, 2);
        DIMVECTOR(tt, 2);
        DIMVECTOR(p, 2);
        ASSERT_EQ(regress::PARAMTEST(b, v, 4, 0, 2, s, tt, p, c.estimated), MAT_OK);
        EXPECT_EQ(p[1], fmath::PSTUDENT(c.nu, tt[1]));
    }
}

TEST(RegressTests, SortsAndMedian) {
    PVECTOR x = vec({3, 1, 2});
    // MEDIAN sorts the range in place before it picks the middle value, so x is left in order.
    EXPECT_EQ(regression::stat::MEDIAN(x, 1, 3), 2);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2], 2);
    EXPECT_EQ(x[3], 3);
    PVECTOR y = vec({4, 1, 3, 2});
    // With an even count the two middle values are averaged: 2 and 3 give 2.5.
    EXPECT_EQ(regression::stat::MEDIAN(y, 1, 4), 2.5);
    PVECTOR same = vec({5, 5, 5, 5, 5});
    regression::stat::QSORT(same, 1, 5);
    EXPECT_EQ(same[3], 5);
    PVECTOR d = vec({2, 9, -1, 4, 4, 0});
    // DQSORT orders the range from high to low, keeping duplicates.
    regression::stat::DQSORT(d, 1, 6);
    const double want[] = {9, 4, 4, 2, 0, -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d[i + 1], want[i]);
    // A range whose start lies past its end is empty and sums to 0. The full range sums to 18, and
    // 18 / 6 gives the average of 3.
    EXPECT_EQ(regression::stat::SUM(d, 3, 2), 0);
    EXPECT_EQ(regression::stat::SUM(d, 1, 6), 18);
    EXPECT_EQ(regression::stat::AVERAGE(d, 1, 6), 3);
}

TEST(Models, MultipleModelTexts) {
    PVECTOR c;
    DIMVECTOR(c, 1);
    c[0] = 1;
    c[1] = 1;
    // c[0] holds the number of x columns and c[1] whether the constant b0 is in the model, as the
    // function texts below show.
    models::INITMODEL(models::REG_MULT, 0, c);
    EXPECT_EQ(models::FUNCNAME(), "y = b0 + b1.x1");
    EXPECT_EQ(models::FIRSTPARAM(), 0);
    EXPECT_EQ(models::LASTPARAM(), 1);
    EXPECT_EQ(models::PARAMNAME(0), "b0");
    EXPECT_EQ(models::PARAMNAME(12), "b12");
    c[0] = 3;
    c[1] = 0;
    models::INITMODEL(models::REG_MULT, 0, c);
    EXPECT_EQ(models::FUNCNAME(), "y = b1.x1 + b2.x2 + b3.x3");
    EXPECT_EQ(models::FIRSTPARAM(), 1);
    // 2.5 rounds to the even 2, so NVAR is 2 and not 3.
    c[0] = 2.5;  // rounded half to even
    c[1] = 1;
    models::INITMODEL(models::REG_MULT, 0, c);
    // In both calls shown, LASTVARPARAM follows INITMODEL's second argument: 0 here, 3 for the
    // line below.
    EXPECT_EQ(fitmult::NVAR, 2);
    EXPECT_EQ(models::LASTVARPARAM(), 0);

    models::INITMODEL(models::REG_LIN, 3, c);
    EXPECT_EQ(models::FUNCNAME(), "y = a + b.x");
    EXPECT_EQ(models::LASTVARPARAM(), 3);
    models::INITMODEL(models::REG_IEXPO, 0, c);
    EXPECT_FALSE(models::modelAvailable());
    PVECTOR e;
    PMATRIX m;
    // Empty vectors and matrices suffice as arguments, because nothing is fitted for a model that
    // is not available.
    EXPECT_EQ(models::FITMODEL(0, e, m, e, e, 3, e, m), models::MODEL_NOT_AVAILABLE);
    EXPECT_EQ(pastring::STRCHAR(73, '='), std::string(73, '='));
    EXPECT_EQ(pastring::STRCHAR(0, '='), "");
}

TEST(Models, WeightedFitTransformsWeights) {
    // Read weights 0, 1, 3 become 1, 0.5, 0.25 and are scaled to sum N = 3.
    PVECTOR c;
    DIMVECTOR(c, 1);
    c[0] = 1;
    c[1] = 1;
    // The second argument 1 turns on the weighting. The same call with 0 at the end of the test
    // gives the same deviation on every row.
    models::INITMODEL(models::REG_MULT, 1, c);
    PMATRIX U, V;
    DIMMATRIX(U, 1, 3);
    U[1][1] = 1;
    U[1][2] = 2;
    U[1][3] = 4;
    PVECTOR Y = vec({1, 2.5, 3}), W, TH, B, YC, S, E;
    // W[1] stays 0, so the read weights are 0, 1 and 3.
    DIMVECTOR(W, 3);
    W[2] = 1;
    W[3] = 3;
    DIMVECTOR(TH, 1);
    DIMVECTOR(B, 1);
    DIMMATRIX(V, 1, 1);
    DIMVECTOR(YC, 3);
    DIMVECTOR(S, 3);
    regress::TREGTEST t;
    ASSERT_EQ(models::WLSFIT(E, U, Y, W, 3, true, 1, 0.1, TH, B, E, E, V, YC, S, t), 0);
    // The transformed weights 1, 0.5 and 0.25 sum to 1.75, and scaling to sum 3 multiplies each by
    // 3 / 1.75.
    const double w[] = {3 / 1.75, 1.5 / 1.75, 0.75 / 1.75};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(S[k], std::sqrt(t.VR) / std::sqrt(w[k - 1]), 1e-15);
    // The first variance parameter receives the residual variance.
    EXPECT_EQ(TH[0], t.VR);
    EXPECT_EQ(W[2], 1);  // the caller's weights are not changed
    models::INITMODEL(models::REG_MULT, 0, c);
    ASSERT_EQ(models::WLSFIT(E, U, Y, W, 3, true, 1, 0.1, TH, B, E, E, V, YC, S, t), 0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(S[k], std::sqrt(t.VR));
}

// The extension is cut at the first dot of the file name only. Dots in the folder part, after '/'
// or '\\', are kept, and a name without a dot gets ".out" added.
TEST(Models, ReportName) {
    EXPECT_EQ(DRegmult::reportFileName("g12-unw.dat"), "g12-unw.out");
    EXPECT_EQ(DRegmult::reportFileName("a.b.dat"), "a.out");
    EXPECT_EQ(DRegmult::reportFileName("run.1/g12-unw.dat"), "run.1/g12-unw.out");
    EXPECT_EQ(DRegmult::reportFileName("C:\\my.data\\g1-unw.dat"), "C:\\my.data\\g1-unw.out");
    EXPECT_EQ(DRegmult::reportFileName("noext"), "noext.out");
}

TEST_F(DriverTest, ReportMatchesGoldenFile) {
    const std::string data = std::string(KALVENOR_TEST_DATA) + "/regression/";
    // The data file is copied into the test's own folder, so the report lands there and the golden
    // copy is never overwritten.
    fs::copy_file(data + "g1-unw.dat", "g1-unw.dat");
    ASSERT_EQ(run("g1-unw.dat"), DRegmult::RUN_OK);
    EXPECT_EQ(DRegmult::RANK, 3);  // every parameter
    EXPECT_EQ(slurp("g1-unw.out"), slurp(data + "g1-unw.out"));
    // A second run overwrites the report with the same bytes.
    ASSERT_EQ(run("g1-unw.dat"), DRegmult::RUN_OK);
    EXPECT_EQ(slurp("g1-unw.out"), slurp(data + "g1-unw.out"));
}

TEST_F(DriverTest, CollinearColumnsGiveMinimumNormReport) {
    // x3 = x1 + x2: the coefficients are the minimum-norm least-squares solution.
    write("g7-unw.dat",
          "Collinear\r\n4 variabelen\r\nx1.asc\r\nx2.asc\r\nx3.asc\r\nz\r\n8 observaties\r\n"
          "1 2 3 3.1\r\n2 1 3 2.9\r\n3 4 7 7.2\r\n4 3 7 6.8\r\n5 6 11 11.1\r\n6 5 11 11.0\r\n"
          "7 8 15 15.2\r\n8 9 17 16.9\r\n");
    // x3 = x1 + x2 on every row, e.g. 1 + 2 = 3, so the constant and three columns give 4
    // parameters but rank 3.
    ASSERT_EQ(run("g7-unw.dat"), DRegmult::RUN_OK);
    EXPECT_EQ(DRegmult::RANK, 3);  // of 4 parameters: the fit says a direction was dropped
    const auto ls = lines(slurp("g7-unw.out"));
    // With 8 - 3 = 5 residual degrees of freedom, as R's lm: s, r2, r2a and F are lm's; the
    // standard deviations are those of the pseudo-inverse scaled by lm's residual variance, t and
    // its probability on 5 degrees of freedom (R, from the singular value decomposition).
    struct Ref { double b, sd, t, p; };
    // Each entry holds the estimate, its standard deviation, t and the probability of t, in that
    // order.
    const Ref ref[] = {{0.0431372549019608, 0.09617042414684697, 0.448550115949177, 0.672526678469270},
                       {0.222875816993464, 0.04952851304217944, 4.499949691678798, 0.00639983292589030},
                       {0.440522875816993, 0.04721560665603217, 9.330026807157692, 0.000238159427072784},
                       {0.663398692810458, 0.00643716196195845, 103.057635761059075, 1.63104135211136e-09}};
    for (int i = 0; i <= 3; ++i) {
        // The trailing space in the key keeps a name such as b1 from matching a longer one.
        const std::string* l = findLine(ls, "   b" + std::to_string(i) + " ");
        ASSERT_NE(l, nullptr);
        // Skipping 5 columns drops the name field "   bi", leaving four numbers.
        const auto v = numbersAfter(*l, 5);
        ASSERT_EQ(v.size(), 4u) << *l;
        EXPECT_NEAR(v[0], ref[i].b, 1e-9 * std::fabs(ref[i].b) + 1e-12) << *l;
        EXPECT_NEAR(v[1], ref[i].sd, 1e-9 * ref[i].sd) << *l;
        // t and its probability are compared only to the precision the report prints them with.
        EXPECT_NEAR(v[2], ref[i].t, 0.005) << *l;
        EXPECT_NEAR(v[3], ref[i].p, 0.00005) << *l;
    }
    EXPECT_NE(findLine(ls, "Residual error                    : s   = 0.12335188"), nullptr);
    EXPECT_NE(findLine(ls, "Coefficient of determination      : r2  = 0.99959695"), nullptr);
    EXPECT_NE(findLine(ls, "Adjusted coeff. of determination  : r2a = 0.99943572"), nullptr);
    EXPECT_NE(findLine(ls, "F   =  6200.1450    Prob(>F) = 0.0000"), nullptr);
    // every observation's standard deviation is the residual error
    const std::string* row1 = findLine(ls, "  1         3.1000 ");
    ASSERT_NE(row1, nullptr);
    // The fifth number on the observation row is its standard deviation, printed as the residual
    // error 0.12335188 rounded to 0.1234.
    EXPECT_NEAR(numbersAfter(*row1, 0)[4], 0.1234, 1e-12) << *row1;
}

// Indicator maps of one categorical map sum to 1, so with the constant every model that holds all
// three is rank-deficient: its residual variance, adjusted r2 and F count the rank, as R's lm does
// (lm-reference.R). Each model by the unweighted road and, with unit weights, through the
// catalogue; a full-rank model gives lm's values too.
TEST(DriverCollinear, TestsOfEveryModelAgainstLm) {
    const auto points = testsupport::collinearPoints();
    const auto models = testsupport::collinearLm();
    ASSERT_EQ(points.size(), 30u);
    // 15 models are every non-empty subset of the 4 maps, 2^4 - 1.
    ASSERT_EQ(models.size(), 15u);
    std::vector<std::vector<double>> cols(4);
    std::vector<double> z;
    for (const auto& pt : points) {
        for (size_t k = 0; k < 4; ++k) cols[k].push_back(pt.maps[k]);
        z.push_back(pt.z);
    }
    // All-zero read weights keep the catalogue's weighted fit on unit weights.
    const std::vector<double> noWeight(points.size(), 0.0);
    int deficient = 0;
    for (const auto& m : models) {
        // Variance model 0 takes the unweighted road, and 1 goes through the catalogue.
        for (const int variance : {0, 1}) {
            SCOPED_TRACE(m.code + (variance ? " through the catalogue" : ""));
            DRegmult::Data d;
            d.TITLE = "collinear";
            d.YNAME = "z";
            for (const int k : testsupport::collinearMaps(m.code)) {
                d.X.push_back(cols[static_cast<size_t>(k)].data());
                d.XNAME.push_back("m" + std::to_string(k + 1));
            }
            d.NVAR = static_cast<int32_t>(d.X.size());
            d.N = static_cast<int32_t>(points.size());
            d.Y = z.data();
            d.W = noWeight.data();
            DRegmult::Settings set;
            set.INFNAME = m.code + "-unw.dat";
            set.VARIANCEMODEL = variance;
            DRegmult::Work work;
            DRegmult::Result r;
            // The last argument true also builds the report text, which is searched below.
            DRegmult::run(set, d, r, work, true);
            ASSERT_EQ(r.code, DRegmult::RUN_OK);
            EXPECT_EQ(r.p, m.p);
            EXPECT_EQ(r.rank, m.rank);
            EXPECT_NEAR(r.test.VR, m.sigma2, 1e-12 * m.sigma2);
            EXPECT_NEAR(r.test.R2, m.r2, 1e-12);
            EXPECT_NEAR(r.test.R2A, m.r2a, 1e-12);
            EXPECT_NEAR(r.test.F, m.F, 1e-10 * m.F + 1e-12);
            EXPECT_NEAR(r.test.PROB, m.probF, 1e-9);
            const auto ls = lines(r.report);
            const std::string* s = findLine(ls, "Residual error");
            ASSERT_NE(s, nullptr);
            // The label "Residual error ... : s   = " is 42 characters wide, the same width as the
            // r2 labels, so column 42 starts the value.
            EXPECT_NEAR(numbersAfter(*s, 42)[0], std::sqrt(m.sigma2), 5e-9) << *s;
        }
        // Counted once per model, outside the loop over the two roads.
        deficient += m.rank < m.p;
    }
    EXPECT_EQ(deficient, 2);  // g01-g02-g03 and g01-g02-g03-g04
}

// Solving 2 = b0 + b1, 3 = b0 + b2 and 4.5 = b0 + b1 + b2 gives b0 = 0.5, b1 = 1.5 and b2 = 2.5.
// The input uses LF, but the report is written with CR LF.
TEST_F(DriverTest, AsManyObservationsAsParameters) {
    write("g3-unw.dat", "Exact\n3 variabelen\na\nb\ny\n3 observaties\n1 0 2\n0 1 3\n1 1 4.5\n");
    ASSERT_EQ(run("g3-unw.dat"), DRegmult::RUN_OK);
    const auto ls = lines(slurp("g3-unw.out"));
    EXPECT_NE(findLine(ls, "Residual error                    : s   = 0.00000000"), nullptr);
    EXPECT_NE(findLine(ls, "Coefficient of determination      : r2  = 1.00000000"), nullptr);
    EXPECT_NE(findLine(ls, "Adjusted coeff. of determination  : r2a = 0.00000000"), nullptr);
    EXPECT_NE(findLine(ls, "Variance ratio (explained/resid.) : F   =     0.0000    Prob(>F) = 1.0000"), nullptr);
    // Short parameter lines: name and estimate only (b0 = 0.5, b1 = 1.5, b2 = 2.5).
    EXPECT_NE(findLine(ls, "   b1  1.500000000E+000"), nullptr);
    // Five characters of name, two spaces and a 16-character estimate: no standard deviation, t or
    // probability follow.
    EXPECT_EQ(findLine(ls, "   b1 ")->size(), 23u);
    EXPECT_NE(findLine(ls, "   0.000000E+000   0.000000E+000   0.000000E+000"), nullptr);
    // Standardised residuals of a zero standard deviation are written as 0.
    const std::string* row3 = findLine(ls, "  3         4.5000         4.5000  ");
    ASSERT_NE(row3, nullptr);
    // The last two fields, 15 characters each, are the standardised residuals.
    EXPECT_EQ(row3->substr(row3->size() - 30), "         0.0000         0.0000");
    EXPECT_EQ(ls.back(), std::string(73, '='));
}

// Optional r2 lines and the layout of wide reports: a negative adjusted r2 leaves out its line
// only, a constant target both r2 lines; x and b names from 10 on, rows from 1000 on.
TEST_F(DriverTest, OptionalLinesAndWideColumns) {
    // Each variable count includes the target, so "2 variabelen" means one x and y.
    const std::string r2 = "Coefficient of determination      : r2  = ";
    const std::string r2a = "Adjusted coeff. of determination  : r2a = ";
    std::string tenVars = "Ten\r\n11 variabelen\r\n";
    for (int j = 1; j <= 10; ++j) tenVars += "m" + std::to_string(j) + "\r\n";
    tenVars += "z\r\n14 observaties\r\n";
    for (int i = 1; i <= 14; ++i) {
        double y = 0;
        for (int j = 1; j <= 10; ++j) {
            // Map values lie in 0..12, e.g. 8 for i = 1, j = 1. The added (i % 3) * 0.5 keeps the
            // fit from being exact.
            const int v = (i * j * 7 + j * j) % 13;
            tenVars += std::to_string(v) + " ";
            y += j * v;
        }
        tenVars += std::to_string(y + (i % 3) * 0.5) + "\r\n";
    }
    std::string many = "Many\r\n2 variabelen\r\nx\r\ny\r\n1001 observaties\r\n";
    // y = 2i + i % 5, e.g. 16 for row 7, over 1001 rows.
    for (int i = 1; i <= 1001; ++i) many += std::to_string(i) + " " + std::to_string(2 * i + (i % 5)) + "\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> present, absent;  // line starts
    } const cases[] = {
        {"g1-unw.dat", "Weak\r\n2 variabelen\r\nx\r\ny\r\n5 observaties\r\n1 1\r\n2 3\r\n3 2\r\n4 2\r\n5 1\r\n",
         {r2 + "0.03571429", "Variance ratio (explained/resid.) : F   =     0.1111    Prob(>F) = 0.7608"}, {r2a}},
        {"g2-unw.dat", "Flat\r\n2 variabelen\r\nx\r\ny\r\n4 observaties\r\n1 5\r\n2 5\r\n3 5\r\n4 5\r\n",
         {"Residual error                    : s   = 0.00000000", "Variance ratio"}, {r2, r2a}},
        {"g3-unw.dat", tenVars,
         {"x9         : m9", "x10         : m10", "  b10 ", "Function   : y = b0 + b1.x1 + ",
          std::string(11, ' ') + "   b0" + std::string(11, ' ') + "   b1"},
         {"x10          : "}},
        {"g4-unw.dat", many, {"999 ", "1000 ", "1001 ", "  1 ", " 10 "}, {" 1000 "}},
    };
    // Weak: n = 5 and r2 = 0.0357 give r2a = 1 - 4/3 * (1 - 0.0357), below 0, so only that line is
    // left out. Flat: a constant z drops both r2 lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.text);
        ASSERT_EQ(run(c.name), DRegmult::RUN_OK);
        const auto ls = lines(slurp(DRegmult::reportFileName(c.name)));
        // Matches at the start of a line only, so " 1000 " being absent shows that row numbers
        // keep a three-character field that grows for 1000 instead of gaining a leading space.
        auto starts = [&](const std::string& key) {
            for (const auto& l : ls)
                if (l.compare(0, key.size(), key) == 0) return true;
            return false;
        };
        for (const auto& k : c.present) EXPECT_TRUE(starts(k)) << k;
        for (const auto& k : c.absent) EXPECT_FALSE(starts(k)) << k;
        EXPECT_EQ(ls.back(), std::string(73, '='));
        if (c.name == std::string("g3-unw.dat")) {  // the names line ends with b9 and b10
            const std::string* names = findLine(ls, "   b0" + std::string(11, ' ') + "   b1");
            ASSERT_NE(names, nullptr);
            // 11 parameters of 16 characters each, names right-aligned, so b10 fills one more
            // place than b9.
            EXPECT_EQ(names->size(), 11u * 16u);
            EXPECT_EQ(names->substr(names->size() - 32), std::string(11, ' ') + "   b9" + std::string(11, ' ') + "  b10");
        }
    }
}

// The driver's messages, shown only when it runs interactively.
TEST_F(DriverTest, InteractiveMessages) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        std::vector<std::string> want;
    } const cases[] = {
        {"g1-unw.dat", nullptr, {"niet aangetroffen: g1-unw.dat", "Error reading file g1-unw.dat"}},
        {"g2-unw.dat", "T\n1 variabelen\ny\n3 observaties\n1\n2\n3\n",
         {"Data file must contain at least 2 variables !", "Error reading file g2-unw.dat"}},
        {"g3-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 x4\n3 6\n", {}},
        {"g4-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 4.1\n3 5.9\n",
         {"Results written to file g4-unw.out"}},
    };
    std::vector<std::string> shown;
    // The hook and INTERACTIEF are statics, so both are put back at the end of the test.
    DRegmult::messageHook = [&](const std::string& m) { shown.push_back(m); };
    // The second pass reuses the files written in the first, and g1-unw.dat is never written, so
    // it stays missing.
    for (bool interactive : {true, false}) {
        DRegmult::INTERACTIEF = interactive;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.text) write(c.name, c.text);
            shown.clear();
            run(c.name);
            EXPECT_EQ(shown, interactive ? c.want : std::vector<std::string>{});
        }
    }
    DRegmult::messageHook = nullptr;
    DRegmult::INTERACTIEF = false;
}

TEST_F(DriverTest, FailuresWriteNoReport) {
    struct Case { const char* name; const char* text; int32_t want; };
    // The g4 text declares 4 observations but holds 3 rows. g5 has 2 rows for 3 parameters, and g6
    // has none. Those two, and 502 variables, are matrix refusals rather than read errors.
    const Case cases[] = {
        {"g1-unw.dat", nullptr, DRegmult::RUN_INPUT_ERROR},  // missing file
        {"g2-unw.dat", "T\n1 variabelen\ny\n3 observaties\n1\n2\n3\n", DRegmult::RUN_INPUT_ERROR},
        {"g3-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 x4\n3 6\n", DRegmult::RUN_INPUT_ERROR},
        {"g4-unw.dat", "T\n2 variabelen\nx\ny\n4 observaties\n1 2\n2 4\n3 6\n", DRegmult::RUN_INPUT_ERROR},
        {"g5-unw.dat", "T\n3 variabelen\na\nb\ny\n2 observaties\n1 2 3\n2 1 3\n", MAT_BAD_ARG},
        {"g6-unw.dat", "T\n2 variabelen\nx\ny\n0 observaties\n", MAT_BAD_ARG},
        {"g7-unw.dat", "T\n502 variabelen\n", MAT_BAD_ARG},
        // numbers beyond any range, the last one at the very end of the file
        {"g8-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 12e9223372036854775807\n3 6\n", DRegmult::RUN_INPUT_ERROR},
        {"g9-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 -4e-9223372036854775808\n3 6\n", DRegmult::RUN_INPUT_ERROR},
        {"g10-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 4\n3 1e999", DRegmult::RUN_INPUT_ERROR},
        {"g11-unw.dat", "T\n2 variabelen\nx\ny\n1e10 observaties\n1 2\n", DRegmult::RUN_INPUT_ERROR},
    };
    // A missing text leaves nothing to write, so g1-unw.dat is never created.
    for (const auto& c : cases) {
        if (c.text) write(c.name, c.text);
        EXPECT_EQ(run(c.name), c.want) << c.name;
        EXPECT_FALSE(fs::exists(DRegmult::reportFileName(c.name))) << c.name;
        EXPECT_FALSE(DRegmult::LASTERROR.empty()) << c.name;
    }
    // A bad number is told with its file and line.
    run("g8-unw.dat");
    EXPECT_EQ(DRegmult::LASTERROR, "Invalid input: g8-unw.dat, line 7");
}

TEST_F(DriverTest, HarnessExitCodes) {
    const fs::path regdrv = fs::path(KALVENOR_BIN_DIR) / "regdrv";
    if (!fs::exists(regdrv)) GTEST_SKIP() << "regdrv not built";
    write("g2-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 4.1\n3 5.9\n");
    write("g3-unw.dat", "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 x\n3 6\n");
    write("g4-unw.dat", "T\n3 variabelen\na\nb\ny\n2 observaties\n1 2 3\n2 1 3\n");
    auto status = [&](const std::string& f) {
        // Standard error is discarded, and WEXITSTATUS takes the exit code out of the status that
        // system returns.
        const int rc = std::system((regdrv.string() + " " + f + " 2>/dev/null").c_str());
        return WEXITSTATUS(rc);
    };
    EXPECT_EQ(status("g2-unw.dat"), 0);
    EXPECT_TRUE(fs::exists("g2-unw.out"));
    // The 2-row, 3-parameter refusal exits with 1, while read errors and a missing file exit with
    // 2.
    EXPECT_EQ(status("g4-unw.dat"), 1);
    EXPECT_EQ(status("g3-unw.dat"), 2);
    EXPECT_EQ(status("missing.dat"), 2);
}

// The input given as text gives the report of the same input as a file, byte for byte, kept
// in memory or written; a failing text gives the file's code and message and no report.
TEST_F(DriverTest, InputTextGivesTheFileReport) {
    const std::string data = std::string(KALVENOR_TEST_DATA) + "/regression/";
    // The third text has no final line end. The fourth uses bare CR, extra words after counts and
    // values, a tab and an exponent. The fifth has a blank line and a leading space.
    const std::string texts[] = {
        slurp(data + "g1-unw.dat"),
        "Collinear\r\n4 variabelen\r\nx1.asc\r\nx2.asc\r\nx3.asc\r\nz\r\n8 observaties\r\n"
        "1 2 3 3.1\r\n2 1 3 2.9\r\n3 4 7 7.2\r\n4 3 7 6.8\r\n5 6 11 11.1\r\n6 5 11 11.0\r\n"
        "7 8 15 15.2\r\n8 9 17 16.9\r\n",
        "Exact\n3 variabelen\na\nb\ny\n3 observaties\n1 0 2\n0 1 3\n1 1 4.5",
        "CR\r2 variabelen  rest\rx\ry\r4 observaties\r1 2 extra\r2 4.1\r3\t5.9\r4 8.25e0\r",
        "Blank lines\r\n2 variabelen\r\nx\r\ny\r\n3 observaties\r\n\r\n1 -2e-3\r\n 2 4.1\r\n3 5.9\r\n",
    };
    int k = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(k);
        const std::string name = "g" + std::to_string(++k) + "-unw.dat";
        const std::string report = DRegmult::reportFileName(name);
        write(name, text);
        DRegmult::INFNAME = name;
        DRegmult::INTEXT.clear();
        DRegmult::REPORTTOTEXT = false;
        ASSERT_EQ(DRegmult::MAIN(), DRegmult::RUN_OK);
        const std::string fromFile = slurp(report);
        // Both files are removed, so the text runs below cannot read the data file, and the
        // absence of the report afterwards can be checked.
        fs::remove(report);
        fs::remove(name);

        DRegmult::INTEXT = text;
        DRegmult::REPORTTOTEXT = true;
        ASSERT_EQ(DRegmult::MAIN(), DRegmult::RUN_OK);
        // With REPORTTOTEXT set, the report is kept in REPORTTEXT and no file is written.
        EXPECT_EQ(DRegmult::REPORTTEXT, fromFile);
        EXPECT_FALSE(fs::exists(report));

        // Writing to a file again leaves REPORTTEXT empty, so nothing from the previous run
        // lingers in it.
        DRegmult::REPORTTOTEXT = false;
        ASSERT_EQ(DRegmult::MAIN(), DRegmult::RUN_OK);
        EXPECT_EQ(slurp(report), fromFile);
        EXPECT_TRUE(DRegmult::REPORTTEXT.empty());
    }

    const std::string bad[] = {
        "T\n1 variabelen\ny\n3 observaties\n1\n2\n3\n",
        "T\n2 variabelen\nx\ny\n3 observaties\n1 2\n2 x4\n3 6\n",
        "T\n2 variabelen\nx\ny\n4 observaties\n1 2\n2 4\n3 6\n",
        "T\n3 variabelen\na\nb\ny\n2 observaties\n1 2 3\n2 1 3\n",
        "T\n2 variabelen\nx\ny\n0 observaties\n",
        "T\n502 variabelen\n",
        "T\nx variabelen\n",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        write("g9-unw.dat", text);
        DRegmult::INFNAME = "g9-unw.dat";
        DRegmult::INTEXT.clear();
        DRegmult::REPORTTOTEXT = false;
        const int32_t fileRc = DRegmult::MAIN();
        // Copied now, because the next MAIN runs overwrite LASTERROR.
        const std::string fileWhy = DRegmult::LASTERROR;
        // INFNAME still names the removed file, so messages from the text runs can name the same
        // file and compare equal.
        fs::remove("g9-unw.dat");
        DRegmult::INTEXT = text;
        for (bool toText : {true, false}) {
            DRegmult::REPORTTOTEXT = toText;
            EXPECT_EQ(DRegmult::MAIN(), fileRc);
            EXPECT_EQ(DRegmult::LASTERROR, fileWhy);
            EXPECT_TRUE(DRegmult::REPORTTEXT.empty());
            EXPECT_FALSE(fs::exists("g9-unw.out"));
        }
    }
}

// Numbers of the input text read exactly as from the file, over the forms a token can take.
TEST_F(DriverTest, InputTextNumbersAsTheFile) {
    std::vector<std::string> tokens = {"1e22", "1e23", "123456789012345678", ".5", "5.", "-0", "+3", "-0.0e5",
                                       "0.000000000000000000000001", "1E-22", "1e-23", "9e307", "2.5E+000",
                                       "123456789012345", "1234567890123456", "0.1e1", "1e0022", "7e-0",
                                       "-1.175494351E-38", "3.402823466E+38", "00000000000000000001.5"};
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-40, 38);
    for (int i = 0; i < 4000; ++i) {
        const float f = u(gen) * std::pow(10.0f, static_cast<float>(e(gen)));
        tokens.push_back(rtl::fmtF32(f));
        tokens.push_back(rtl::fmtF64(static_cast<double>(f) * 1.1));
        tokens.push_back(std::to_string(f));
    }
    // 21 fixed tokens plus 3 * 4000 random ones make 12021, so one "1" is added for 6011 rows of x
    // and y.
    if (tokens.size() % 2) tokens.push_back("1");
    std::string text = "Numbers\r\n2 variabelen\r\nx\r\ny\r\n" + std::to_string(tokens.size() / 2) + " observaties\r\n";
    // i steps by 2, so rows alternate between a tab and two spaces as separator.
    for (size_t i = 0; i < tokens.size(); i += 2) text += tokens[i] + (i % 4 ? "\t" : "  ") + tokens[i + 1] + "\r\n";
    write("g1-unw.dat", text);

    std::string title[2], yname[2];
    DRegmult::PSTRVECTOR2 xname[2];
    int32_t n[2] = {0, 0};
    PMATRIX X[2];
    PVECTOR Y[2], W[2], C[2];
    // Index 0 reads the file and index 1 the same text from memory. Both receive an output vector
    // C of the same dimension.
    for (int k = 0; k < 2; ++k) {
        DIMVECTOR(C[k], 1);
        const int32_t rc = k == 0 ? DRegmult::READINPUTFILE("g1-unw.dat", title[k], xname[k], yname[k], n[k], X[k], Y[k], W[k], C[k])
                                  : DRegmult::readInputText(text, "g1-unw.dat", title[k], xname[k], yname[k], n[k], X[k], Y[k], W[k], C[k]);
        ASSERT_EQ(rc, 0);
    }
    ASSERT_EQ(n[0], n[1]);
    EXPECT_EQ(title[0], title[1]);
    EXPECT_EQ(yname[0], yname[1]);
    for (int32_t i = 1; i <= n[0]; ++i) {
        // memcmp compares the bits, so -0 and 0 differ, and so would any last-bit rounding.
        // X[k][1] is the single x column, and tokens[2 * (i - 1)] is row i's x token.
        EXPECT_EQ(std::memcmp(&X[0][1][i], &X[1][1][i], sizeof(double)), 0) << tokens[2 * (i - 1)];
        EXPECT_EQ(std::memcmp(&Y[0][i], &Y[1][i], sizeof(double)), 0) << tokens[2 * (i - 1) + 1];
    }
}
