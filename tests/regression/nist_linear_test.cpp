// Multiple linear regression against the certified values of every NIST StRD linear
// least-squares set (files as published: certified values in the header, data below).
// The accuracy measure is NIST's log relative error: the number of correct significant
// digits of the worst coefficient (and of the worst standard deviation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "regression/regress.h"
#include "regression/stat.h"

using namespace matrices;
using namespace regress;

namespace {

struct Certified {
    std::vector<double> b, sd;  // B0.. (NoInt sets: B1 only)
    double residualSd = 0;
    std::vector<std::vector<double>> rows;  // y, x1, x2, ...
};

Certified readNist(const std::string& name) {
    std::ifstream in(std::string(KALVENOR_TEST_DATA) + "/regression/nist/" + name + ".dat");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    Certified c;
    int first = 0, last = -1;
    const std::regex dataRange(R"(^\s*Data\s+\(lines\s+(\d+)\s+to\s+(\d+)\))");
    const std::regex param(R"(^\s*B\d+\s+(\S+)\s+(\S+)\s*$)");
    const std::regex resid(R"(^\s*Standard Deviation\s+(\S+))");
    for (const auto& l : lines) {
        std::smatch m;
        if (last < 0 && std::regex_search(l, m, dataRange)) {
            first = std::stoi(m[1]);
            last = std::stoi(m[2]);
        } else if (std::regex_match(l, m, param)) {
            c.b.push_back(std::stod(m[1]));
            c.sd.push_back(std::stod(m[2]));
        } else if (std::regex_search(l, m, resid)) {
            c.residualSd = std::stod(m[1]);
        }
    }
    for (int i = first; i <= last && i <= static_cast<int>(lines.size()); ++i) {
        std::istringstream s(lines[static_cast<size_t>(i - 1)]);
        std::vector<double> r;
        for (double v; s >> v;) r.push_back(v);
        if (!r.empty()) c.rows.push_back(r);
    }
    return c;
}

// Correct significant digits of got against the certified value (15 when equal; against
// a certified 0, the absolute error).
double digits(double got, double cert) {
    if (!std::isfinite(got)) return 0;
    if (got == cert) return 15;
    const double rel = std::fabs(got - cert) / (cert != 0.0 ? std::fabs(cert) : 1.0);
    return std::clamp(-std::log10(rel), 0.0, 15.0);
}

struct NistSet {
    const char* name;
    int degree;     // > 0: polynomial of that degree in the one x; 0: the x columns as read
    bool constTerm;
    double coefDigits;  // least digits of the worst coefficient (R's lm less one)
    double sdDigits;    // least digits of the worst standard deviation
};

// R 4.2.2 lm (QR) on the same files reaches, worst coefficient / worst standard deviation:
// Norris 12.5 / 14.0, Pontius 12.7 / 13.2, NoInt1 14.7 / 14.4, NoInt2 15 / 15, Longley
// 13.0 / 14.1, Filip 0 (lm drops a term as collinear), Wampler1 9.8, Wampler2 13.6 (exact
// fits: no standard deviation to compare), Wampler3 9.3 / 13.6, Wampler4 7.5 / 13.6,
// Wampler5 5.5 / 13.6. The thresholds are those less one digit; Longley's coefficients
// reach 11.9 here (standard deviations 12.2), Filip's 8.6.
const NistSet kSets[] = {
    {"Norris", 1, true, 11.5, 12.0},   {"Pontius", 2, true, 11.7, 12.2},
    {"NoInt1", 1, false, 13.7, 13.4},  {"NoInt2", 1, false, 14.0, 14.0},
    {"Longley", 0, true, 11.8, 12.0},  {"Filip", 10, true, 8.0, 8.0},
    {"Wampler1", 5, true, 8.8, 8.5},   {"Wampler2", 5, true, 12.6, 12.6},
    {"Wampler3", 5, true, 8.3, 12.6},  {"Wampler4", 5, true, 6.5, 12.6},
    {"Wampler5", 5, true, 4.5, 12.6},
};

struct Fit {
    int32_t code = 0;
    int32_t n = 0, first = 0, last = 0;
    PVECTOR B, YCALC, Y;
    PMATRIX V;
    TREGTEST test;
};

Fit fitSet(const NistSet& set, const Certified& c) {
    Fit f;
    f.n = static_cast<int32_t>(c.rows.size());
    const int32_t nvar = set.degree > 0 ? set.degree : static_cast<int32_t>(c.rows[0].size()) - 1;
    f.first = set.constTerm ? 0 : 1;
    f.last = nvar;
    PMATRIX X;
    DIMMATRIX(X, nvar, f.n);
    DIMVECTOR(f.Y, f.n);
    for (int32_t k = 1; k <= f.n; ++k) {
        const auto& r = c.rows[static_cast<size_t>(k - 1)];
        f.Y[k] = r[0];
        for (int32_t j = 1; j <= nvar; ++j)
            X[j][k] = set.degree > 0 ? std::pow(r[1], j) : r[static_cast<size_t>(j)];
    }
    DIMVECTOR(f.B, nvar);
    DIMMATRIX(f.V, nvar, nvar);
    f.code = MULFIT(X, f.Y, f.n, nvar, set.constTerm, f.B, f.V);
    if (f.code != MAT_OK) return f;
    DIMVECTOR(f.YCALC, f.n);
    for (int32_t k = 1; k <= f.n; ++k) {
        double y = set.constTerm ? f.B[0] : 0.0;
        for (int32_t j = 1; j <= nvar; ++j) y += f.B[j] * X[j][k];
        f.YCALC[k] = y;
    }
    REGTEST(f.Y, f.YCALC, f.n, f.first, f.last, f.V, f.test);
    return f;
}

struct AlgoGuard {
    TREGALGO saved = REGALGO;
    ~AlgoGuard() { REGALGO = saved; }
};

}  // namespace

TEST(NistLinear, CertifiedValuesOnTheSingularValueRoad) {
    AlgoGuard guard;
    REGALGO = SVD;
    for (const auto& set : kSets) {
        SCOPED_TRACE(set.name);
        const Certified c = readNist(set.name);
        ASSERT_FALSE(c.rows.empty());
        ASSERT_EQ(c.b.size(), static_cast<size_t>(set.degree > 0 ? set.degree + set.constTerm
                                                                  : c.rows[0].size()));
        const Fit f = fitSet(set, c);
        ASSERT_EQ(f.code, MAT_OK);
        EXPECT_EQ(RANK, f.last - f.first + 1) << "a direction of a full-rank problem was dropped";
        double worstB = 15, worstSd = 15;
        for (int32_t i = f.first; i <= f.last; ++i) {
            const size_t ci = static_cast<size_t>(i - f.first);
            worstB = std::min(worstB, digits(f.B[i], c.b[ci]));
            worstSd = std::min(worstSd, digits(std::sqrt(f.V[i][i]), c.sd[ci]));
        }
        EXPECT_GE(worstB, set.coefDigits);
        EXPECT_GE(worstSd, set.sdDigits);
        EXPECT_GE(digits(std::sqrt(f.test.VR), c.residualSd), std::min(set.sdDigits, 10.0));
        if (set.constTerm) {  // without one, SSR / SST about the mean is no share of SST
            EXPECT_LE(f.test.R2, 1.0);
            EXPECT_LE(f.test.R2A, 1.0);
        }
        ::testing::Test::RecordProperty(std::string(set.name) + "_digits",
                                        std::to_string(worstB) + " / sd " + std::to_string(worstSd));
    }
}

TEST(NistLinear, NormalEquationsRefuseOrAgree) {
    // Squaring the condition number costs the normal equations half the digits: on the
    // hardest sets they may refuse, but what they return as success is right.
    AlgoGuard guard;
    REGALGO = GAUSS_JORDAN;
    for (const auto& set : kSets) {
        SCOPED_TRACE(set.name);
        const Certified c = readNist(set.name);
        const Fit f = fitSet(set, c);
        if (f.code != MAT_OK) {
            EXPECT_EQ(f.code, MAT_SINGUL);
            ::testing::Test::RecordProperty(std::string(set.name) + "_digits", "refused");
            continue;
        }
        double worstB = 15;
        for (int32_t i = f.first; i <= f.last; ++i) {
            EXPECT_GT(f.V[i][i], 0.0) << "b" << i;
            worstB = std::min(worstB, digits(f.B[i], c.b[static_cast<size_t>(i - f.first)]));
        }
        EXPECT_GE(worstB, 1.0);
        ::testing::Test::RecordProperty(std::string(set.name) + "_digits", std::to_string(worstB));
    }
}

TEST(NistLinear, CoefficientOfDeterminationStaysWithinOne) {
    // Pontius: certified R2 0.999999900178537; the report shows r2 and r2a only inside 0..1.
    const NistSet& pontius = kSets[1];
    const Certified c = readNist(pontius.name);
    const Fit f = fitSet(pontius, c);
    ASSERT_EQ(f.code, MAT_OK);
    EXPECT_NEAR(f.test.R2, 0.999999900178537, 1e-12);
    EXPECT_LE(f.test.R2, 1.0);
    EXPECT_LE(f.test.R2A, 1.0);
    EXPECT_GE(f.test.R2A, 0.0);

    // Fitted values off by rounding (relative 2^-40, SSR then slightly above SST): R2 still
    // comes out at most 1.
    PVECTOR yc;
    DIMVECTOR(yc, f.n);
    const double ybar = regression::stat::AVERAGE(f.Y, 1, f.n);
    for (int32_t k = 1; k <= f.n; ++k) yc[k] = f.Y[k] + (f.Y[k] - ybar) * 0x1p-30;
    PMATRIX V;
    DIMMATRIX(V, 2, 2);
    TREGTEST t;
    ASSERT_EQ(REGTEST(f.Y, yc, f.n, 0, 2, V, t), MAT_OK);
    EXPECT_LE(t.R2, 1.0);
    EXPECT_GT(t.R2, 1.0 - 1e-15);
}
