// Every optimiser of the nonlinear driver against the Marquardt fit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "curvefit/duiexpfit_internal.h"
#include "curvefit/unlfit.h"
#include "curvefit/utypes.h"
#include "rtl/files.h"

using namespace utypes;
namespace fs = std::filesystem;

namespace {

// Rosenbrock's function as three residuals: 10(b1 - b0^2) at x = 0, 1 - b0 at x = 1, 0 at x = 2.
double rosenModel(double x, const TVector& B) {
    if (x == 0) return 10 * (B[1] - B[0] * B[0]);
    if (x == 1) return B[0];
    return 0;
}
void rosenDeriv(double x, double, const TVector& B, const TVector& D) {
    D[0] = x == 0 ? -20 * B[0] : x == 1 ? 1 : 0;
    D[1] = x == 0 ? 10 : 0;
}

struct Fit {
    TVector B;
    TMatrix V;
    int32_t code;
};

Fit fitRosenbrock(TOPTALGO algo) {
    unlfit::resetState();
    unlfit::OPTALGO = algo;
    TVector X, Y;
    Fit f;
    DIMVECTOR(X, 2);
    DIMVECTOR(Y, 2);
    DIMVECTOR(f.B, 1);
    DIMMATRIX(f.V, 1, 1);
    X[1] = 1;
    X[2] = 2;
    Y[1] = 1;
    f.B[0] = -1.2;  // the classic start
    f.B[1] = 1;
    unlfit::SETPARAMBOUNDS(0, -2, 2);
    unlfit::SETPARAMBOUNDS(1, -2, 3);
    unlfit::NLFIT(rosenModel, rosenDeriv, X, Y, 0, 2, 1000, 1e-8, f.B, 0, 1, f.V);
    f.code = MATHERR();
    return f;
}

// The exponential variogram of vg_exp.txt with its lags in hectometres, so that the three
// parameters are of one order (the optimisers other than Marquardt's do not rescale).
Fit fitVariogram(TOPTALGO algo) {
    unlfit::resetState();
    unlfit::OPTALGO = algo;
    std::string title;
    int32_t n = 0;
    TVector X, Y, S;
    duiexpfit::GAUSSMODEL = false;
    EXPECT_EQ(duiexpfit::READINPUTFILE((fs::path(KALVENOR_TEST_DATA) / "curvefit" / "vg_exp_hm.txt").string(), title,
                                       duiexpfit::XNAME, duiexpfit::YNAME, n, X, Y, S),
              0);
    // The driver's bounds for A and k; Ymin gets a box too, which the random searches need.
    unlfit::SETPARAMBOUNDS(0, 0, 1);
    unlfit::SETPARAMBOUNDS(1, 0, 10 * 0.9747281671);
    unlfit::SETPARAMBOUNDS(2, 1 / (10 * 3.625527344), 1000 / 3.625527344);
    if (algo == NL_GA) {  // 200 individuals over 40 generations need a tighter box
        unlfit::SETPARAMBOUNDS(1, 0, 2);
        unlfit::SETPARAMBOUNDS(2, 0.01, 5);
    }
    Fit f;
    DIMVECTOR(f.B, 2);  // zeros: the driver computes start values (the random searches start from them)
    DIMMATRIX(f.V, 2, 2);
    duiexpfit::GENINCEXPFIT(WLS, X, Y, S, 1, n, true, 1000, 1e-6, f.B, f.V);
    f.code = MATHERR();
    return f;
}

class FitAll : public ::testing::Test {
protected:
    void SetUp() override { rtl::setTickSource([] { return 4242u; }); }
    void TearDown() override {
        rtl::setTickSource(nullptr);
        unlfit::OPTALGO = NL_MARQ;
        unlfit::resetState();
    }
};

struct Case {
    TOPTALGO algo;
    int32_t rosenCode;  // at the exact minimum BFGS meets zero curvature and keeps the line search's code
    double tolB, tolV;
};
const Case kCases[] = {
    {NL_SIMP, OPTOK, 1e-5, 1e-4},
    {NL_BFGS, OPTNONCONV, 1e-6, 1e-4},
    {NL_SA, OPTOK, 1e-6, 1e-4},
    {NL_GA, OPTOK, 5e-4, 1e-3},
};

}  // namespace

TEST_F(FitAll, RosenbrockReachesMarquardt) {
    const Fit m = fitRosenbrock(NL_MARQ);
    ASSERT_EQ(m.code, OPTOK);
    ASSERT_NEAR(m.B[0], 1.0, 1e-12);
    ASSERT_NEAR(m.B[1], 1.0, 1e-12);
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.algo));
        const Fit f = fitRosenbrock(c.algo);
        EXPECT_EQ(f.code, c.rosenCode);
        for (int i = 0; i <= 1; ++i) EXPECT_NEAR(f.B[i], m.B[i], c.tolB);
        // After success V is the inverse Gauss-Newton matrix at the estimates: [[1, 2], [2, 4.01]] at (1, 1).
        if (f.code == OPTOK) {
            for (int i = 0; i <= 1; ++i)
                for (int j = 0; j <= 1; ++j) EXPECT_NEAR(f.V[i][j], m.V[i][j], c.tolV * 100 * std::fabs(m.V[i][j]));
        }
    }
}

TEST_F(FitAll, IncompleteExponentialReachesMarquardt) {
    const Fit m = fitVariogram(NL_MARQ);
    ASSERT_EQ(m.code, OPTOK);
    // Independent weighted least-squares reference of vg_exp.txt (references.txt), k in 1/hm.
    EXPECT_NEAR(m.B[0], 1.14459018835137649184E-01, 1e-6);
    EXPECT_NEAR(m.B[1], 8.69071491031835563490E-01, 1e-6);
    EXPECT_NEAR(m.B[2], 100 * 8.79477518992007566145E-03, 1e-6);
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.algo));
        const Fit f = fitVariogram(c.algo);
        EXPECT_EQ(f.code, OPTOK);
        for (int i = 0; i <= 2; ++i) EXPECT_NEAR(f.B[i], m.B[i], c.tolB * 10 * std::fabs(m.B[i]));
        for (int i = 0; i <= 2; ++i) EXPECT_NEAR(f.V[i][i], m.V[i][i], c.tolV * 10 * m.V[i][i]);
    }
}

TEST_F(FitAll, RandomSearchesRepeatWithFixedClock) {
    for (TOPTALGO algo : {NL_SA, NL_GA}) {
        const Fit a = fitVariogram(algo), b = fitVariogram(algo);
        for (int i = 0; i <= 2; ++i) EXPECT_EQ(a.B[i], b.B[i]) << algo;
        rtl::setTickSource([] { return 99u; });
        const Fit c = fitVariogram(algo);
        rtl::setTickSource([] { return 4242u; });
        EXPECT_TRUE(a.B[0] != c.B[0] || a.B[1] != c.B[1] || a.B[2] != c.B[2]) << algo;
    }
}

namespace {
// y = B0 exp(B1 x), derivatives from the model value y passed in.
double expModel(double x, const TVector& B) { return B[0] * std::exp(B[1] * x); }
void expDeriv(double x, double y, const TVector& B, const TVector& D) {
    D[0] = y / B[0];
    D[1] = x * y;
}
}  // namespace

TEST_F(FitAll, CovarianceAtTheEstimates) {
    // The genetic search evaluates some child last; V must still come from the estimates.
    TVector X, Y, B, G;
    TMatrix V, H;
    DIMVECTOR(X, 5);
    DIMVECTOR(Y, 5);
    const double y[] = {2.1, 2.9, 4.2, 6.1, 8.8, 13.0};
    for (int i = 0; i <= 5; ++i) {
        X[i] = i;
        Y[i] = y[i];
    }
    DIMVECTOR(B, 1);
    DIMVECTOR(G, 1);
    DIMMATRIX(V, 1, 1);
    DIMMATRIX(H, 1, 1);
    unlfit::OPTALGO = NL_GA;
    unlfit::SETPARAMBOUNDS(0, 1, 3);
    unlfit::SETPARAMBOUNDS(1, 0.1, 0.6);
    unlfit::NLFIT(expModel, expDeriv, X, Y, 0, 5, 100, 1e-6, B, 0, 1, V);
    ASSERT_EQ(MATHERR(), OPTOK);
    unlfit::OLS_OBJFUNC(B);
    unlfit::OLS_HESSGRAD(B, G, H);
    const double det = H[0][0] * H[1][1] - H[0][1] * H[1][0];
    EXPECT_NEAR(V[0][0], H[1][1] / det, 1e-12 * V[0][0]);
    EXPECT_NEAR(V[1][1], H[0][0] / det, 1e-12 * V[1][1]);
    EXPECT_NEAR(V[0][1], -H[0][1] / det, 1e-12 * std::fabs(V[0][1]));
}
