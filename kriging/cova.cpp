// Covariance model: rotation-and-scaling matrices, anisotropic distance, nested structures.
#include <algorithm>
#include <cmath>

#include "kriging/engine.h"

namespace untbk3d {

namespace {

// The engine's own degree factor (its pi is 3.141592654, not the exact one).
constexpr double DEG2RAD = 3.141592654 / 180.0;
constexpr double PI_HOLE = 3.14159265;  // the hole effect's pi
constexpr double COINCIDENT = 1e-5;     // squared distance below which two points coincide
constexpr double POWER_SILL = 999.0;    // a power structure's contribution to the maximum covariance
}  // namespace

// Fills slot ind of rotmat with a matrix that maps a lag to the frame of one structure. Its first
// row is the unscaled major direction, and its other two rows are divided by anis1 and anis2, so
// that SQDIST gives a squared distance that has been rotated and stretched.
void SETROT(double ang1, double ang2, double ang3, double anis1, double anis2, int32_t ind,
            int32_t /*maxrot*/, ROTMAT& rotmat) {
    double alpha;
    // Turns the azimuth ang1 into a math angle: for ang1 in 0..270 it is 90 - ang1, and for ang1
    // from 270 to 360 it is 450 - ang1. For example, ang1 = 300 gives alpha = 150 degrees.
    if (ang1 >= 0.0 && ang1 < 270.0)
        alpha = (90.0 - ang1) * DEG2RAD;
    else
        alpha = (450.0 - ang1) * DEG2RAD;
    const double beta = -ang2 * DEG2RAD;
    const double theta = ang3 * DEG2RAD;
    const double sina = std::sin(alpha), sinb = std::sin(beta), sint = std::sin(theta);
    const double cosa = std::cos(alpha), cosb = std::cos(beta), cost = std::cos(theta);
    // The floor keeps a zero or negative ratio from dividing by zero. A ratio of 0.5 gives afac1 =
    // 2, so a lag of 10 along the second axis counts as 20.
    const double afac1 = 1.0 / std::max(anis1, 1e-20);
    const double afac2 = 1.0 / std::max(anis2, 1e-20);
    double(&m)[3][3] = rotmat.m[ind];
    m[0][0] = cosb * cosa;
    m[0][1] = cosb * sina;
    m[0][2] = -sinb;
    m[1][0] = afac1 * (-cost * sina + sint * sinb * cosa);
    m[1][1] = afac1 * (cost * cosa + sint * sinb * sina);
    m[1][2] = afac1 * (sint * cosb);
    m[2][0] = afac2 * (sint * sina + cost * sinb * cosa);
    m[2][1] = afac2 * (-sint * cosa + cost * sinb * sina);
    m[2][2] = afac2 * (cost * cosb);
}

// Squared length of the lag after it is multiplied by slot ind's matrix. With the identity matrix,
// the lag (3, 4, 0) gives 25.
double SQDIST(double x1, double y1, double z1, double x2, double y2, double z2, int32_t ind,
              int32_t /*maxrot*/, const ROTMAT& rotmat) {
    const double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
    const double(&m)[3][3] = rotmat.m[ind];
    double sqd = 0.0;
    for (int r = 0; r < 3; ++r) {
        const double cont = m[r][0] * dx + m[r][1] * dy + m[r][2] * dz;
        sqd = sqd + cont * cont;
    }
    return sqd;
}

namespace {

// One structure's contribution at scaled distance h. A power structure gives its share of the
// maximum covariance less its variogram; the nugget and the other structures' sills are theirs.
inline double contribution(int32_t it, double cc, double aa, double h) {
    // Spherical: at h = aa/2, hr = 0.5 and the result is cc * (1 - 0.5 * 1.375) = 0.3125 cc,
    // falling to 0 from hr = 1 on. Exponential and Gaussian reach about 5% of cc at h = aa. An
    // unknown type adds nothing.
    switch (it) {
    case 1: {
        const double hr = h / aa;
        return hr < 1.0 ? cc * (1.0 - hr * (1.5 - 0.5 * hr * hr)) : 0.0;
    }
    case 2:
        return cc * std::exp(-3.0 * h / aa);
    case 3:
        return cc * std::exp(-3.0 * (h / aa) * (h / aa));
    case 4:
        return POWER_SILL - cc * std::pow(h, aa);
    case 5:
        return cc * std::cos(h / aa * PI_HOLE);
    default:
        return 0.0;
    }
}

// The argument of the elementary function for squared distances hs[from..to]: h / a for the
// spherical, -3 h / a for the exponential, -3 (h / a)^2 for the Gaussian structure.
KRIGING_CLONES void arguments(int32_t type, double aa, const double* __restrict hs, double* __restrict arg, int32_t from, int32_t to) {
    // Types other than 2 and 3 get h / a. Callers handle only types 1 to 3, exponentiating the
    // argument for 2 and 3.
    switch (type) {
    case 2:
        for (int32_t j = from; j <= to; ++j) arg[j] = -3.0 * std::sqrt(hs[j]) / aa;
        break;
    case 3:
        for (int32_t j = from; j <= to; ++j) {
            const double hr = std::sqrt(hs[j]) / aa;
            arg[j] = -3.0 * hr * hr;
        }
        break;
    default:
        for (int32_t j = from; j <= to; ++j) arg[j] = std::sqrt(hs[j]) / aa;
        break;
    }
}

// Rotated and plain squared distances from a point to the discretisation points 1..ndb.
KRIGING_CLONES void blockDistances(const Rotated& rot, double xa, double ya, double za, const double* __restrict px,
                                   const double* __restrict py, const double* __restrict pz, double* __restrict hs,
                                   double* __restrict e2, int32_t ndb) {
    // hs, the rotated distance, decides the covariance and its coincidence. e2, the plain
    // distance, decides whether the nugget is taken out of the block average.
    for (int32_t j = 1; j <= ndb; ++j) {
        const double dx = xa - px[j], dy = ya - py[j], dz = za - pz[j];
        hs[j] = rot.sqdist(dx, dy, dz);
        e2[j] = dx * dx + dy * dy + dz * dz;
    }
}

inline double sqdist(const double (&m)[3][3], double dx, double dy, double dz) {
    double sqd = 0.0;
    for (int r = 0; r < 3; ++r) {
        const double cont = m[r][0] * dx + m[r][1] * dy + m[r][2] * dz;
        sqd = sqd + cont * cont;
    }
    return sqd;
}

}  // namespace

// Fills only hs[from..to], so matrix's row i rewrites entries j >= i and leaves the rest alone.
KRIGING_CLONES void pointDistances(const Rotated& rot, double x, double y, double z, const double* __restrict px,
                                   const double* __restrict py, const double* __restrict pz, double* __restrict hs,
                                   int32_t from, int32_t to) {
    for (int32_t j = from; j <= to; ++j) {
        const double dx = x - px[j], dy = y - py[j], dz = z - pz[j];
        hs[j] = rot.sqdist(dx, dy, dz);
    }
}

void COVA3(double x1, double y1, double z1, double x2, double y2, double z2, int32_t ivarg,
           int32_t nst, int32_t maxnst, double c0, const int32_t* it, const double* cc,
           const double* aa, int32_t irot, int32_t maxrot, const ROTMAT& rotmat, double& cmax,
           double& cova) {
    // Variogram ivarg owns the maxnst entries that start here; for example, ivarg = 2 with maxnst
    // = 4 starts at 5.
    const int32_t istart = 1 + (ivarg - 1) * maxnst;
    cmax = c0;
    for (int32_t is = 1; is <= nst; ++is) {
        const int32_t ist = istart + is - 1;
        cmax = cmax + (it[ist] == 4 ? POWER_SILL : cc[ist]);
    }
    // Coincidence is tested in slot irot only; in that case the full maximum, nugget included, is
    // returned.
    double hsqd = SQDIST(x1, y1, z1, x2, y2, z2, irot, maxrot, rotmat);
    if (hsqd < COINCIDENT) {
        cova = cmax;
        return;
    }
    cova = 0.0;
    for (int32_t is = 1; is <= nst; ++is) {
        const int32_t ist = istart + is - 1;
        // Structure is uses slot irot + is - 1, capped at maxrot. The nugget takes no part beyond
        // coincident points.
        if (ist != 1) hsqd = SQDIST(x1, y1, z1, x2, y2, z2, std::min(irot + is - 1, maxrot), maxrot, rotmat);
        cova = cova + contribution(it[ist], cc[ist], aa[ist], std::sqrt(hsqd));
    }
}

void CovModel::setup(int32_t nst, double c0, const int32_t* it, const double* cc, const double* aa,
                     const ROTMAT& rotmat, double cellSize) {
    // 1e-6 of the squared cell reaches the fixed limit at a cell of sqrt(10).
    const double shrink = cellSize > 0.0 ? std::min(1.0, 1e-6 * cellSize * cellSize / COINCIDENT) : 1.0;
    coincident_ = COINCIDENT * shrink;
    samePoint_ = EPSLON * shrink;
    nst_ = nst;
    c0_ = c0;
    for (int32_t is = 1; is <= nst; ++is) {
        // Structures are stored from index 1, like the caller's arrays.
        it_[is] = it[is];
        cc_[is] = cc[is];
        aa_[is] = aa[is];
    }
    // Only the address is kept, so rotmat must outlive the model and any later change to it shows
    // through.
    rot_ = &rotmat;
    cmax_ = c0;
    for (int32_t is = 1; is <= nst; ++is) cmax_ = cmax_ + (it[is] == 4 ? POWER_SILL : cc[is]);
    // A single spherical, exponential or Gaussian structure enables the batched paths in matrix
    // and block.
    single_ = nst == 1 && it[1] >= 1 && it[1] <= 3;
}

double CovModel::point(double x1, double y1, double z1, double x2, double y2, double z2) const {
    const double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
    // Like COVA3 with irot = 1: slot 1 tests coincidence, and structure is uses slot min(is,
    // MAXROT).
    double hsqd = sqdist(rot_->m[1], dx, dy, dz);
    if (hsqd < coincident_) return cmax_;
    double cova = 0.0;
    for (int32_t is = 1; is <= nst_; ++is) {
        if (is != 1) hsqd = sqdist(rot_->m[std::min(is, MAXROT)], dx, dy, dz);
        cova = cova + contribution(it_[is], cc_[is], aa_[is], std::sqrt(hsqd));
    }
    return cova;
}

void CovModel::matrix(const double* xa, const double* ya, const double* za, int32_t na, double* a, int32_t neq,
                      std::vector<double>& scratch) const {
    // Maps row r and column c, both from 1, to column-major storage with leading dimension neq.
    // For example, neq = 5, r = 2, c = 3 gives index 12.
    auto el = [a, neq](int32_t r, int32_t c) -> double& { return a[static_cast<int64_t>(c - 1) * neq + r]; };
    if (!single_) {
        // Each pair is computed once and mirrored, so the diagonal gets point's full maximum.
        for (int32_t i = 1; i <= na; ++i)
            for (int32_t j = i; j <= na; ++j) {
                const double c = point(xa[i], ya[i], za[i], xa[j], ya[j], za[j]);
                el(i, j) = c;
                el(j, i) = c;
            }
        return;
    }
    // The pairs j >= i of row i in one run: distances and arguments first, then the function.
    if (scratch.size() < 2 * static_cast<size_t>(na) + 2) scratch.resize(2 * static_cast<size_t>(na) + 2);
    double* __restrict hs = scratch.data();
    double* __restrict arg = hs + na + 1;
    const Rotated rot(rot_->m[1]);
    const double aa = aa_[1], cc = cc_[1];
    const int32_t type = it_[1];
    for (int32_t i = 1; i <= na; ++i) {
        const double xi = xa[i], yi = ya[i], zi = za[i];
        pointDistances(rot, xi, yi, zi, xa, ya, za, hs, i, na);
        arguments(type, aa, hs, arg, i, na);
        for (int32_t j = i; j <= na; ++j) {
            double c;
            if (hs[j] < coincident_) {
                c = cmax_;
            } else if (type == 1) {
                const double hr = arg[j];
                // The 0.0 + repeats point's sum, which starts from zero, so both paths give the
                // same values.
                c = 0.0 + (hr < 1.0 ? cc * (1.0 - hr * (1.5 - 0.5 * hr * hr)) : 0.0);
            } else {
                c = 0.0 + cc * std::exp(arg[j]);
            }
            el(i, j) = c;
            el(j, i) = c;
        }
    }
}

double CovModel::block(double xa, double ya, double za, const double* xdb, const double* ydb, const double* zdb,
                       int32_t ndb, std::vector<double>& scratch) const {
    // One discretisation point gives the plain point covariance with no nugget removed.
    if (ndb <= 1) return point(xa, ya, za, xdb[1], ydb[1], zdb[1]);
    double cb = 0.0;
    if (!single_) {
        for (int32_t j = 1; j <= ndb; ++j) {
            double c = point(xa, ya, za, xdb[j], ydb[j], zdb[j]);
            const double dx = xa - xdb[j], dy = ya - ydb[j], dz = za - zdb[j];
            // point counted the nugget only for rotated coincidence; here it is removed wherever
            // the plain squared distance is below samePoint_.
            if (dx * dx + dy * dy + dz * dz < samePoint_) c = c - c0_;
            cb = cb + c;
        }
        return cb / static_cast<double>(ndb);
    }
    // One structure: distances, roots and arguments for all points first (this part vectorises),
    // then the elementary function and the sum in point order.
    if (scratch.size() < 3 * static_cast<size_t>(ndb) + 3) scratch.resize(3 * static_cast<size_t>(ndb) + 3);
    double* __restrict hs = scratch.data();
    double* __restrict e2 = hs + ndb + 1;
    double* __restrict arg = e2 + ndb + 1;
    const double* __restrict px = xdb;
    const double* __restrict py = ydb;
    const double* __restrict pz = zdb;
    const Rotated rot(rot_->m[1]);
    const double aa = aa_[1];
    blockDistances(rot, xa, ya, za, px, py, pz, hs, e2, ndb);
    arguments(it_[1], aa, hs, arg, 1, ndb);
    const double cc = cc_[1];
    const int32_t type = it_[1];
    for (int32_t j = 1; j <= ndb; ++j) {
        double c;
        if (hs[j] < coincident_) {
            c = cmax_;
        } else if (type == 1) {
            const double hr = arg[j];
            c = 0.0 + (hr < 1.0 ? cc * (1.0 - hr * (1.5 - 0.5 * hr * hr)) : 0.0);
        } else {
            c = 0.0 + cc * std::exp(arg[j]);
        }
        // Same rule as the general path: the nugget leaves only the points the datum coincides
        // with in plain distance.
        if (e2[j] < samePoint_) c = c - c0_;
        cb = cb + c;
    }
    // The mean over all ndb points, each point weighted equally.
    return cb / static_cast<double>(ndb);
}

}  // namespace untbk3d
