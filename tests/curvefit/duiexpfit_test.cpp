#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "curvefit/duiexpfit_internal.h"
#include "curvefit/ulinfit.h"
#include "curvefit/unlfit.h"
#include "curvefit/utypes.h"
#include "rtl/error.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;
using namespace utypes;

namespace {

const fs::path kData = fs::path(KALVENOR_TEST_DATA) / "curvefit";

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Reference fits (see make_references.py): case -> Ymin, A, k, sd(Ymin), sd(A), sd(k).
std::map<std::string, std::vector<double>> references() {
    std::map<std::string, std::vector<double>> refs;
    std::ifstream f(kData / "references.txt");
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string name;
        in >> name;
        std::vector<double> v(6);
        for (double& x : v) in >> x;
        refs[name] = v;
    }
    return refs;
}

// Each test works in a fresh folder of its own, as the window works in its working folder.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        wd_.emplace();
        unlfit::resetState();
        flag_.reset();
        duiexpfit::setFitErrorHook([this](bool v) { flag_ = v; });
        duiexpfit::GAUSSMODEL = false;
        duiexpfit::MODEL.IEXPO_CONSTERM = true;
        duiexpfit::WEIGHTEDREGRESSION = true;
    }
    void TearDown() override {
        duiexpfit::setFitErrorHook(nullptr);
        wd_.reset();
    }
    void run(const std::string& fixture, const std::string& name, bool gauss, bool nugget) {
        if (!fixture.empty()) fs::copy_file(kData / fixture, wd_->path() / name, fs::copy_options::overwrite_existing);
        duiexpfit::GAUSSMODEL = gauss;
        duiexpfit::MODEL.IEXPO_CONSTERM = nugget;
        duiexpfit::INFNAME = name;
        duiexpfit::MAIN();
    }
    std::optional<testsupport::WorkDir> wd_;
    std::optional<bool> flag_;
};

// The fit as the driver makes it, with B and V at full precision.
struct Fit {
    TVector B;
    TMatrix V;
    int32_t code;
};

Fit fitFile(const std::string& fixture, bool gauss, bool nugget) {
    duiexpfit::GAUSSMODEL = gauss;
    std::string title;
    int32_t n = 0;
    TVector X, Y, W;
    EXPECT_EQ(duiexpfit::READINPUTFILE((kData / fixture).string(), title, duiexpfit::XNAME, duiexpfit::YNAME, n, X, Y,
                                       W),
              0);
    double maxLag = 0, maxSv = 0;
    for (int i = 1; i <= n; ++i) {
        maxLag = std::max(maxLag, X[i]);
        maxSv = std::max(maxSv, Y[i]);
    }
    unlfit::SETPARAMBOUNDS(1, 0, 10 * maxSv);
    unlfit::SETPARAMBOUNDS(2, 1 / (10 * maxLag), 1000 / maxLag);
    Fit f;
    DIMVECTOR(f.B, 2);
    DIMMATRIX(f.V, 2, 2);
    duiexpfit::GENINCEXPFIT(WLS, X, Y, W, 1, n, nugget, 1000, 1e-6, f.B, f.V);
    f.code = MATHERR();
    return f;
}

}  // namespace

TEST(DriverFit, MatchesIndependentWeightedLeastSquares) {
    const auto refs = references();
    struct Case {
        const char* name;
        const char* fixture;
        bool gauss, nugget;
    };
    const Case cases[] = {
        {"exp_nugget", "vg_exp.txt", false, true},     {"exp_nonugget", "vg_exp.txt", false, false},
        {"gauss_nugget", "vg_gauss.txt", true, true},  {"unw_nugget", "vg_unw.txt", false, true},
        {"unw_nonugget", "vg_unw.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlfit::resetState();
        const auto& ref = refs.at(c.name);
        const Fit f = fitFile(c.fixture, c.gauss, c.nugget);
        ASSERT_EQ(f.code, OPTOK);
        for (int i = c.nugget ? 0 : 1; i <= 2; ++i) {
            // The nugget is measured against the sill: its own size can be a small part of it.
            const double scale = i == 0 ? std::fabs(ref[0]) + std::fabs(ref[1]) : std::fabs(ref[i]);
            EXPECT_NEAR(f.B[i], ref[i], 1e-6 * scale) << "parameter " << i;
            EXPECT_NEAR(std::sqrt(f.V[i][i]), ref[3 + i], 1e-4 * ref[3 + i]) << "sd " << i;
        }
        if (!c.nugget) {
            EXPECT_EQ(f.B[0], 0.0);
            EXPECT_EQ(f.V[0][0], 0.0);
        }
    }
}

TEST(DriverFit, StartValuesGoOntoBounds) {
    unlfit::resetState();
    std::string title;
    int32_t n = 0;
    TVector X, Y, W;
    duiexpfit::GAUSSMODEL = false;
    ASSERT_EQ(duiexpfit::READINPUTFILE((kData / "vg_exp.txt").string(), title, duiexpfit::XNAME, duiexpfit::YNAME, n,
                                       X, Y, W),
              0);
    TVector B;
    TMatrix V;
    DIMVECTOR(B, 2);
    DIMMATRIX(V, 2, 2);
    duiexpfit::GENINCEXPFIT(WLS, X, Y, W, 1, n, true, 0, 1e-6, B, V);  // start values only
    const double k0 = B[2];
    ASSERT_GT(k0, 0.0);
    EXPECT_EQ(B[0], 0.1951310188);  // the smallest semivariance

    unlfit::SETPARAMBOUNDS(2, 2 * k0, 3 * k0);
    unlfit::SETPARAMBOUNDS(1, 0, 0.5);
    DIMVECTOR(B, -1);
    DIMVECTOR(B, 2);
    duiexpfit::GENINCEXPFIT(WLS, X, Y, W, 1, n, true, 0, 1e-6, B, V);
    EXPECT_EQ(B[1], 0.5);
    EXPECT_EQ(B[2], 2 * k0);
    EXPECT_EQ(V[0][0], 0.0);  // untouched without iterations
    unlfit::resetState();
}

TEST(DriverFit, StartValuesFromLineThroughPointsBelowMaximum) {
    // y = 10 - 2 exp(-x/2) except the maximum 10 in the middle row: ln(10 - y) = ln 2 - x/2 on the
    // kept rows, and the rows after the maximum keep their own x.
    unlfit::resetState();
    const double x[] = {0, 1, 2, 3, 4, 5, 6}, s[] = {0, 8.1, 0.4, 0.3, 4.9, 8.5, 3.5};
    TVector X, Y, S;
    DIMVECTOR(X, 6);
    DIMVECTOR(Y, 6);
    DIMVECTOR(S, 6);
    for (int k = 1; k <= 6; ++k) {
        X[k] = x[k];
        Y[k] = k == 3 ? 10.0 : 10.0 - 2.0 * std::exp(-0.5 * x[k]);
        S[k] = s[k];
    }
    for (TREGMODE mode : {WLS, OLS}) {
        SCOPED_TRACE(mode == WLS ? "WLS" : "OLS");
        TVector B;
        TMatrix V;
        DIMVECTOR(B, 2);
        DIMMATRIX(V, 2, 2);
        duiexpfit::GENINCEXPFIT(mode, X, Y, S, 1, 6, true, 0, 1e-6, B, V);
        EXPECT_EQ(B[0], Y[1]);
        EXPECT_NEAR(B[1], 2.0, 1e-12);
        EXPECT_NEAR(B[2], 0.5, 1e-12);

        // The same line fit on the kept rows, standard deviation 1/D times s (weighted).
        TVector XX, YY, SS, A;
        TMatrix VA;
        DIMVECTOR(XX, 5);
        DIMVECTOR(YY, 5);
        DIMVECTOR(SS, 5);
        DIMVECTOR(A, 1);
        DIMMATRIX(VA, 1, 1);
        int p = 0;
        for (int k = 1; k <= 6; ++k) {
            if (k == 3) continue;
            const double d = 10.0 - Y[k];
            ++p;
            XX[p] = X[k];
            YY[p] = std::log(d);
            SS[p] = 1.0 / d;
            if (mode == WLS) SS[p] = SS[p] * S[k];
        }
        ulinfit::WLINFIT(XX, YY, SS, 1, 5, A, VA);
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_EQ(B[1], std::exp(A[0]));
        EXPECT_EQ(B[2], -A[1]);
    }
    unlfit::resetState();
}

// A pair count outside 0..MAXSIZE is "Invalid input" naming the file and the count's line.
TEST(DriverFit, CountOutOfRangeNamesItsLine) {
    const testsupport::TempDir t;
    struct Case {
        const char* text;
        const char* where;
    } const cases[] = {{"t\nx\ny\n-3\n1 2 3\n", "line 4"},
                       {"t\r\nx\r\ny\r\n\r\n\r\n  32768  \r\n", "line 6"},
                       {"t\rx\ry\r\r 99999999999", "line 5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string name = t.path("count.txt");
        testsupport::writeBytes(name, c.text);
        std::string title;
        int32_t n = 0;
        TVector X, Y, W;
        try {
            duiexpfit::READINPUTFILE(name, title, duiexpfit::XNAME, duiexpfit::YNAME, n, X, Y, W);
            ADD_FAILURE() << "no error";
        } catch (const rtl::RunError& e) {
            EXPECT_STREQ(e.what(), "Invalid input");
            EXPECT_EQ(e.file(), name);
            EXPECT_EQ(e.where(), c.where);
        }
    }
}

TEST(DriverFit, StudentMultiplier) {
    // Closed forms for 1, 2 and 4 degrees of freedom; 12 from integrating the density.
    const double p = 0.975, a = 4 * p * (1 - p);
    EXPECT_NEAR(duiexpfit::studentTc(0.05, 1), std::tan(M_PI * (p - 0.5)), 1e-12);
    EXPECT_NEAR(duiexpfit::studentTc(0.05, 2), std::sqrt(2 * 0.95 * 0.95 / (1 - 0.95 * 0.95)), 1e-13);
    const double q = std::cos(std::acos(std::sqrt(a)) / 3) / std::sqrt(a);
    EXPECT_NEAR(duiexpfit::studentTc(0.05, 4), 2 * std::sqrt(q - 1), 1e-13);
    EXPECT_NEAR(duiexpfit::studentTc(0.05, 12), 2.1788128296672644, 1e-12);
    EXPECT_NEAR(duiexpfit::studentTc(0.05, 100000), 1.959963984540054, 1e-4);
    EXPECT_EQ(duiexpfit::studentTc(0.05, 0), 0.0);
}

TEST(DriverFit, ReportName) {
    EXPECT_EQ(duiexpfit::reportFileName("iexp3.txt"), "iexp3.out");
    EXPECT_EQ(duiexpfit::reportFileName("a.b.txt"), "a.out");
    EXPECT_EQ(duiexpfit::reportFileName("plain"), "plain.out");
}

static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

TEST_F(DriverTest, ReportByteForByte) {
    // Refused fit: every number follows from the data in closed form.
    run("vg_refused.txt", "iexp1.txt", false, true);
    EXPECT_EQ(flag_, std::optional<bool>(true));
    EXPECT_EQ(slurp("iexp1.out"), slurp(kData / "vg_refused.expected.out"));
}

TEST_F(DriverTest, ConvergedReportAgainstReference) {
    run("vg_report.txt", "iexp1.txt", false, true);
    EXPECT_EQ(flag_, std::optional<bool>(false));
    const auto got = lines(slurp("iexp1.out")), want = lines(slurp(kData / "vg_report.expected.out"));
    ASSERT_EQ(got.size(), want.size());
    // The parameter rows are checked by value; everything else byte for byte.
    const auto ref = references().at("report_nugget");
    const double tc = duiexpfit::studentTc(0.05, 10 - 3);
    for (size_t i = 0; i < got.size(); ++i) {
        if (i < 8 || i > 10) {
            EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
            continue;
        }
        ASSERT_EQ(got[i].size(), want[i].size());
        EXPECT_EQ(got[i].substr(0, 4), want[i].substr(0, 4));
        EXPECT_EQ(got[i][58], ';');
        const double b = std::stod(got[i].substr(5, 17)), sb = std::stod(got[i].substr(23, 17));
        const double lo = std::stod(got[i].substr(41, 17)), hi = std::stod(got[i].substr(59, 17));
        const int p = static_cast<int>(i) - 8;
        EXPECT_NEAR(b, ref[p], 1e-8 + 1e-6 * ref[p]);
        EXPECT_NEAR(sb, ref[3 + p], 1e-8 + 1e-4 * ref[3 + p]);
        EXPECT_NEAR(lo, ref[p] - tc * ref[3 + p], 2e-8 + 2e-4 * ref[3 + p]);
        EXPECT_NEAR(hi, ref[p] + tc * ref[3 + p], 2e-8 + 2e-4 * ref[3 + p]);
    }
}

TEST_F(DriverTest, ReportShapeWithoutNuggetAndGaussian) {
    run("vg_exp.txt", "iexp1.txt", false, false);
    EXPECT_EQ(flag_, std::optional<bool>(false));
    const auto rep1 = lines(slurp("iexp1.out"));
    ASSERT_EQ(rep1.size(), 15u + 17u);
    EXPECT_EQ(rep1[4], "Curve fit: y = A[1 - exp(-k.x)]\r");
    EXPECT_EQ(rep1[8].substr(0, 40), "Ymin        0.00000000        0.00000000");
    EXPECT_EQ(rep1[9].substr(0, 4), "   A");
    EXPECT_EQ(rep1[10].substr(0, 4), "   k");
    EXPECT_EQ(rep1[12], "Number of observations            : n           =    15\r");

    // A second run in the same program run names its report after its own input.
    run("vg_gauss.txt", "iexp2.txt", true, true);
    EXPECT_EQ(flag_, std::optional<bool>(false));
    const auto rep2 = lines(slurp("iexp2.out"));
    ASSERT_EQ(rep2.size(), 12u + 17u);
    EXPECT_EQ(rep2[1], "Project: Weighted regression of variogram (gaussian model)\r");
    EXPECT_EQ(rep2[4], "Curve fit: y = Ymin + A[1 - exp(-k.x)]\r");
    EXPECT_EQ(rep2[27].size(), 3u + 3 * 15 + 1);  // observation rows show no x
}

TEST_F(DriverTest, FailureTable) {
    struct Case {
        const char* fixture;  // "" = no file
        bool nugget;
        std::optional<bool> flag;  // nullopt = unchanged
        bool report;
    };
    const Case cases[] = {
        {"", true, std::nullopt, false},                     // missing file
        {"fail_count0.txt", true, std::nullopt, false},      // no rows
        {"fail_short.txt", true, std::nullopt, false},       // ends before the count
        {"fail_nonnumeric.txt", true, true, false},          // "Invalid input"
        {"fail_truncated.txt", true, true, false},           // a number missing at the end
        {"fail_toomany.txt", true, true, false},             // count above 32767
        {"fail_negcount.txt", true, true, false},            // negative count
        {"fail_allequal.txt", true, true, true},             // no start values: fit refused
        {"fail_allequal.txt", false, true, true},
        {"fail_emptylag.txt", true, true, true},             // s = 0: fit refused
        {"fail_emptylag.txt", false, true, true},
        {"fail_hugesemivar.txt", false, true, false},        // the fit ends at NaN: a fault
        {"vg_exp.txt", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.nugget ? "" : " --nonugget"));
        fs::remove("in.out");
        fs::remove("in.txt");
        flag_.reset();
        run(c.fixture, "in.txt", false, c.nugget);
        EXPECT_EQ(flag_, c.flag);
        EXPECT_EQ(fs::exists("in.out"), c.report);
    }
    // Squaring a lag beyond the 64-bit range is a floating-point fault of the run.
    flag_.reset();
    run("fail_overflow.txt", "ovf.txt", true, true);
    EXPECT_EQ(flag_, std::optional<bool>(true));
    EXPECT_FALSE(fs::exists("ovf.out"));
    flag_.reset();
    run("fail_overflow.txt", "ovf.txt", false, true);
    EXPECT_EQ(flag_, std::optional<bool>(false));
}

TEST_F(DriverTest, RefusedFitsReportStartValues) {
    run("fail_allequal.txt", "iexp1.txt", false, true);
    const std::string rep1 = slurp("iexp1.out");
    EXPECT_NE(rep1.find("Ymin        0.50000000        0.00000000        0.50000000;       0.50000000\r\n"),
              std::string::npos);
    EXPECT_NE(rep1.find("   A        0.00000000        0.00000000"), std::string::npos);
    EXPECT_NE(rep1.find("   k        0.00000000        0.00000000"), std::string::npos);

    // Empty last lag in a weighted file: its s = 0 also stops the line fit, so A and k stay 0.
    run("fail_emptylag.txt", "iexp2.txt", false, true);
    const auto rep = lines(slurp("iexp2.out"));
    ASSERT_EQ(rep.size(), 7u + 17u);
    EXPECT_EQ(rep[8].substr(0, 40), "Ymin        0.00000000        0.00000000");
    std::istringstream a(rep[9]), k(rep[10]);
    std::string name;
    double A = 0, sdA = -1, K = 0;
    a >> name >> A >> sdA;
    k >> name >> K;
    EXPECT_EQ(A, 0.0);
    EXPECT_EQ(sdA, 0.0);
    EXPECT_EQ(K, 0.0);
}

namespace {

// The run as a value gives what MAIN leaves behind: the same report, the estimates, the flag;
// a missing input gives code -1 and leaves the flag alone; the unit's settings are not read.
TEST_F(DriverTest, RunAsValueAsMain) {
    run("vg_exp.txt", "iexp1.txt", false, true);
    ASSERT_TRUE(duiexpfit::LASTBVALID);
    ASSERT_TRUE(flag_.has_value());
    const std::string byMain = slurp("iexp1.out");
    fs::remove("iexp1.out");

    duiexpfit::INFNAME = "elsewhere.txt";
    duiexpfit::GAUSSMODEL = true;
    duiexpfit::Settings set;
    set.INFNAME = "iexp1.txt";
    set.MODEL.IEXPO_CONSTERM = true;
    unlfit::resetState();
    const duiexpfit::Result r = duiexpfit::run(set);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.FITERROR, *flag_);
    EXPECT_EQ(r.B, duiexpfit::LASTB);
    EXPECT_EQ(slurp("iexp1.out"), byMain);

    set.INFNAME = "missing.txt";
    const duiexpfit::Result none = duiexpfit::run(set);
    EXPECT_EQ(none.code, -1);
    EXPECT_FALSE(none.namesRead);
    EXPECT_FALSE(fs::exists("missing.out"));
}

}  // namespace
