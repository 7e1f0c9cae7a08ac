// The block-kriging loop: set-up, one estimate per grid node or per row of the cross-validation
// or jackknife file, output rows, node hand-over and end statistics.
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "kriging/engine.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/ordered.h"

namespace untbk3d {

namespace {

std::string i2s(int64_t v) { return std::to_string(v); }
std::string f14(double v) { return rtl::fmtFixed64(v, 14, 8); }

constexpr double UNEST64 = static_cast<double>(UNEST);

// Drift function k (1..9) at a location relative to the block's lower corner.
double driftTerm(int k, double x, double y, double z) {
    // Terms 1–3 are linear, 4–6 squares and 7–9 cross products; any k not in 1..8 gives y·z.
    switch (k) {
    case 1: return x;
    case 2: return y;
    case 3: return z;
    case 4: return x * x;
    case 5: return y * y;
    case 6: return z * z;
    case 7: return x * y;
    case 8: return x * z;
    default: return y * z;
    }
}

}  // namespace

// Point-to-point covariance through the model that BK3D sets up before any estimate.
double Engine::cova(double x1, double y1, double z1, double x2, double y2, double z2) const {
    return covModel.point(x1, y1, z1, x2, y2, z2);
}

namespace {

// One node or row to estimate: where, and what the input files gave for it.
struct NodeIn {
    // ix, iy and iz count grid nodes from 1; for a cross-validation row, ix holds the row number.
    // truev is UNEST64 when absent or trimmed.
    int64_t index = 0, ix = 0, iy = 0, iz = 0;
    double xloc = 0, yloc = 0, zloc = 0, truev = 0, ddh = 0, extest = 0;
};

// Why a node was not estimated.
enum class Unestimated { No, FewData, FewForDrift, Singular, DriftOutside, Count };

// What one estimate gives: the values, and the debug and indicator texts in the order written.
struct NodeOut {
    // est and estv stay UNEST64 unless estimated is set. err holds a value only when hasErr is
    // set.
    double est = 0, estv = 0, err = 0;
    bool estimated = false, fewForDrift = false, hasCdf = false, hasErr = false;
    Unestimated why = Unestimated::No;
    std::string dbg, cdf, line;
};

// One thread's work space for the estimates.
struct Scratch {
    // All arrays are 1-based, and prepare sizes them from the engine's limits.
    std::vector<double> xa, ya, za, vra, vea, r, rr, s, a, tmp, closeby, cov;
    NearestSearch nearest;
    std::string line;
};

// The estimate of one node from the run's read-only state and a thread's scratch space.
struct Kriger {
    // Holds only references and copies of run settings. Threads call estimate at once, so it
    // changes nothing but the Scratch and NodeOut it is handed.
    const Engine& e;
    const SuperBlocks& sb;
    const NearestSearch& nearest;
    bool fastSearch;
    int32_t nsbtosr;
    double radsqd, resc, covmax;
    int32_t mdt;
    bool simple, grid, text;

    // The +1 makes room for 1-based indexing. a holds up to MAXEQ×MAXEQ elements from index 1. The
    // nearest-search state is copied so each thread searches with its own copy.
    void prepare(Scratch& sc) const {
        const size_t sam = static_cast<size_t>(e.MAXSAM) + 1, eq = static_cast<size_t>(e.MAXEQ) + 1,
                     dat = static_cast<size_t>(e.MAXDAT) + 1;
        for (auto* v : {&sc.xa, &sc.ya, &sc.za, &sc.vra, &sc.vea}) v->assign(sam, 0.0);
        for (auto* v : {&sc.r, &sc.rr, &sc.s}) v->assign(eq, 0.0);
        sc.a.assign(static_cast<size_t>(e.MAXEQ) * static_cast<size_t>(e.MAXEQ) + 1, 0.0);
        sc.tmp.assign(dat, 0.0);
        sc.closeby.assign(dat, 0.0);
        sc.nearest = nearest;
    }

    // Point-to-block covariance over the NDB discretisation points, using this thread's cov
    // buffer.
    double blockCova(Scratch& sc, double xa, double ya, double za) const {
        return e.covModel.block(xa, ya, za, e.XDB.data(), e.YDB.data(), e.ZDB.data(), e.NDB, sc.cov);
    }

    // The estimate and, when the run writes one, the node's output line.
    void estimate(const NodeIn& in, Scratch& sc, NodeOut& o) const {
        solve(in, sc, o);
        // An unestimated node writes UNEST64 for both value and variance.
        if (!o.estimated) {
            o.est = UNEST64;
            o.estv = UNEST64;
        }
        o.hasErr = false;
        o.err = UNEST64;
        o.line.clear();
        if (!text) return;
        if (grid) {
            rtl::appendFixed64(o.line, o.est, 14, 8);
            o.line += ' ';
            rtl::appendFixed64(o.line, o.estv, 14, 8);
        } else {
            // An error is formed only when both the true value and the estimate exist.
            if (in.truev != UNEST64 && o.est != UNEST64) {
                o.err = o.est - in.truev;
                o.hasErr = true;
            }
            const double fields[] = {in.xloc, in.yloc, in.zloc, in.truev, o.est, o.estv, o.err};
            for (size_t f = 0; f < std::size(fields); ++f) {
                if (f > 0) o.line += ' ';
                rtl::appendFixed64(o.line, fields[f], 14, 8);
            }
        }
        // Lines end in CR LF.
        o.line += "\r\n";
    }

private:
    void solve(const NodeIn& in, Scratch& sc, NodeOut& o) const {
        o.est = UNEST64;
        o.estv = UNEST64;
        o.estimated = o.fewForDrift = o.hasCdf = false;
        o.why = Unestimated::No;
        o.dbg.clear();
        o.cdf.clear();
        const int32_t KTYPE = e.KTYPE;
        double skmean = e.SKMEAN;
        double RESCE = 0.0;
        // Kriging types 2 and 3 need the external drift value in [TMIN, TMAX). RESCE scales it to
        // the size of the covariances: covmax 10 and extest 4 give RESCE 2.5, so the drift entries
        // come near covmax.
        if (KTYPE == 2 || KTYPE == 3) {
            if (in.extest < e.TMIN || in.extest >= e.TMAX) {
                o.why = Unestimated::DriftOutside;
                return;
            }
            RESCE = covmax / std::max(in.extest, 0.0001);
        }
        const double xloc = in.xloc, yloc = in.yloc, zloc = in.zloc;
        double* XA = sc.xa.data();
        double* YA = sc.ya.data();
        double* ZA = sc.za.data();
        double* VRA = sc.vra.data();
        double* VEA = sc.vea.data();
        double* R = sc.r.data();
        double* RR = sc.rr.data();
        double* S = sc.s.data();
        double* A = sc.a.data();
        int32_t nclose = 0, infoct = 0;
        // The fast nearest search is tried first. When it is off or returns false, the super-block
        // search fills closeby instead.
        if (!fastSearch || !sc.nearest.find(xloc, yloc, zloc, radsqd, e.X.data(), e.Y.data(), e.Z.data(),
                                            e.NISB.data(), nclose, sc.closeby.data()))
            SRCHSUPR(xloc, yloc, zloc, radsqd, MAXNST + 1, MAXROT, e.rotmat, nsbtosr, e.IXSBTOSR.data(),
                     e.IYSBTOSR.data(), e.IZSBTOSR.data(), e.NOCT, e.X.data(), e.Y.data(), e.Z.data(),
                     sc.tmp.data(), e.NISB.data(), sb, nclose, sc.closeby.data(), infoct);
        int32_t NA = 0;
        for (int32_t i = 1; i <= nclose; ++i) {
            // closeby holds data indices as doubles; adding 0.5 before truncation rounds them.
            const int32_t ind = static_cast<int32_t>(sc.closeby[static_cast<size_t>(i)] + 0.5);
            // In cross-validation, a datum at the row's own location (summed axis distance below
            // EPSLON) or with the row's DH value is skipped.
            if (!grid) {
                if (std::fabs(e.X[ind] - xloc) + std::fabs(e.Y[ind] - yloc) + std::fabs(e.Z[ind] - zloc) < EPSLON)
                    continue;
                if (std::fabs(e.DH[ind] - in.ddh) < EPSLON) continue;
            }
            // At most NDMAX data are kept, the first ones found.
            if (NA >= e.NDMAX) continue;
            ++NA;
            // Coordinates become relative to xloc − half a block, which matches the discretisation
            // points that start at 0. For example, xloc 10, XSIZ 2 and a datum at 9.5 give XA =
            // 0.5.
            XA[NA] = e.X[ind] - xloc + 0.5 * e.XSIZ;
            YA[NA] = e.Y[ind] - yloc + 0.5 * e.YSIZ;
            ZA[NA] = e.Z[ind] - zloc + 0.5 * e.ZSIZ;
            VRA[NA] = e.VR[ind];
            VEA[NA] = e.VE[ind];
        }
        const int64_t ix = in.ix, iy = in.iy, iz = in.iz;
        std::string& line = sc.line;
        auto dbgln = [&](const std::string& t) {
            o.dbg += t;
            o.dbg += "\r\n";
        };
        bool solved = false;
        // Too few data means fewer than NDMIN, or none at all.
        if (NA < e.NDMIN || NA == 0) {
            o.why = Unestimated::FewData;
            return;
        } else if (NA <= mdt) {
            o.fewForDrift = true;
            o.why = Unestimated::FewForDrift;
            return;
        } else if (NA == 1) {
            const double cb1 = e.cova(XA[1], YA[1], ZA[1], XA[1], YA[1], ZA[1]);
            const double cb = blockCova(sc, XA[1], YA[1], ZA[1]);
            if (KTYPE == 2) skmean = in.extest;
            if (simple) {
                // The weight is the block covariance over the point variance: cb 0.6 and cb1 1.0
                // give wt 0.6, so est = 0.4·skmean + 0.6·VRA[1].
                const double wt = cb / cb1;
                o.est = (1.0 - wt) * skmean + wt * VRA[1];
                o.estv = e.CBB - wt * cb;
            } else {
                o.est = VRA[1];
                o.estv = e.CBB - 2.0 * cb + cb1;
            }
            o.estimated = true;
        } else {
            // neq counts one equation per datum plus the mdt non-data equations.
            const int32_t neq = mdt + NA;
            const int64_t n2 = static_cast<int64_t>(neq) * neq;
            for (int64_t i = 1; i <= n2; ++i) A[i] = 0.0;
            // A is column-major and 1-based, so (r, c) lies at (c−1)·neq + r; with neq 5, el(2,3)
            // is A[12].
            auto el = [&](int32_t r, int32_t c) -> double& { return A[static_cast<int64_t>(c - 1) * neq + r]; };
            // A is zeroed first because only the data block, the drift rows and the drift columns
            // are written.
            e.covModel.matrix(XA, YA, ZA, NA, A, neq, sc.cov);
            for (int32_t i = 1; i <= NA; ++i) R[i] = blockCova(sc, XA[i], YA[i], ZA[i]);
            // The unbiasedness row and column hold UNBIAS rather than 1, and so does the right
            // side.
            if (mdt > 0) {
                for (int32_t i = 1; i <= NA; ++i) {
                    el(i, NA + 1) = e.UNBIAS;
                    el(NA + 1, i) = e.UNBIAS;
                }
                R[NA + 1] = e.UNBIAS;
            }
            int32_t m = NA + 1;
            // Only the drift terms whose IDRIF flag is 1 add a row. Data entries are rescaled by
            // resc, and the right side is the block mean BV, which is rescaled the same way.
            for (int k = 1; k <= MAXDT; ++k) {
                if (e.IDRIF[k] != 1) continue;
                ++m;
                for (int32_t i = 1; i <= NA; ++i) {
                    const double d = driftTerm(k, XA[i], YA[i], ZA[i]) * resc;
                    el(i, m) = d;
                    el(m, i) = d;
                }
                R[m] = e.BV[k];
            }
            // Type 3 adds one more row: the data's external values, with the node's value on the
            // right, both scaled by RESCE.
            if (KTYPE == 3) {
                ++m;
                for (int32_t i = 1; i <= NA; ++i) {
                    el(i, m) = VEA[i] * RESCE;
                    el(m, i) = VEA[i] * RESCE;
                }
                R[m] = in.extest * RESCE;
            }
            // RR keeps a copy of the right side, which the variance uses after the solve.
            for (int32_t i = 1; i <= neq; ++i) RR[i] = R[i];
            // With ITREND set, the data part of both right sides is zeroed, so only the
            // unbiasedness and drift rows drive the weights.
            if (e.ITREND > 0)
                for (int32_t i = 1; i <= NA; ++i) {
                    R[i] = 0.0;
                    RR[i] = 0.0;
                }
            if (e.IDBG == 3) {
                dbgln("Estimating node index : " + i2s(ix) + " " + i2s(iy) + " " + i2s(iz));
                for (int32_t i = 1; i <= neq; ++i) {
                    line = "    r(" + rtl::fmtInt(i, 2) + ") =" + rtl::fmtFixed64(R[i], 7, 4) + "  a= ";
                    for (int32_t j = 1; j <= neq; ++j) {
                        line += rtl::fmtFixed64(el(i, j), 7, 4);
                        line += ' ';
                    }
                    dbgln(line);
                }
            }
            int32_t ising = 0;
            KTSOL(neq, 1, 1, A, R, S, ising, static_cast<int32_t>(e.MAXEQ));
            // A nonzero ising marks the system singular, and the node stays unestimated.
            if (ising != 0) {
                o.why = Unestimated::Singular;
                if (e.IDBG == 3) dbgln(" Singular Matrix " + i2s(ix) + " " + i2s(iy) + " " + i2s(iz));
            } else {
                // The variance is CBB minus each weight times its right-side entry, summed over
                // all equations, the multipliers included.
                double estv = e.CBB;
                if (KTYPE == 2) skmean = in.extest;
                double est = 0.0;
                for (int32_t j = 1; j <= neq; ++j) {
                    estv = estv - S[j] * RR[j];
                    if (j <= NA) {
                        // Type 0 weights residuals from the mean, type 2 residuals from the
                        // external values, and other types the raw values.
                        if (KTYPE == 0)
                            est = est + S[j] * (VRA[j] - skmean);
                        else if (KTYPE == 2)
                            est = est + S[j] * (VRA[j] - VEA[j]);
                        else
                            est = est + S[j] * VRA[j];
                    }
                }
                // For simple kriging the mean is added back; for type 2 that mean is the node's
                // external value.
                if (simple) est = est + skmean;
                o.est = est;
                o.estv = estv;
                o.estimated = true;
                solved = true;
                if (e.IDBG >= 2) {
                    dbgln("       ");
                    dbgln("BLOCK: " + i2s(ix) + " " + i2s(iy) + " " + i2s(iz) + " at " + rtl::fmtF64(xloc) + " " +
                          rtl::fmtF64(yloc) + " " + rtl::fmtF64(zloc));
                    dbgln("       ");
                    // The multiplier is scaled back by UNBIAS because its row was built with
                    // UNBIAS.
                    if (!simple) dbgln("  Lagrange : " + rtl::fmtF64(S[NA + 1] * e.UNBIAS));
                    dbgln("  BLOCK EST: x,y,z,vr,wt ");
                    for (int32_t i = 1; i <= NA; ++i) {
                        // Data positions are printed back in original coordinates by undoing the
                        // corner shift.
                        line = rtl::fmtFixed64(XA[i] + xloc - 0.5 * e.XSIZ, 12, 3);
                        line += rtl::fmtFixed64(YA[i] + yloc - 0.5 * e.YSIZ, 12, 3);
                        line += rtl::fmtFixed64(ZA[i] + zloc - 0.5 * e.ZSIZ, 12, 3);
                        line += rtl::fmtFixed64(VRA[i], 12, 3);
                        line += rtl::fmtFixed64(S[i], 12, 3);
                        dbgln(line);
                    }
                    dbgln("  estimate, variance  " + rtl::fmtF64(est) + " " + rtl::fmtF64(estv));
                }
            }
        }
        if (e.IKTYPE == 1 && solved && NA > 1) {
            // Indicator kriging: the weights of this location's own system as a distribution.
            double wtmin = 1.0;
            // wtmin starts at 1, so weights are shifted by the smaller of 1 and the lowest weight.
            for (int32_t i = 1; i <= NA; ++i) wtmin = std::min(wtmin, S[i]);
            double sumwt = 0.0;
            for (int32_t i = 1; i <= NA; ++i) {
                S[i] = S[i] - wtmin;
                sumwt = sumwt + S[i];
            }
            // Weights 0.5, 0.7 and −0.2 shift to 0.7, 0.9 and 0, then scale to 0.4375, 0.5625 and
            // 0. Each cutoff's value is the summed weight of data at or below it.
            for (int32_t i = 1; i <= NA; ++i) S[i] = S[i] / std::max(sumwt, 0.00001);
            // No distribution is written when the shifted weights sum to almost nothing, for
            // example when all weights were equal.
            if (sumwt > 0.00001) {
                line.clear();
                for (int32_t c = 1; c <= e.NCUT; ++c) {
                    double cdf = 0.0;
                    for (int32_t i = 1; i <= NA; ++i)
                        if (VRA[i] <= e.CUT[c]) cdf = cdf + S[i];
                    line += rtl::fmtFixed64(cdf, 8, 4);
                    line += ' ';
                }
                // The true value follows the cutoff values.
                line += rtl::fmtFixed64(in.truev, 8, 4);
                o.cdf = line;
                o.hasCdf = true;
            }
        }
    }
};

// Nodes handed to a worker at a time.
constexpr size_t kChunkNodes = 32;

// A run of consecutive nodes: their input, their estimates, and a read error that ended it.
struct Chunk {
    std::vector<NodeIn> in;
    std::vector<NodeOut> out;
    // errorIndex is the failed row's index; that row has no entry in in or out.
    std::exception_ptr readError;
    int64_t errorIndex = 0;
};

}  // namespace

void Engine::BK3D() {
    // Rotation matrices of the structures and of the search ellipsoid.
    ADDLOG("Setting up rotation matrices for variogram and search");
    // Squared radius, so the searches can skip square roots.
    const double RADSQD = RADIUS * RADIUS;
    double COVMAX = C0;
    for (int32_t is = 1; is <= NST; ++is) {
        SETROT(ANG1[is], ANG2[is], ANG3[is], ANIS1[is], ANIS2[is], is, MAXROT, rotmat);
        // A structure of type 4 adds 999 instead of its own CC to COVMAX.
        COVMAX = COVMAX + (IT[is] == 4 ? 999.0 : CC[is]);
    }
    covModel.setup(NST, C0, IT, CC, AA, rotmat, std::min(XSIZ, YSIZ));
    // The search rotation is stored in the slot after the MAXNST structure slots.
    const int32_t ISROT = MAXNST + 1;
    SETROT(SANG1, SANG2, SANG3, SANIS1, SANIS2, ISROT, MAXROT, rotmat);

    // Drift terms are rescaled to the order of the covariances.
    double RESC = RADSQD < 1.0 ? 2.0 * RADIUS / std::max(COVMAX, 0.0001) : 4.0 * RADSQD / std::max(COVMAX, 0.0001);
    // RESC is 2·RADIUS/COVMAX for a radius below 1, else 4·RADSQD/COVMAX. For example, radius 10
    // and COVMAX 2 give 200. A radius of 0 gives 0 and stops the run.
    if (RESC <= 0.0)
        fatal({"ERROR BK3D: The rescaling value is wrong " + rtl::fmtF64(RESC, 9),
               "            Maximum covariance: " + rtl::fmtF64(COVMAX, 9),
               "            search radius:      " + rtl::fmtF64(RADIUS, 9)});
    // After inversion, drift values times RESC are of covariance size, so 200 becomes 0.005.
    RESC = 1.0 / RESC;

    ADDLOG("Setting up super block search strategy");
    SuperBlocks sb;
    // The super-block tables built here are only read by the estimates, which share them across
    // threads.
    SETSUPR(NX, XMN, XSIZ, NY, YMN, YSIZ, NZ, ZMN, ZSIZ, ND, X.data(), Y.data(), Z.data(), VR.data(), TMP.data(), 2,
            VE.data(), DH.data(), nullptr, MAXSBX, MAXSBY, MAXSBZ, NISB.data(), sb);
    int32_t NSBTOSR = 0;
    PICKSUP(sb, ISROT, MAXROT, rotmat, RADSQD, NSBTOSR, IXSBTOSR.data(), IYSBTOSR.data(), IZSBTOSR.data());
    // The fast search is used only for grid runs with no octant search and NDMAX of at least 1,
    // unless exact search is forced; otherwise every node uses SRCHSUPR.
    const bool fastSearch = KOPTION == 0 && NOCT <= 0 && NDMAX >= 1 && !exactSearchForced();
    NearestSearch nearest;
    if (fastSearch)
        nearest.setup(sb, rotmat, ISROT, NSBTOSR, IXSBTOSR.data(), IYSBTOSR.data(), IZSBTOSR.data(), NDMAX);

    const bool simple = KTYPE == 0 || KTYPE == 2;
    // MDT counts the non-data equations: 1 for unbiasedness, 1 per active drift term and 1 for
    // type 3's external drift. Ordinary kriging with drift terms 1 and 2 has MDT 3.
    int32_t MDT = 1;
    for (int k = 1; k <= MAXDT; ++k) {
        // Clearing IDRIF for simple kriging also keeps solve from adding drift rows.
        if (simple) IDRIF[k] = 0;  // else 0 or 1, as the reading checked
        MDT = MDT + IDRIF[k];
    }
    if (KTYPE == 3) MDT = MDT + 1;
    // Simple kriging has no non-data equations at all.
    if (simple) MDT = 0;

    // Block discretisation, z fastest, from the block's lower corner (the counts are 1 or more,
    // MAXDIS points at most: the reading refuses others).
    NDB = static_cast<int32_t>(MAXDIS);
    // Each point sits at the centre of its sub-cell: XSIZ 10 and NXDIS 2 give x offsets 2.5 and
    // 7.5.
    const double XDIS = XSIZ / static_cast<double>(NXDIS);
    const double YDIS = YSIZ / static_cast<double>(NYDIS);
    const double ZDIS = ZSIZ / static_cast<double>(NZDIS);
    {
        int32_t i = 0;
        for (int32_t ix = 1; ix <= NXDIS; ++ix)
            for (int32_t iy = 1; iy <= NYDIS; ++iy)
                for (int32_t iz = 1; iz <= NZDIS; ++iz) {
                    ++i;
                    XDB[i] = (static_cast<double>(ix) - 0.5) * XDIS;
                    YDB[i] = (static_cast<double>(iy) - 0.5) * YDIS;
                    ZDB[i] = (static_cast<double>(iz) - 0.5) * ZDIS;
                }
    }

    // Average covariance within the block; the nugget counts only for a single point.
    UNBIAS = cova(XDB[1], YDB[1], ZDB[1], XDB[1], YDB[1], ZDB[1]);
    // UNBIAS is the covariance at zero distance, nugget included; it also fills the unbiasedness
    // rows.
    if (NDB <= 1) {
        CBB = UNBIAS;
    } else {
        CBB = 0.0;
        for (int32_t i = 1; i <= NDB; ++i)
            for (int32_t j = 1; j <= NDB; ++j) {
                double c = cova(XDB[i], YDB[i], ZDB[i], XDB[j], YDB[j], ZDB[j]);
                if (i == j) c = c - C0;
                CBB = CBB + c;
            }
        // CBB is the mean over all NDB² pairs, so 8 points average 64 covariances.
        CBB = CBB / (static_cast<double>(NDB) * static_cast<double>(NDB));
    }
    if (IDBG >= 2) {
        LDBG.writeln("");
        LDBG.writeln("Block Covariance: " + rtl::fmtF64(CBB, 9));
        LDBG.writeln("");
    }

    // Block means of the drift terms.
    for (int k = 1; k <= MAXDT; ++k) {
        double s = 0.0;
        for (int32_t i = 1; i <= NDB; ++i) s = s + driftTerm(k, XDB[i], YDB[i], ZDB[i]);
        // BV holds block means rescaled like the data's drift entries; solve uses them as the
        // right side of the drift rows.
        BV[k] = (s / static_cast<double>(NDB)) * RESC;
    }

    const bool grid = KOPTION == 0;
    // Cross-validation has no known row count, so NLOOP caps it at 10,000,000, and the progress
    // percentage is also taken over that number.
    const int64_t NLOOP = grid ? static_cast<int64_t>(NX) * NY * NZ : 10000000;
    const int64_t nxy = static_cast<int64_t>(NX) * NY;
    int64_t NK = 0, nerr = 0, done = 0;
    // One counter per Unestimated reason, indexed by its value.
    int64_t missed[static_cast<int>(Unestimated::Count)] = {};
    double xk = 0.0, vk = 0.0, xkmae = 0.0, xkme = 0.0, xkmse = 0.0;
    // LASTPOS is the last progress value shown. FIRCON lets the drift notice be written once.
    int LASTPOS = 0;
    bool FIRCON = true;
    ADDLOG("");
    ADDLOG("Working on the kriging ");
    const double STARTTIME = rtl::nowHours();

    // A jackknife row keeps only the columns used (each at most NVARIJ); the others are read and
    // dropped, so no buffer is sized by a count read from a file.
    const int32_t jlast = std::max({IDHLJ, IXLJ, IYLJ, IZLJ, IVRLJ, IEXTVJ, 0});
    // The 0 in the list keeps jlast from going below 0 when no column is used.
    std::vector<double> jrow(static_cast<size_t>(jlast) + 1);

    // Rows are read and results written here, in node order; the estimates of a batch of nodes are
    // made on all threads in between, each node with its thread's scratch space only. The files,
    // the hand-over and the totals are therefore the same for any number of threads.
    auto progressAt = [&](int64_t index) {
        // The percentage is rounded half to even. The display updates only when the shown value
        // advances.
        const int pct = static_cast<int>(rtl::roundHalfEven(static_cast<double>(index) * 100.0 / static_cast<double>(NLOOP)));
        host.progress(pct);
        const int shown = host.progressShown();
        if (shown > LASTPOS) {
            LASTPOS = shown;
            host.repaint();
            const double h = rtl::nowHours() - STARTTIME;
            // The remaining time extrapolates elapsed hours over NLOOP: 0.5 h after 100 of 1000
            // nodes gives 5 − 0.5 = 4.5 h.
            const double left = static_cast<double>(NLOOP) * h / static_cast<double>(index) - (rtl::nowHours() - STARTTIME);
            host.status("Block-Kriging residuals (" + rtl::trim(rtl::fmtFixed64(left, 6, 2)) + " hours remaining)");
        }
    };
    auto readInput = [&](int64_t index, NodeIn& in) {
        in.index = index;
        in.truev = UNEST64;
        in.ddh = 0.0;
        in.extest = 0.0;
        if (grid) {
            // Indices run x fastest, then y, then z. With NX 10 and NY 5, index 57 gives iz 2, iy
            // 1 and ix 7.
            in.iz = (index - 1) / nxy + 1;
            in.iy = (index - (in.iz - 1) * nxy - 1) / NX + 1;
            in.ix = index - (in.iz - 1) * nxy - (in.iy - 1) * NX;
            in.xloc = XMN + static_cast<double>(in.ix - 1) * XSIZ;
            in.yloc = YMN + static_cast<double>(in.iy - 1) * YSIZ;
            in.zloc = ZMN + static_cast<double>(in.iz - 1) * ZSIZ;
            if (KTYPE == 2 || KTYPE == 3) {
                // The external value is the IEXTVE-th number of the line, and the rest of the line
                // is skipped. Rows are read only here, in node order, so each LEXT row matches its
                // node.
                for (int32_t c = 1; c <= IEXTVE; ++c) in.extest = LEXT.readReal();
                LEXT.skipLine();
            }
        } else {
            for (int32_t c = 1; c <= NVARIJ; ++c) {
                const double v = LJACK.readReal();
                // Every value up to NVARIJ is read, so the reader stays aligned with the row.
                if (c <= jlast) jrow[static_cast<size_t>(c)] = v;
            }
            LJACK.skipLine();
            in.ix = index;  // the layout of the debug lines names a node; the row number stands in
            in.iy = in.iz = 0;
            in.xloc = XMN;
            in.yloc = YMN;
            in.zloc = ZMN;
            if (IDHLJ > 0) in.ddh = jrow[static_cast<size_t>(IDHLJ)];
            if (IXLJ > 0) in.xloc = jrow[static_cast<size_t>(IXLJ)];
            if (IYLJ > 0) in.yloc = jrow[static_cast<size_t>(IYLJ)];
            if (IZLJ > 0) in.zloc = jrow[static_cast<size_t>(IZLJ)];
            if (IVRLJ > 0) in.truev = jrow[static_cast<size_t>(IVRLJ)];
            if (IEXTVJ > 0) in.extest = jrow[static_cast<size_t>(IEXTVJ)];
            // A true value outside [TMIN, TMAX) counts as absent, so the row adds no error.
            if (in.truev < TMIN || in.truev >= TMAX) in.truev = UNEST64;
        }
    };
    auto writeNode = [&](const NodeOut& o, const NodeIn& in) {
        if (o.fewForDrift && FIRCON) {
            LDBG.writeln(" Encountered a location where there were too few data ");
            LDBG.writeln(" to estimate all of the drift terms but there would be");
            LDBG.writeln(" enough data for OK or SK.   BK3D currently leaves ");
            LDBG.writeln(" these locations unestimated.");
            LDBG.writeln(" This message is only written once - the first time.");
            FIRCON = false;
        }
        // Debug text made on a worker is written here, so the debug file keeps node order.
        if (!o.dbg.empty()) LDBG.write(o.dbg);
        ++done;
        if (!o.estimated) ++missed[static_cast<int>(o.why)];
        if (o.estimated) {
            ++NK;
            xk = xk + o.est;
            vk = vk + o.est * o.est;
        }
        // Indicator runs write only the distributions that were formed. Other runs write every
        // node's line, and grid runs also hand every node to the host with UNEST as the missing
        // value.
        if (IKTYPE == 0) {
            LOUT.write(o.line);
            if (grid) {
                host.node(static_cast<int32_t>(in.ix), static_cast<int32_t>(in.iy), static_cast<float>(o.est),
                          static_cast<float>(o.estv), UNEST);
                ++nodesHandedOver;
            } else if (o.hasErr) {
                // Error totals come only from rows that have both an estimate and a true value.
                xkmae = xkmae + std::fabs(o.err);
                xkme = xkme + o.err;
                xkmse = xkmse + o.err * o.err;
                ++nerr;
            }
        } else if (o.hasCdf) {
            LOUT.writeln(o.cdf);
        }
    };

    Kriger kriger{*this, sb, nearest, fastSearch, NSBTOSR, RADSQD, RESC, COVMAX, MDT, simple, grid, IKTYPE == 0};
    int64_t index = 0;
    bool more = true;
    // Reads the input of up to a chunk of nodes, in node order; false when there is none left. A
    // read error ends the run after the nodes read before it are written.
    auto fill = [&](Chunk& ch) {
        ch.in.clear();
        ch.readError = nullptr;
        // A chunk ends when it holds kChunkNodes nodes, when NLOOP is reached, or when the
        // cross-validation file ends.
        while (more && ch.in.size() < kChunkNodes) {
            if (index >= NLOOP || (!grid && LJACK.seekEof())) {
                more = false;
                break;
            }
            ++index;
            NodeIn in;
            try {
                readInput(index, in);
            } catch (...) {
                ch.readError = std::current_exception();
                ch.errorIndex = index;
                more = false;
                break;
            }
            ch.in.push_back(in);
        }
        // A chunk that holds only a read error still counts, so the error reaches the writer.
        return !ch.in.empty() || ch.readError;
    };

    // Chunks are estimated on all threads, the calling thread among them, each with its own
    // scratch space; this thread reads and writes them in node order.
    const size_t threads = rtl::threadCount(host.threads());
    // One scratch space per thread, so no two estimates share buffers.
    std::vector<Scratch> scratch(threads);
    // The last slot is prepared here; the second callback prepares each other slot by its own
    // index.
    kriger.prepare(scratch[threads - 1]);
    rtl::OrderedRing<Chunk> estimates(
        threads - 1, 4 * threads,
        [&](Chunk& ch, size_t t) {
            for (size_t k = 0; k < ch.in.size(); ++k) kriger.estimate(ch.in[k], scratch[t], ch.out[k]);
        },
        [&](size_t t) {
            kriger.prepare(scratch[t]);
            return true;
        });
    // Each slot's output is sized to a full chunk once, so estimate can write out[k] for any k
    // below the chunk's input count.
    for (size_t c = 0; c < estimates.size(); ++c) {
        estimates.slot(c).in.reserve(kChunkNodes);
        estimates.slot(c).out.resize(kChunkNodes);
    }
    rtl::runInOrder(estimates, fill, [&](const Chunk& ch) {
        for (size_t k = 0; k < ch.in.size(); ++k) {
            progressAt(ch.in[k].index);
            writeNode(ch.out[k], ch.in[k]);
            // A stop request is checked after each written node. A cross-validation run repeats
            // its row count because it has no known total.
            if (host.stopRequested())
                fatal({"Kriging stopped on request after " + i2s(ch.in[k].index) + " of " +
                       (grid ? i2s(NLOOP) + " nodes." : i2s(ch.in[k].index) + " rows.")});
        }
        // The error is rethrown only after the rows before the failed row are written.
        if (ch.readError) {
            progressAt(ch.errorIndex);
            std::rethrow_exception(ch.readError);
        }
    });

    // Only the file this kind of run opened is closed.
    if (!grid) LJACK.close();
    if (grid && (KTYPE == 2 || KTYPE == 3)) LEXT.close();

    // The error means are stored only when at least one row had an error.
    if (!grid && nerr > 0) {
        errorRows = nerr;
        meanAbsoluteError = xkmae / static_cast<double>(nerr);
        meanSignedError = xkme / static_cast<double>(nerr);
        meanSquaredError = xkmse / static_cast<double>(nerr);
    }
    if (NK > 0 && IDBG >= 1) {
        const double avg = xk / static_cast<double>(NK);
        // The variance is the mean of squares minus the squared mean.
        const double var = vk / static_cast<double>(NK) - avg * avg;
        const std::string l1 = "Estimated   " + rtl::fmtInt(NK, 8) + " blocks ";
        const std::string l2 = "  average   " + f14(avg);
        const std::string l3 = "  variance  " + f14(var);
        LDBG.writeln("");
        LDBG.writeln(l1);
        LDBG.writeln(l2);
        LDBG.writeln(l3);
        ADDLOG(l1);
        ADDLOG(l2);
        ADDLOG(l3);
        if (!grid) {
            // Means over the rows that have both an estimate and a true value.
            const double n = static_cast<double>(std::max<int64_t>(nerr, 1));
            ADDLOG("  mean error" + f14(xkmae / n));
            ADDLOG("  mean sqd e" + f14(xkmse / n));
        }
    }

    // How many were estimated, always; a run that estimated nothing has no result.
    const std::string unit = grid ? " blocks" : " rows";
    // A run that handled no node or row stops here, before any count is stored.
    if (done == 0) fatal({"ERROR BK3D: " + pathOf(jackfl) + " holds no rows to estimate"});
    std::string why;
    auto reason = [&](Unestimated u, const std::string& text) {
        const int64_t n = missed[static_cast<int>(u)];
        if (n == 0) return;
        if (!why.empty()) why += ", ";
        why += i2s(n) + " " + text;
    };
    reason(Unestimated::FewData, NDMIN > 1 ? "with fewer than " + i2s(NDMIN) + " data (ndmin) within the search"
                                           : "with no data within the search");
    reason(Unestimated::FewForDrift, "with too few data for the drift terms");
    reason(Unestimated::Singular, "with a singular kriging system");
    reason(Unestimated::DriftOutside, "with the external drift value outside the trimming limits");
    // The counts are stored before the check below, so they are set even when a run that estimated
    // nothing stops there.
    count.estimated = NK;
    count.worked = done;
    count.fewData = missed[static_cast<int>(Unestimated::FewData)];
    count.fewForDrift = missed[static_cast<int>(Unestimated::FewForDrift)];
    count.singular = missed[static_cast<int>(Unestimated::Singular)];
    count.driftOutside = missed[static_cast<int>(Unestimated::DriftOutside)];
    count.notEstimated = why;
    if (NK == 0) fatal({"ERROR BK3D: none of the " + i2s(done) + unit + " was estimated: " + why});
    ADDLOG("Estimated " + i2s(NK) + " of " + i2s(done) + unit);
    // The reasons are logged only when some nodes or rows were missed.
    if (NK < done) ADDLOG("  not estimated: " + why);
}

}  // namespace untbk3d
