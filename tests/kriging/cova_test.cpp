#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kriging/engine.h"

using namespace untbk3d;

namespace {

// A model of up to four structures with its rotation slots filled.
struct Model {
    int32_t nst = 0;
    double c0 = 0;
    int32_t it[MAXNST + 1] = {};
    double cc[MAXNST + 1] = {}, aa[MAXNST + 1] = {};
    ROTMAT rot;

    void add(int32_t type, double sill, double range, double ang1 = 0, double anis1 = 1, double anis2 = 1) {
        ++nst;
        it[nst] = type;
        cc[nst] = sill;
        aa[nst] = range;
        SETROT(ang1, 0, 0, anis1, anis2, nst, MAXROT, rot);
    }
    double cova(double x1, double y1, double z1, double x2, double y2, double z2, double* cmax = nullptr) const {
        double cm, c;
        COVA3(x1, y1, z1, x2, y2, z2, 1, nst, MAXNST, c0, it, cc, aa, 1, MAXROT, rot, cm, c);
        if (cmax) *cmax = cm;
        return c;
    }
    // Isotropic covariance at distance h along x.
    double at(double h) const { return cova(0, 0, 0, h, 0, 0); }
};

}  // namespace

TEST(KrigingCovariance, DegreeFactorIsTheEnginesOwn) {
    // With ANG1 = 0 the main axis points north: cos(90 degrees) with pi taken as 3.141592654.
    ROTMAT rot;
    SETROT(0, 0, 0, 1, 1, 1, MAXROT, rot);
    const double excess = (3.141592654 - 3.14159265358979323846) / 2.0;  // in the 90-degree angle
    // (The exact factor would give about 6e-17 here.)
    EXPECT_NEAR(rot.m[1][0][0], -excess, 1e-16);
    EXPECT_NEAR(rot.m[1][0][1], 1.0, 1e-15);
    EXPECT_NEAR(rot.m[1][1][0], -1.0, 1e-15);
    EXPECT_NEAR(rot.m[1][2][2], 1.0, 1e-15);
}

TEST(KrigingCovariance, AzimuthBranches) {
    // ANG1 270 uses 450 - 270 = 180 degrees, -10 uses 460, 0 uses 90: compare with the angle given directly.
    struct Case {
        double ang1, alphaDeg;
    } cases[] = {{270, 180}, {-10, 460}, {0, 90}, {269.5, 90 - 269.5}, {400, 50}};
    const double d2r = 3.141592654 / 180.0;
    for (const auto& c : cases) {
        ROTMAT rot;
        SETROT(c.ang1, 0, 0, 1, 1, 2, MAXROT, rot);
        EXPECT_DOUBLE_EQ(rot.m[2][0][0], std::cos(c.alphaDeg * d2r)) << c.ang1;
        EXPECT_DOUBLE_EQ(rot.m[2][0][1], std::sin(c.alphaDeg * d2r)) << c.ang1;
    }
}

TEST(KrigingCovariance, StructureTypesAtKnownDistances) {
    struct Case {
        const char* what;
        int32_t type;
        double cc, aa, h, expected, tol;
    } cases[] = {
        {"spherical at half range", 1, 1, 10, 5, 0.3125, 1e-15},
        {"spherical at range", 1, 1, 10, 10, 0.0, 0},
        {"spherical beyond range", 1, 1, 10, 12, 0.0, 0},
        {"spherical sill 2", 1, 2, 10, 2, 2 * (1 - 0.2 * (1.5 - 0.5 * 0.04)), 1e-15},
        {"exponential at range", 2, 1, 10, 10, 0.049787068367863944, 1e-15},
        {"gaussian at range", 3, 1, 10, 10, 0.049787068367863944, 1e-15},
        {"gaussian at half range", 3, 1, 10, 5, 0.4723665527410147, 1e-15},
        {"hole effect at range", 5, 1, 1, 1, -1.0, 1e-15},
        {"hole effect at half range", 5, 1, 1, 0.5, 1.7948966e-9, 1e-15},
        {"power, slope 1, exponent 1.5", 4, 1, 1.5, 4, 999.0 - 8.0, 1e-12},
        {"power, slope 0.5, exponent 2", 4, 0.5, 2, 3, 999.0 - 4.5, 1e-12},
        {"unknown type", 7, 1, 10, 5, 0.0, 0},
    };
    for (const auto& c : cases) {
        Model m;
        m.add(c.type, c.cc, c.aa);
        EXPECT_NEAR(m.at(c.h), c.expected, c.tol) << c.what;
    }
}

TEST(KrigingCovariance, MaximumAndCoincidentPoints) {
    Model m;
    m.c0 = 0.2;
    m.add(1, 0.8, 10);
    m.add(4, 0.1, 1.0);
    double cmax;
    EXPECT_DOUBLE_EQ(m.cova(1, 2, 3, 1, 2, 3, &cmax), 0.2 + 0.8 + 999.0);
    EXPECT_DOUBLE_EQ(cmax, 999.0 + 1.0);

    Model s;
    s.c0 = 0.2;
    s.add(1, 0.8, 10);
    // 0.003 apart: squared distance below 1e-5, the nugget included.
    EXPECT_DOUBLE_EQ(s.at(0.003), 1.0);
    // 0.004 apart: the nugget left out.
    const double hr = 0.0004;
    EXPECT_NEAR(s.at(0.004), 0.8 * (1 - hr * (1.5 - 0.5 * hr * hr)), 1e-15);
}

// The prepared model: a power structure with a nugget keeps the nugget's jump at every distance
// above 0, and the same-point limit follows the cell size below a cell of sqrt(10).
TEST(KrigingCovariance, PreparedModelNuggetAndSamePointLimit) {
    Model m;
    m.c0 = 0.2;
    m.add(4, 0.5, 1.5);
    CovModel cov;
    cov.setup(m.nst, m.c0, m.it, m.cc, m.aa, m.rot);
    // C(0) - C(h) is the variogram: nugget plus slope x h^exponent.
    EXPECT_DOUBLE_EQ(cov.point(0, 0, 0, 0, 0, 0), 999.2);
    EXPECT_NEAR(cov.point(0, 0, 0, 0, 0, 0) - cov.point(0, 0, 0, 4, 0, 0), 0.2 + 0.5 * 8.0, 1e-12);
    EXPECT_NEAR(m.cova(0, 0, 0, 0, 0, 0) - m.at(4), 0.2 + 0.5 * 8.0, 1e-12);

    Model s;
    s.c0 = 0.2;
    s.add(2, 0.8, 0.025);
    struct Case {
        double cell, h;
        bool same;
    } const cases[] = {
        {0, 0.003, true},    {0, 0.004, false},  // no grid: the fixed 1e-5
        {10, 0.003, true},   {10, 0.004, false}, // a metre grid: unchanged
        {3.1, 0.003, true},  {2, 0.0019, true},  {2, 0.0021, false},  // 1e-6 of 4 = (0.002)^2
        {1.0 / 120, 0.000008, true}, {1.0 / 120, 0.0000085, false},  // a thousandth of the cell
        {1.0 / 120, 0.003, false},
    };
    for (const auto& c : cases) {
        CovModel k;
        k.setup(s.nst, s.c0, s.it, s.cc, s.aa, s.rot, c.cell);
        const double at = k.point(0, 0, 0, c.h, 0, 0);
        EXPECT_EQ(at == 1.0, c.same) << c.cell << " " << c.h << " " << at;
    }
}

TEST(KrigingCovariance, NestedStructuresUseTheirOwnSlots) {
    Model m;
    m.c0 = 0.2;
    m.add(1, 0.8, 10);             // isotropic
    m.add(2, 0.5, 6, 0.0, 0.5);    // main axis north, x separations count twice
    // 3 along x: structure 1 sees 3, structure 2 sees 6.
    const double sph3 = 0.8 * (1 - 0.3 * (1.5 - 0.5 * 0.09));
    EXPECT_NEAR(m.cova(0, 0, 0, 3, 0, 0), sph3 + 0.5 * std::exp(-3.0), 1e-12);
    // 3 along y: both see 3.
    EXPECT_NEAR(m.cova(0, 0, 0, 0, 3, 0), sph3 + 0.5 * std::exp(-1.5), 1e-12);
}

TEST(KrigingCovariance, AnisotropicDistance) {
    ROTMAT rot;
    // Main axis north, minor range half: x counts twice, y once, z once.
    SETROT(0, 0, 0, 0.5, 1, 1, MAXROT, rot);
    EXPECT_NEAR(SQDIST(0, 0, 0, 1, 0, 0, 1, MAXROT, rot), 4.0, 1e-12);
    EXPECT_NEAR(SQDIST(0, 0, 0, 0, 1, 0, 1, MAXROT, rot), 1.0, 1e-12);
    EXPECT_NEAR(SQDIST(0, 0, 0, 0, 0, 1, 1, MAXROT, rot), 1.0, 1e-12);
    // Main axis east (ANG1 90): y counts twice.
    SETROT(90, 0, 0, 0.5, 1, 1, MAXROT, rot);
    EXPECT_NEAR(SQDIST(0, 0, 0, 1, 0, 0, 1, MAXROT, rot), 1.0, 1e-12);
    EXPECT_NEAR(SQDIST(0, 0, 0, 0, 1, 0, 1, MAXROT, rot), 4.0, 1e-12);
    // Main axis north-east (ANG1 45): along the axis once, across it twice.
    SETROT(45, 0, 0, 0.5, 1, 1, MAXROT, rot);
    const double r = std::sqrt(0.5);
    EXPECT_NEAR(SQDIST(0, 0, 0, r, r, 0, 1, MAXROT, rot), 1.0, 1e-9);
    EXPECT_NEAR(SQDIST(0, 0, 0, r, -r, 0, 1, MAXROT, rot), 4.0, 1e-9);
    // Vertical ratio 0.25: z counts four times.
    SETROT(0, 0, 0, 1, 0.25, 1, MAXROT, rot);
    EXPECT_NEAR(SQDIST(0, 0, 0, 0, 0, 1, 1, MAXROT, rot), 16.0, 1e-12);
    // Dip of 90 degrees (ANG2) turns the main axis vertical: y is then scaled like z was.
    SETROT(0, 90, 0, 1, 0.5, 1, MAXROT, rot);
    EXPECT_NEAR(SQDIST(0, 0, 0, 0, 0, 1, 1, MAXROT, rot), 1.0, 1e-9);
    EXPECT_NEAR(SQDIST(0, 0, 0, 0, 1, 0, 1, MAXROT, rot), 4.0, 1e-9);
    // A ratio of 0 becomes 1e-20 instead of dividing by zero.
    SETROT(0, 0, 0, 0.0, 1, 1, MAXROT, rot);
    EXPECT_NEAR(rot.m[1][1][0], -1e20, 1e6);
}

TEST(KrigingCovariance, AnisotropicSphericalCovariance) {
    // Spherical, range 10 along north, 5 across; 3 east is like 6 north.
    Model m;
    m.add(1, 1.0, 10, 0.0, 0.5);
    EXPECT_NEAR(m.cova(0, 0, 0, 3, 0, 0), 1 - 0.6 * (1.5 - 0.5 * 0.36), 1e-12);
    EXPECT_NEAR(m.cova(0, 0, 0, 0, 3, 0), 1 - 0.3 * (1.5 - 0.5 * 0.09), 1e-12);
    EXPECT_EQ(m.cova(0, 0, 0, 5, 0, 0), 0.0);
}

// The block covariance and the kriging matrix against the plain point-by-point definition, bit for
// bit: the mean of COVA3 over the discretisation (nugget left out where the datum sits on a point)
// and COVA3 for each pair, for single structures (the fast path) and anisotropic nested ones.
TEST(KrigingCovariance, BlockAndMatrixAreThePlainDefinitionBitForBit) {
    struct Case {
        const char* name;
        double c0;
        struct S {
            int32_t type;
            double sill, range, ang, anis1, anis2;
        } s[MAXNST];
        int32_t nst;
    };
    const Case cases[] = {
        {"spherical", 0.1, {{1, 1.0, 7.0, 0, 1, 1}}, 1},
        {"exponential", 0.2, {{2, 0.8, 30.0, 0, 1, 1}}, 1},
        {"gaussian", 0.0, {{3, 2.5, 4.0, 0, 1, 1}}, 1},
        {"anisotropic exponential", 0.3, {{2, 1.1, 12.0, 35, 0.4, 0.7}}, 1},
        {"anisotropic spherical", 0.0, {{1, 0.9, 6.0, 120, 0.25, 1}}, 1},
        {"nested anisotropic", 0.05, {{1, 0.5, 3.0, 20, 0.5, 1}, {3, 0.7, 9.0, 300, 0.3, 0.8}, {2, 0.2, 25.0, 90, 1, 1}}, 3},
        {"power and hole effect", 0.1, {{4, 0.02, 1.5, 0, 1, 1}, {5, 0.3, 2.0, 45, 0.6, 1}}, 2},
        {"four structures", 0.0,
         {{1, 0.2, 2.0, 10, 0.9, 1}, {2, 0.3, 5.0, 60, 0.5, 1}, {3, 0.4, 8.0, 200, 0.2, 0.5}, {1, 0.1, 40.0, 0, 1, 1}},
         4},
    };
    // A 4 x 3 x 2 discretisation of a 2 x 1.5 x 1 block, and data around and on its points.
    std::vector<double> xdb{0}, ydb{0}, zdb{0};
    for (int ix = 1; ix <= 4; ++ix)
        for (int iy = 1; iy <= 3; ++iy)
            for (int iz = 1; iz <= 2; ++iz) {
                xdb.push_back((ix - 0.5) * 0.5);
                ydb.push_back((iy - 0.5) * 0.5);
                zdb.push_back((iz - 0.5) * 0.5);
            }
    const int32_t ndb = static_cast<int32_t>(xdb.size()) - 1;
    std::vector<double> xa{0, 0.25, 1.3, -4.1, 0.75, 7.0, 0.25 + 1e-9}, ya{0, 0.25, 0.2, 3.3, 1.25, -2.5, 0.25},
        za{0, 0.25, 0.9, 0.0, 0.75, 4.0, 0.25};
    const int32_t na = static_cast<int32_t>(xa.size()) - 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        m.c0 = c.c0;
        for (int32_t k = 0; k < c.nst; ++k) m.add(c.s[k].type, c.s[k].sill, c.s[k].range, c.s[k].ang, c.s[k].anis1, c.s[k].anis2);
        CovModel cm;
        cm.setup(m.nst, m.c0, m.it, m.cc, m.aa, m.rot);
        std::vector<double> scratch;
        for (int32_t i = 1; i <= na; ++i) {
            double sum = 0.0;
            for (int32_t j = 1; j <= ndb; ++j) {
                double v = m.cova(xa[i], ya[i], za[i], xdb[j], ydb[j], zdb[j]);
                const double dx = xa[i] - xdb[j], dy = ya[i] - ydb[j], dz = za[i] - zdb[j];
                if (dx * dx + dy * dy + dz * dz < EPSLON) v = v - m.c0;
                sum = sum + v;
            }
            const double plain = sum / static_cast<double>(ndb);
            const double got = cm.block(xa[i], ya[i], za[i], xdb.data(), ydb.data(), zdb.data(), ndb, scratch);
            EXPECT_EQ(std::memcmp(&got, &plain, sizeof got), 0) << "datum " << i << ": " << got << " vs " << plain;
            // A single point: the point covariance.
            const double one = cm.block(xa[i], ya[i], za[i], xdb.data(), ydb.data(), zdb.data(), 1, scratch);
            const double onePlain = m.cova(xa[i], ya[i], za[i], xdb[1], ydb[1], zdb[1]);
            EXPECT_EQ(std::memcmp(&one, &onePlain, sizeof one), 0) << "datum " << i;
        }
        const int32_t neq = na + 1;
        std::vector<double> a(static_cast<size_t>(neq) * neq + 1, 0.0);
        cm.matrix(xa.data(), ya.data(), za.data(), na, a.data(), neq, scratch);
        for (int32_t i = 1; i <= na; ++i)
            for (int32_t j = 1; j <= na; ++j) {
                const double plain = m.cova(xa[i], ya[i], za[i], xa[j], ya[j], za[j]);
                const double got = a[static_cast<size_t>(j - 1) * neq + i];
                EXPECT_EQ(std::memcmp(&got, &plain, sizeof got), 0) << i << ", " << j;
            }
    }
}
