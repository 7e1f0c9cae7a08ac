// The column-major road of the multiple regression against the singular value road it stands
// for: the same bits for every design, and the driver's run on data against its run through the
// model catalogue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "regression/DRegmult.h"
#include "regression/regress.h"

using namespace matrices;
using namespace regress;

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Design {
    std::string what;
    int32_t n = 0, nvar = 0;
    std::vector<std::vector<double>> x;  // x[j][k]
    std::vector<double> y;
};

Design randomDesign(const std::string& what, int32_t n, int32_t nvar, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-50, 150);
    Design d{what, n, nvar, std::vector<std::vector<double>>(static_cast<size_t>(nvar)), {}};
    for (auto& col : d.x)
        for (int32_t k = 0; k < n; ++k) col.push_back(u(gen));
    for (int32_t k = 0; k < n; ++k) d.y.push_back(u(gen) * 0.1 + d.x[0][static_cast<size_t>(k)]);
    return d;
}

std::vector<Design> designs() {
    std::vector<Design> all;
    all.push_back(randomDesign("one map, 3 rows", 3, 1, 1));
    all.push_back(randomDesign("as many rows as parameters", 5, 4, 2));
    all.push_back(randomDesign("12 maps, 200 rows", 200, 12, 3));
    all.push_back(randomDesign("20 maps, 60 rows", 60, 20, 4));
    Design c = randomDesign("collinear maps", 40, 4, 5);
    for (int32_t k = 0; k < 40; ++k) c.x[3][static_cast<size_t>(k)] = 2 * c.x[0][static_cast<size_t>(k)] - c.x[1][static_cast<size_t>(k)];
    all.push_back(c);
    Design k = randomDesign("a constant map", 30, 3, 6);
    for (auto& v : k.x[1]) v = 7.5;
    all.push_back(k);
    Design s = randomDesign("scales 1e-6 to 1e9", 50, 3, 7);
    for (auto& v : s.x[0]) v *= 1e-6;
    for (auto& v : s.x[2]) v *= 1e9;
    all.push_back(s);
    Design l{"Longley", 0, 6, std::vector<std::vector<double>>(6), {}};
    std::ifstream in(std::string(KALVENOR_TEST_DATA) + "/regression/longley.txt");
    double v;
    while (in >> v) {
        l.y.push_back(v);
        for (auto& col : l.x) {
            in >> v;
            col.push_back(v);
        }
        ++l.n;
    }
    all.push_back(l);
    return all;
}

// Every design, with and without the constant term: B, V and the code bit for bit as
// SVD_GENMULFIT gives them, also when the work space is reused from a larger design.
TEST(RegressDesign, SameBitsAsTheSingularValueRoad) {
    MULFITWORK work;
    for (const Design& d : designs()) {
        for (const bool constTerm : {true, false}) {
            SCOPED_TRACE(d.what + (constTerm ? " with b0" : " without b0"));
            const int32_t lb = constTerm ? 0 : 1;
            PMATRIX X, V;
            PVECTOR Y, B;
            DIMMATRIX(X, d.nvar, d.n);
            DIMVECTOR(Y, d.n);
            DIMVECTOR(B, d.nvar);
            DIMMATRIX(V, d.nvar, d.nvar);
            for (int32_t k = 1; k <= d.n; ++k) {
                Y[k] = d.y[static_cast<size_t>(k - 1)];
                for (int32_t j = 1; j <= d.nvar; ++j) X[j][k] = d.x[static_cast<size_t>(j - 1)][static_cast<size_t>(k - 1)];
            }
            const int32_t rc = SVD_GENMULFIT(UNWEIGHTED, X, Y, PVECTOR(), d.n, d.nvar, constTerm, B, V);

            std::vector<const double*> cols;
            for (const auto& col : d.x) cols.push_back(col.data());
            const auto np = static_cast<size_t>(d.nvar - lb + 1);
            std::vector<double> b(np), v(np * np);
            int32_t rank = -1;
            ASSERT_EQ(svdMulfitCols(cols.data(), d.y.data(), d.n, d.nvar, constTerm, b.data(), v.data(), rank, work), rc);
            if (rc != MAT_OK) continue;
            for (size_t i = 0; i < np; ++i) {
                EXPECT_TRUE(sameBits(b[i], B[lb + static_cast<int32_t>(i)])) << "b" << i + static_cast<size_t>(lb);
                for (size_t j = 0; j < np; ++j)
                    EXPECT_TRUE(sameBits(v[i * np + j], V[lb + static_cast<int32_t>(i)][lb + static_cast<int32_t>(j)])) << i << "," << j;
            }
            // the rank of badly scaled columns belongs to the road's scaling, not to the layout
            if (d.what == "scales 1e-6 to 1e9") continue;
            const bool deficient = d.what == "collinear maps" || (d.what == "a constant map" && constTerm);
            EXPECT_EQ(rank, static_cast<int32_t>(np) - (deficient ? 1 : 0));
        }
    }
}

// Refused before any work, as SVD_GENMULFIT refuses: fewer rows than parameters, a value that is
// not finite.
TEST(RegressDesign, RefusedLikeTheSingularValueRoad) {
    MULFITWORK work;
    std::vector<double> x = {1, 2, 3}, y = {1, 2, 3};
    const double* cols[] = {x.data()};
    double b[2] = {5, 5}, v[4] = {5, 5, 5, 5};
    int32_t rank = 0;
    EXPECT_EQ(svdMulfitCols(cols, y.data(), 1, 1, true, b, v, rank, work), MAT_BAD_ARG);
    x[1] = std::nan("");
    EXPECT_EQ(svdMulfitCols(cols, y.data(), 3, 1, true, b, v, rank, work), MAT_BAD_ARG);
    x[1] = 2;
    y[2] = INFINITY;
    EXPECT_EQ(svdMulfitCols(cols, y.data(), 3, 1, true, b, v, rank, work), MAT_BAD_ARG);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(v[3], 5);
}

// The driver's run on data and its run through the model catalogue (a weighted fit whose weights
// all come out 1 takes the same arithmetic) give the same report, byte for byte, with the
// numbers the caller screens by.
TEST(RegressDesign, DriverRunAsThroughTheCatalogue) {
    const Design d = randomDesign("12 maps", 120, 12, 9);
    DRegmult::Data data;
    data.TITLE = "van: a + b naar: z (ongewogen)";
    data.YNAME = "z";
    data.NVAR = d.nvar;
    data.N = d.n;
    for (int32_t j = 1; j <= d.nvar; ++j) data.XNAME.push_back("m" + std::to_string(j) + ".asc");
    for (const auto& col : d.x) data.X.push_back(col.data());
    data.Y = d.y.data();
    const std::vector<double> zero(static_cast<size_t>(d.n), 0.0);
    data.W = zero.data();

    DRegmult::Settings set;
    set.INFNAME = "g01-unw.dat";
    DRegmult::Work work;
    DRegmult::Result fast, slow;
    DRegmult::run(set, data, fast, work, false);
    ASSERT_EQ(fast.code, DRegmult::RUN_OK);
    EXPECT_TRUE(fast.report.empty());
    DRegmult::formatReport(set, data, fast, work);
    set.VARIANCEMODEL = 1;
    DRegmult::run(set, data, slow, work, true);
    ASSERT_EQ(slow.code, DRegmult::RUN_OK);
    EXPECT_EQ(fast.report, slow.report);
    EXPECT_EQ(fast.p, 13);
    EXPECT_EQ(fast.n, 120);
    EXPECT_EQ(fast.rank, 13);
    EXPECT_TRUE(sameBits(fast.test.VR, slow.test.VR));
    EXPECT_TRUE(sameBits(fast.test.R2A, slow.test.R2A));
    EXPECT_NE(fast.report.find("Function   : y = b0 + b1.x1 + b2.x2"), std::string::npos);
}

}  // namespace
