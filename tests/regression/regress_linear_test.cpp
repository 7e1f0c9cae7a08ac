// Linear least squares against certified results (NIST StRD Longley and Wampler1) and
// closed-form answers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "regression/fmath.h"
#include "regression/regress.h"
#include "regression/stat.h"
#include "tests/support/arrays.h"

using namespace matrices;
using namespace regress;

namespace {

struct Data {
    PMATRIX X;  // X[j][k], variable j at observation k
    PVECTOR Y;
    int32_t n = 0, nvar = 0;
};

Data readTable(const std::string& name, int32_t nvar) {
    std::ifstream in(std::string(KALVENOR_TEST_DATA) + "/regression/" + name);
    std::vector<std::vector<double>> rows;
    std::vector<double> r(nvar + 1);
    while (in >> r[0]) {
        for (int32_t j = 1; j <= nvar; ++j) in >> r[j];
        rows.push_back(r);
    }
    Data d;
    d.n = static_cast<int32_t>(rows.size());
    d.nvar = nvar;
    DIMMATRIX(d.X, nvar, d.n);
    DIMVECTOR(d.Y, d.n);
    for (int32_t k = 1; k <= d.n; ++k) {
        d.Y[k] = rows[k - 1][0];
        for (int32_t j = 1; j <= nvar; ++j) d.X[j][k] = rows[k - 1][j];
    }
    return d;
}

PVECTOR vec(std::initializer_list<double> v) { return testsupport::vectorOf<PVECTOR>(v, 1); }  // observations from 1

double sse(const Data& d, const PVECTOR& B, bool constTerm) {
    double s = 0;
    for (int32_t k = 1; k <= d.n; ++k) {
        double f = constTerm ? B[0] : 0.0;
        for (int32_t j = 1; j <= d.nvar; ++j) f += B[j] * d.X[j][k];
        s += (d.Y[k] - f) * (d.Y[k] - f);
    }
    return s;
}

struct AlgoGuard {  // restores the unit setting after a test that changes it
    TREGALGO saved = REGALGO;
    ~AlgoGuard() { REGALGO = saved; }
};

}  // namespace

TEST(RegressLinear, TolSvd) {
    EXPECT_EQ(TOLSVD(1), 0x1p-52);
    EXPECT_EQ(TOLSVD(16), 16 * 0x1p-52);
    EXPECT_EQ(TOLSVD(8190), 8190 * 0x1p-52);
    // Formed in 32-bit floating point: 2^24 + 1 rounds to 2^24 first.
    EXPECT_EQ(TOLSVD(16777217), 0x1p-28);
}

TEST(RegressLinear, StraightLineThreeWays) {
    PVECTOR x = vec({1, 2, 3}), y = vec({1, 3, 5}), B;
    PMATRIX V;
    DIMVECTOR(B, 1);
    DIMMATRIX(V, 1, 1);
    ASSERT_EQ(LINFIT(x, y, 3, B, V), MAT_OK);
    EXPECT_NEAR(B[0], -1, 1e-15);
    EXPECT_NEAR(B[1], 2, 1e-15);
    EXPECT_NEAR(V[0][0], 14.0 / 6, 1e-15);
    EXPECT_NEAR(V[0][1], -1, 1e-15);
    EXPECT_NEAR(V[1][0], -1, 1e-15);
    EXPECT_NEAR(V[1][1], 0.5, 1e-15);

    AlgoGuard guard;
    for (TREGALGO algo : {SVD, GAUSS_JORDAN}) {
        REGALGO = algo;
        PMATRIX X, Vm;
        PVECTOR Bm;
        DIMMATRIX(X, 1, 3);
        for (int k = 1; k <= 3; ++k) X[1][k] = x[k];
        DIMVECTOR(Bm, 1);
        DIMMATRIX(Vm, 1, 1);
        ASSERT_EQ(MULFIT(X, y, 3, 1, true, Bm, Vm), MAT_OK) << algo;
        for (int i = 0; i <= 1; ++i) {
            EXPECT_NEAR(Bm[i], B[i], 1e-14) << algo;
            for (int j = 0; j <= 1; ++j) EXPECT_NEAR(Vm[i][j], V[i][j], 1e-14) << algo;
        }
    }

    // All x equal: no line; B and V stay as they were.
    PVECTOR xs = vec({2, 2, 2});
    B[0] = 7;
    V[1][1] = 7;
    EXPECT_EQ(LINFIT(xs, y, 3, B, V), MAT_SINGUL);
    EXPECT_EQ(B[0], 7);
    EXPECT_EQ(V[1][1], 7);
}

TEST(RegressLinear, LongleyCertifiedValues) {
    const Data d = readTable("longley.txt", 6);
    ASSERT_EQ(d.n, 16);
    const double cert[7] = {-3482258.63459582, 15.0618722713733, -0.358191792925910E-01,
                            -2.02022980381683, -1.03322686717359, -0.511041056535807E-01,
                            1829.15146461355};
    const double certSd[7] = {890420.383607373, 84.9149257747669, 0.334910077722432E-01,
                              0.488399681651699, 0.214274163161675, 0.226073200069370,
                              455.478499142212};
    const double certResidualSd = 304.854073561965;

    PVECTOR B;
    PMATRIX V;
    DIMVECTOR(B, 6);
    DIMMATRIX(V, 6, 6);
    ASSERT_EQ(MULFIT(d.X, d.Y, d.n, 6, true, B, V), MAT_OK);
    const double vr = sse(d, B, true) / (16 - 7);
    EXPECT_NEAR(std::sqrt(vr), certResidualSd, 1e-9 * certResidualSd);
    // Significant digits required per coefficient (the table-driven test of every NIST set
    // asks for more).
    const double digits[7] = {8, 7, 7, 7, 7, 6, 8};
    for (int i = 0; i <= 6; ++i) {
        EXPECT_NEAR(B[i], cert[i], std::pow(10.0, -digits[i]) * std::fabs(cert[i])) << "b" << i;
        EXPECT_NEAR(std::sqrt(vr * V[i][i]), certSd[i], 1e-7 * certSd[i]) << "sd b" << i;
        EXPECT_EQ(V[i][0], V[0][i]);
    }
}

TEST(RegressLinear, Wampler1PolynomialCertifiedValues) {
    // y = 1 + x + x^2 + x^3 + x^4 + x^5, x = 0..20: every certified coefficient is 1.
    PVECTOR x, y, B;
    PMATRIX V;
    DIMVECTOR(x, 21);
    DIMVECTOR(y, 21);
    for (int k = 1; k <= 21; ++k) {
        const double t = k - 1;
        x[k] = t;
        y[k] = 1 + t + t * t + t * t * t + t * t * t * t + t * t * t * t * t;
    }
    DIMVECTOR(B, 5);
    DIMMATRIX(V, 5, 5);
    ASSERT_EQ(POLFIT(x, y, 21, 5, B, V), MAT_OK);
    for (int i = 0; i <= 5; ++i) EXPECT_NEAR(B[i], 1.0, 1e-7) << "b" << i;
}

TEST(RegressLinear, IntegerWeightsEqualRepeatedObservations) {
    // A weight of w counts an observation w times: compare with the unweighted fit of the
    // repeated data.
    const double xs[] = {0.5, 1.7, 2.2, 3.9, 4.1, 5.6, 7.0};
    const double ys[] = {1.2, 2.9, 3.1, 6.2, 5.8, 8.9, 10.4};
    const double zs[] = {3.0, -1.0, 2.5, 0.0, 1.5, 4.0, -2.0};
    const int ws[] = {1, 3, 2, 1, 4, 2, 1};
    const int n = 7;
    int nr = 0;
    for (int w : ws) nr += w;

    PVECTOR x, y, w, xr, yr;
    PMATRIX X, Xr;
    DIMVECTOR(x, n);
    DIMVECTOR(y, n);
    DIMVECTOR(w, n);
    DIMMATRIX(X, 2, n);
    DIMVECTOR(xr, nr);
    DIMVECTOR(yr, nr);
    DIMMATRIX(Xr, 2, nr);
    for (int k = 1, r = 1; k <= n; ++k) {
        x[k] = X[1][k] = xs[k - 1];
        X[2][k] = zs[k - 1];
        y[k] = ys[k - 1];
        w[k] = ws[k - 1];
        for (int c = 0; c < ws[k - 1]; ++c, ++r) {
            xr[r] = Xr[1][r] = xs[k - 1];
            Xr[2][r] = zs[k - 1];
            yr[r] = ys[k - 1];
        }
    }

    auto expectSame = [](const PVECTOR& B1, const PMATRIX& V1, const PVECTOR& B2, const PMATRIX& V2,
                         int lo, int hi, const char* what) {
        for (int i = lo; i <= hi; ++i) {
            EXPECT_NEAR(B1[i], B2[i], 1e-12 * (1 + std::fabs(B2[i]))) << what << " b" << i;
            for (int j = lo; j <= hi; ++j)
                EXPECT_NEAR(V1[i][j], V2[i][j], 1e-12 * (1 + std::fabs(V2[i][j]))) << what;
        }
    };

    PVECTOR B1, B2;
    PMATRIX V1, V2;
    DIMVECTOR(B1, 2);
    DIMVECTOR(B2, 2);
    DIMMATRIX(V1, 2, 2);
    DIMMATRIX(V2, 2, 2);

    ASSERT_EQ(WLINFIT(x, y, w, n, B1, V1), MAT_OK);
    ASSERT_EQ(LINFIT(xr, yr, nr, B2, V2), MAT_OK);
    expectSame(B1, V1, B2, V2, 0, 1, "line");

    AlgoGuard guard;
    for (TREGALGO algo : {SVD, GAUSS_JORDAN}) {
        REGALGO = algo;
        ASSERT_EQ(WMULFIT(X, y, w, n, 2, true, B1, V1), MAT_OK);
        ASSERT_EQ(MULFIT(Xr, yr, nr, 2, true, B2, V2), MAT_OK);
        expectSame(B1, V1, B2, V2, 0, 2, algo == SVD ? "svd" : "gauss-jordan");
        ASSERT_EQ(WMULFIT(X, y, w, n, 2, false, B1, V1), MAT_OK);
        ASSERT_EQ(MULFIT(Xr, yr, nr, 2, false, B2, V2), MAT_OK);
        expectSame(B1, V1, B2, V2, 1, 2, "no constant");
        ASSERT_EQ(WPOLFIT(x, y, w, n, 2, B1, V1), MAT_OK);
        ASSERT_EQ(POLFIT(xr, yr, nr, 2, B2, V2), MAT_OK);
        expectSame(B1, V1, B2, V2, 0, 2, "polynomial");
    }
}

TEST(RegressLinear, CollinearDesignGivesMinimumNormSolution) {
    // x2 = x1 and y = 1 + 2.x1 exactly: the twins share the slope.
    {
        Data d;
        d.n = 5;
        d.nvar = 2;
        DIMMATRIX(d.X, 2, 5);
        DIMVECTOR(d.Y, 5);
        for (int k = 1; k <= 5; ++k) {
            d.X[1][k] = d.X[2][k] = k * 0.7;
            d.Y[k] = 1 + 2 * k * 0.7;
        }
        PVECTOR B;
        PMATRIX V;
        DIMVECTOR(B, 2);
        DIMMATRIX(V, 2, 2);
        ASSERT_EQ(MULFIT(d.X, d.Y, 5, 2, true, B, V), MAT_OK);
        EXPECT_NEAR(B[0], 1, 1e-12);
        EXPECT_NEAR(B[1], 1, 1e-12);
        EXPECT_NEAR(B[2], 1, 1e-12);
        // The covariance covers only the directions kept: the twins' difference has none.
        EXPECT_NEAR(V[1][1] - 2 * V[1][2] + V[2][2], 0.0, 1e-12 * V[1][1]);
    }
    // x3 = x1 + x2 with noise in y: the solution is orthogonal to the null direction
    // (0, 1, 1, -1) and fits as well as the model without x3.
    {
        const double x1[] = {1, 2, 3, 4, 5, 6, 7, 8};
        const double x2[] = {2, 1, 4, 3, 6, 5, 8, 9};
        const double y[] = {3.1, 2.9, 7.2, 6.8, 11.1, 11.0, 15.2, 16.9};
        Data full, reduced;
        full.n = reduced.n = 8;
        full.nvar = 3;
        reduced.nvar = 2;
        DIMMATRIX(full.X, 3, 8);
        DIMMATRIX(reduced.X, 2, 8);
        DIMVECTOR(full.Y, 8);
        DIMVECTOR(reduced.Y, 8);
        for (int k = 1; k <= 8; ++k) {
            full.X[1][k] = reduced.X[1][k] = x1[k - 1];
            full.X[2][k] = reduced.X[2][k] = x2[k - 1];
            full.X[3][k] = x1[k - 1] + x2[k - 1];
            full.Y[k] = reduced.Y[k] = y[k - 1];
        }
        PVECTOR B, Br;
        PMATRIX V, Vr;
        DIMVECTOR(B, 3);
        DIMVECTOR(Br, 2);
        DIMMATRIX(V, 3, 3);
        DIMMATRIX(Vr, 2, 2);
        ASSERT_EQ(MULFIT(full.X, full.Y, 8, 3, true, B, V), MAT_OK);
        ASSERT_EQ(MULFIT(reduced.X, reduced.Y, 8, 2, true, Br, Vr), MAT_OK);
        EXPECT_NEAR(B[1] + B[2] - B[3], 0.0, 1e-12);
        EXPECT_NEAR(B[0], Br[0], 1e-12);
        EXPECT_NEAR(B[1] + B[3], Br[1], 1e-12);
        EXPECT_NEAR(B[2] + B[3], Br[2], 1e-12);
        EXPECT_NEAR(sse(full, B, true), sse(reduced, Br, true), 1e-12);
    }
}

TEST(RegressLinear, UnitsOfTheColumnsDoNotMatter) {
    // Longley with columns in other units: a column multiplied by a power of two gives the
    // coefficient divided by it, bit for bit, on both roads; one multiplied by 1000 agrees
    // to rounding.
    const Data d = readTable("longley.txt", 6);
    AlgoGuard guard;
    for (TREGALGO algo : {SVD, GAUSS_JORDAN}) {
        REGALGO = algo;
        PVECTOR B, B2, B3;
        PMATRIX V, V2, V3, X2, X3;
        DIMVECTOR(B, 6);
        DIMVECTOR(B2, 6);
        DIMVECTOR(B3, 6);
        DIMMATRIX(V, 6, 6);
        DIMMATRIX(V2, 6, 6);
        DIMMATRIX(V3, 6, 6);
        DIMMATRIX(X2, 6, d.n);
        DIMMATRIX(X3, 6, d.n);
        for (int j = 1; j <= 6; ++j)
            for (int k = 1; k <= d.n; ++k) {
                X2[j][k] = d.X[j][k] * (j == 6 ? 0x1p-40 : j == 2 ? 0x1p30 : 1.0);
                X3[j][k] = d.X[j][k] * (j == 6 ? 1000.0 : 1.0);
            }
        ASSERT_EQ(MULFIT(d.X, d.Y, d.n, 6, true, B, V), MAT_OK) << algo;
        ASSERT_EQ(MULFIT(X2, d.Y, d.n, 6, true, B2, V2), MAT_OK) << algo;
        ASSERT_EQ(MULFIT(X3, d.Y, d.n, 6, true, B3, V3), MAT_OK) << algo;
        for (int i = 0; i <= 6; ++i) {
            const double c = i == 6 ? 0x1p-40 : i == 2 ? 0x1p30 : 1.0;
            EXPECT_EQ(B2[i] * c, B[i]) << algo << " b" << i;
            EXPECT_EQ(V2[i][i] * c * c, V[i][i]) << algo << " b" << i;
            EXPECT_NEAR(B3[i] * (i == 6 ? 1000.0 : 1.0), B[i],
                        (algo == SVD ? 1e-10 : 1e-6) * std::fabs(B[i])) << algo;
        }
    }
}

TEST(RegressLinear, CollinearColumnsOfOtherUnitsReportTheRank) {
    // x2 = 1000 x1 exactly: the scaled columns are parallel, one direction is dropped and the
    // coefficients are those of smallest norm in the caller's units: b1 + 1000 b2 carries the
    // slope and (b1, b2) is parallel to (1, 1000).
    Data d;
    d.n = 6;
    d.nvar = 2;
    DIMMATRIX(d.X, 2, 6);
    DIMVECTOR(d.Y, 6);
    const double x[] = {0.5, 1.25, 2, 3.5, 4, 6};
    const double e[] = {0.1, -0.1, 0.05, 0, -0.05, 0.02};
    for (int k = 1; k <= 6; ++k) {
        d.X[1][k] = x[k - 1];
        d.X[2][k] = 1000 * x[k - 1];
        d.Y[k] = 3 + 2 * x[k - 1] + e[k - 1];
    }
    PVECTOR B, Br;
    PMATRIX V, Vr, Xr;
    DIMVECTOR(B, 2);
    DIMMATRIX(V, 2, 2);
    DIMVECTOR(Br, 1);
    DIMMATRIX(Vr, 1, 1);
    DIMMATRIX(Xr, 1, 6);
    for (int k = 1; k <= 6; ++k) Xr[1][k] = x[k - 1];
    ASSERT_EQ(MULFIT(Xr, d.Y, 6, 1, true, Br, Vr), MAT_OK);
    EXPECT_EQ(RANK, 2);
    ASSERT_EQ(MULFIT(d.X, d.Y, 6, 2, true, B, V), MAT_OK);
    EXPECT_EQ(RANK, 2);
    EXPECT_NEAR(B[0], Br[0], 1e-10);
    EXPECT_NEAR(B[1] + 1000 * B[2], Br[1], 1e-10);
    EXPECT_NEAR(B[2], 1000 * B[1], 1e-9);
    // The covariance has no variance along the dropped direction (1000, -1).
    EXPECT_NEAR(1e6 * V[1][1] - 2e3 * V[1][2] + V[2][2], 0.0, 1e-9 * V[2][2]);
    EXPECT_NEAR(V[1][1] + 2e3 * V[1][2] + 1e6 * V[2][2], Vr[1][1], 1e-9 * Vr[1][1]);

    // The normal equations cannot drop a direction: they refuse and leave B and V alone.
    AlgoGuard guard;
    REGALGO = GAUSS_JORDAN;
    B[0] = 7;
    V[1][1] = 7;
    EXPECT_EQ(MULFIT(d.X, d.Y, 6, 2, true, B, V), MAT_SINGUL);
    EXPECT_EQ(B[0], 7);
    EXPECT_EQ(V[1][1], 7);
}

TEST(RegressLinear, WithoutConstantTermAndExactFit) {
    Data d;
    d.n = 3;
    d.nvar = 2;
    DIMMATRIX(d.X, 2, 3);
    DIMVECTOR(d.Y, 3);
    const double a[] = {1, 2, 4}, b[] = {1, -1, 3};
    for (int k = 1; k <= 3; ++k) {
        d.X[1][k] = a[k - 1];
        d.X[2][k] = b[k - 1];
        d.Y[k] = 3 * a[k - 1] - 2 * b[k - 1];
    }
    PVECTOR B;
    PMATRIX V;
    DIMVECTOR(B, 2);
    DIMMATRIX(V, 2, 2);
    B[0] = 42;
    ASSERT_EQ(MULFIT(d.X, d.Y, 3, 2, false, B, V), MAT_OK);
    EXPECT_EQ(B[0], 42);  // not written without the constant term
    EXPECT_NEAR(B[1], 3, 1e-14);
    EXPECT_NEAR(B[2], -2, 1e-14);

    // As many observations as parameters: an exact fit.
    ASSERT_EQ(MULFIT(d.X, d.Y, 3, 2, true, B, V), MAT_OK);
    EXPECT_NEAR(B[0], 0, 1e-13);
    EXPECT_NEAR(B[1], 3, 1e-13);
    EXPECT_NEAR(B[2], -2, 1e-13);
}

TEST(RegressLinear, RefusesWhatDoesNotFit) {
    PMATRIX X;
    PVECTOR Y, W, B;
    PMATRIX V;
    DIMMATRIX(X, 2, 5);
    DIMVECTOR(Y, 5);
    DIMVECTOR(W, 5);
    DIMVECTOR(B, 2);
    DIMMATRIX(V, 2, 2);
    for (int k = 1; k <= 5; ++k) {
        X[1][k] = k;
        X[2][k] = k * k;
        Y[k] = 2 * k + 1;
        W[k] = 1;
    }
    B[0] = B[1] = B[2] = 7;
    AlgoGuard guard;
    for (TREGALGO algo : {SVD, GAUSS_JORDAN}) {
        REGALGO = algo;
        EXPECT_EQ(MULFIT(X, Y, 6, 2, true, B, V), MAT_BAD_ARG);   // more observations than Y holds
        EXPECT_EQ(MULFIT(X, Y, 5, 3, true, B, V), MAT_BAD_ARG);   // more variables than X holds
        EXPECT_EQ(MULFIT(X, Y, 2, 2, true, B, V), MAT_BAD_ARG);   // fewer observations than parameters
        EXPECT_EQ(MULFIT(X, Y, 5, 0, false, B, V), MAT_BAD_ARG);  // no parameter at all
        PVECTOR smallB;
        DIMVECTOR(smallB, 1);
        EXPECT_EQ(MULFIT(X, Y, 5, 2, true, smallB, V), MAT_BAD_ARG);
        W[3] = -1;
        EXPECT_EQ(WMULFIT(X, Y, W, 5, 2, true, B, V), MAT_BAD_ARG);  // negative weight
        W[3] = 1;
        Y[2] = std::nan("");
        EXPECT_EQ(MULFIT(X, Y, 5, 2, true, B, V), MAT_BAD_ARG);
        Y[2] = 5;
        for (int i = 0; i <= 2; ++i) EXPECT_EQ(B[i], 7);
        EXPECT_EQ(MULFIT(X, Y, 5, 2, true, B, V), MAT_OK);
        B[0] = B[1] = B[2] = 7;
    }
    EXPECT_EQ(LINFIT(X[1], Y, 6, B, V), MAT_BAD_ARG);
    EXPECT_EQ(WLINFIT(X[1], Y, PVECTOR(), 5, B, V), MAT_BAD_ARG);  // weighted without weights
    EXPECT_EQ(POLFIT(X[1], Y, 9, 2, B, V), MAT_BAD_ARG);
    // An unweighted fit never looks at the weights.
    EXPECT_EQ(LINFIT(X[1], Y, 5, B, V), MAT_OK);
}

TEST(RegressLinear, TestsOfTheFittedLine) {
    // Points (1, 1), (2, 3), (3, 5.5), (4, 6): y = -0.5 + 1.75x.
    PVECTOR x = vec({1, 2, 3, 4}), y = vec({1, 3, 5.5, 6}), B, yc;
    PMATRIX V;
    DIMVECTOR(B, 1);
    DIMMATRIX(V, 1, 1);
    ASSERT_EQ(LINFIT(x, y, 4, B, V), MAT_OK);
    EXPECT_NEAR(B[0], -0.5, 1e-15);
    EXPECT_NEAR(B[1], 1.75, 1e-15);
    DIMVECTOR(yc, 4);
    for (int k = 1; k <= 4; ++k) yc[k] = B[0] + B[1] * x[k];

    namespace st = regression::stat;
    struct Sum { const char* what; double got, want; };
    const Sum sums[] = {{"YBAR", st::AVERAGE(y, 1, 4), 3.875},
                        {"SST", st::SUMSQRDIF(y, 1, 4, 3.875), 16.1875},
                        {"SSR", st::SUMSQRDIF(yc, 1, 4, 3.875), 15.3125},
                        {"SSE", st::SUMSQRDIFVECT(y, yc, 1, 4), 0.875}};
    for (const auto& c : sums) EXPECT_NEAR(c.got, c.want, 1e-14) << c.what;

    // Only the upper triangle of V is read; the lower one receives its scaled copy.
    V[1][0] = 99;
    const double v01 = V[0][1], v11 = V[1][1];
    TREGTEST t;
    ASSERT_EQ(REGTEST(y, yc, 4, 0, 1, V, t), MAT_OK);
    EXPECT_NEAR(t.VR, 0.4375, 1e-15);
    EXPECT_NEAR(t.R2, 0.94594594594594594595, 1e-15);
    EXPECT_NEAR(t.R2A, 0.91891891891891891892, 1e-15);
    EXPECT_NEAR(t.F, 35, 1e-13);
    EXPECT_NEAR(t.PROB, 1 - std::sqrt(35.0 / 37), 1e-14);  // F(1, 2) tail in closed form
    EXPECT_DOUBLE_EQ(V[0][1], v01 * t.VR);
    EXPECT_EQ(V[1][0], V[0][1]);
    EXPECT_DOUBLE_EQ(V[1][1], v11 * t.VR);

    // Weighted: the mean stays the plain one, the sums take the weights.
    PVECTOR w = vec({1, 2, 1, 2});
    PMATRIX Vw;
    DIMMATRIX(Vw, 1, 1);
    PVECTOR ycw = vec({1.25, 3, 4.75, 6.5});
    ASSERT_EQ(WREGTEST(y, ycw, w, 4, 0, 1, Vw, t), MAT_OK);
    EXPECT_DOUBLE_EQ(t.VR, 1.125 / 2);
    EXPECT_DOUBLE_EQ(t.R2, 22.96875 / 21.46875);
    EXPECT_DOUBLE_EQ(t.R2A, 1 - 3 * (1 - 22.96875 / 21.46875) / 2);
    EXPECT_DOUBLE_EQ(t.F, 22.96875 / 0.5625);
    EXPECT_NEAR(t.PROB, 1 - std::sqrt(t.F / (2 + t.F)), 1e-14);
}

TEST(RegressLinear, TestsWithoutDegreesOfFreedomAndPoorFits) {
    // As many observations as parameters: fixed values, V all zeros, and every parameter
    // then has S = 0, T = 0, PROB = 1.
    PVECTOR y = vec({1, 4, 2}), yc = vec({1, 4, 2}), B = vec({5, 6, 7}), S, T, P;
    B[0] = 4;
    PMATRIX V;
    DIMMATRIX(V, 2, 2);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) V[i][j] = 1 + i + j;
    TREGTEST t;
    ASSERT_EQ(REGTEST(y, yc, 3, 0, 2, V, t), MAT_OK);
    EXPECT_EQ(t.VR, 0);
    EXPECT_EQ(t.R2, 1);
    EXPECT_EQ(t.R2A, 0);
    EXPECT_EQ(t.F, 0);
    EXPECT_EQ(t.PROB, 1);
    DIMVECTOR(S, 2);
    DIMVECTOR(T, 2);
    DIMVECTOR(P, 2);
    ASSERT_EQ(PARAMTEST(B, V, 3, 0, 2, S, T, P), MAT_OK);
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(V[i][i], 0) << i;
        EXPECT_EQ(S[i], 0) << i;
        EXPECT_EQ(T[i], 0) << i;
        EXPECT_EQ(P[i], 1) << i;
    }

    // A poor fit with three parameters on four points: R2A below 0.
    PVECTOR y4 = vec({1, 2, 1, 2}), yc4 = vec({1.4, 1.6, 1.5, 1.5});
    ASSERT_EQ(REGTEST(y4, yc4, 4, 0, 2, V, t), MAT_OK);
    EXPECT_NEAR(t.R2, 0.02, 1e-15);
    EXPECT_NEAR(t.R2A, 1 - 3 * 0.98, 1e-14);
    EXPECT_LT(t.R2A, 0);
}
