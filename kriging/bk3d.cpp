// The block-kriging loop: set-up, one estimate per grid node or per row of the cross-validation
// or jackknife file, output rows, node hand-over and end statistics.
#include <algorithm>
#include <cmath>

#include "kriging/engine.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untbk3d {

namespace {

std::string i2s(int64_t v) { return std::to_string(v); }
std::string f14(double v) { return rtl::fmtFixed64(v, 14, 8); }

constexpr double UNEST64 = static_cast<double>(UNEST);

// Drift function k (1..9) at a location relative to the block's lower corner.
double driftTerm(int k, double x, double y, double z) {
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

double Engine::cova(double x1, double y1, double z1, double x2, double y2, double z2) const {
    return covModel.point(x1, y1, z1, x2, y2, z2);
}

double Engine::blockCova(double xa, double ya, double za) {
    return covModel.block(xa, ya, za, XDB.data(), YDB.data(), ZDB.data(), NDB, covScratch);
}

void Engine::BK3D() {
    // Rotation matrices of the structures and of the search ellipsoid.
    ADDLOG("Setting up rotation matrices for variogram and search");
    const double RADSQD = RADIUS * RADIUS;
    double COVMAX = C0;
    for (int32_t is = 1; is <= NST; ++is) {
        SETROT(ANG1[is], ANG2[is], ANG3[is], ANIS1[is], ANIS2[is], is, MAXROT, rotmat);
        COVMAX = COVMAX + (IT[is] == 4 ? 999.0 : CC[is]);
    }
    covModel.setup(NST, C0, IT, CC, AA, rotmat, std::min(XSIZ, YSIZ));
    const int32_t ISROT = MAXNST + 1;
    SETROT(SANG1, SANG2, SANG3, SANIS1, SANIS2, ISROT, MAXROT, rotmat);

    // Drift terms are rescaled to the order of the covariances.
    double RESC = RADSQD < 1.0 ? 2.0 * RADIUS / std::max(COVMAX, 0.0001) : 4.0 * RADSQD / std::max(COVMAX, 0.0001);
    if (RESC <= 0.0)
        fatal({"ERROR BK3D: The rescaling value is wrong " + rtl::fmtF64(RESC, 9),
               "            Maximum covariance: " + rtl::fmtF64(COVMAX, 9),
               "            search radius:      " + rtl::fmtF64(RADIUS, 9)});
    RESC = 1.0 / RESC;

    ADDLOG("Setting up super block search strategy");
    SuperBlocks sb;
    SETSUPR(NX, XMN, XSIZ, NY, YMN, YSIZ, NZ, ZMN, ZSIZ, ND, X.data(), Y.data(), Z.data(), VR.data(), TMP.data(), 2,
            VE.data(), DH.data(), nullptr, MAXSBX, MAXSBY, MAXSBZ, NISB.data(), sb);
    int32_t NSBTOSR = 0;
    PICKSUP(sb, ISROT, MAXROT, rotmat, RADSQD, NSBTOSR, IXSBTOSR.data(), IYSBTOSR.data(), IZSBTOSR.data());
    const bool fastSearch = KOPTION == 0 && NOCT <= 0 && NDMAX >= 1 && !exactSearchForced();
    NearestSearch nearest;
    if (fastSearch)
        nearest.setup(sb, rotmat, ISROT, NSBTOSR, IXSBTOSR.data(), IYSBTOSR.data(), IZSBTOSR.data(), NDMAX);

    const bool simple = KTYPE == 0 || KTYPE == 2;
    int32_t MDT = 1;
    for (int k = 1; k <= MAXDT; ++k) {
        if (simple) IDRIF[k] = 0;
        if (IDRIF[k] < 0 || IDRIF[k] > 1) fatal({"ERROR BK3D: invalid drift term" + i2s(IDRIF[k])});
        MDT = MDT + IDRIF[k];
    }
    if (KTYPE == 3) MDT = MDT + 1;
    if (simple) MDT = 0;

    // Block discretisation, z fastest, from the block's lower corner.
    NXDIS = std::max(NXDIS, 1);
    NYDIS = std::max(NYDIS, 1);
    NZDIS = std::max(NZDIS, 1);
    const int64_t ndb = static_cast<int64_t>(NXDIS) * NYDIS * NZDIS;  // a count read as 0 leaves MAXDIS 0
    if (ndb > MAXDIS)
        fatal({"ERROR BK3D: Too many discretization points" + i2s(ndb),
               "            Increase MAXDIS or lower n[xyz]dis"});
    NDB = static_cast<int32_t>(ndb);
    const double XDIS = XSIZ / std::max(static_cast<double>(NXDIS), 1.0);
    const double YDIS = YSIZ / std::max(static_cast<double>(NYDIS), 1.0);
    const double ZDIS = ZSIZ / std::max(static_cast<double>(NZDIS), 1.0);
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
        BV[k] = (s / static_cast<double>(NDB)) * RESC;
    }

    const bool grid = KOPTION == 0;
    const int64_t NLOOP = grid ? static_cast<int64_t>(NX) * NY * NZ : 10000000;
    const int64_t nxy = static_cast<int64_t>(NX) * NY;
    int64_t NK = 0, nerr = 0;
    double xk = 0.0, vk = 0.0, xkmae = 0.0, xkmse = 0.0;
    int LASTPOS = 0;
    bool FIRCON = true;
    ADDLOG("");
    ADDLOG("Working on the kriging ");
    const double STARTTIME = rtl::nowHours();

    std::vector<double> jrow(static_cast<size_t>(std::max(NVARIJ, 0)) + 1);
    std::vector<double> erow(static_cast<size_t>(std::max(IEXTVE, 0)) + 1);
    std::string line;

    for (int64_t index = 1; index <= NLOOP; ++index) {
        if (!grid && LJACK.seekEof()) break;  // the last row was the previous one
        const int pct = static_cast<int>(rtl::roundHalfEven(static_cast<double>(index) * 100.0 / static_cast<double>(NLOOP)));
        host.progress(pct);
        const int shown = host.progressShown();
        if (shown > LASTPOS) {
            LASTPOS = shown;
            host.repaint();
            const double h = rtl::nowHours() - STARTTIME;
            const double left = static_cast<double>(NLOOP) * h / static_cast<double>(index) - (rtl::nowHours() - STARTTIME);
            host.status("Block-Kriging residuals (" + rtl::trim(rtl::fmtFixed64(left, 6, 2)) + " hours remaining)");
        }

        int64_t ix = 0, iy = 0, iz = 0;
        double xloc, yloc, zloc, truev = UNEST64, ddh = 0.0, extest = 0.0;
        if (grid) {
            iz = (index - 1) / nxy + 1;
            iy = (index - (iz - 1) * nxy - 1) / NX + 1;
            ix = index - (iz - 1) * nxy - (iy - 1) * NX;
            xloc = XMN + static_cast<double>(ix - 1) * XSIZ;
            yloc = YMN + static_cast<double>(iy - 1) * YSIZ;
            zloc = ZMN + static_cast<double>(iz - 1) * ZSIZ;
        } else {
            for (int32_t c = 1; c <= NVARIJ; ++c) jrow[static_cast<size_t>(c)] = LJACK.readReal();
            LJACK.skipLine();
            xloc = XMN;
            yloc = YMN;
            zloc = ZMN;
            if (IDHLJ > 0) ddh = jrow[static_cast<size_t>(IDHLJ)];
            if (IXLJ > 0) xloc = jrow[static_cast<size_t>(IXLJ)];
            if (IYLJ > 0) yloc = jrow[static_cast<size_t>(IYLJ)];
            if (IZLJ > 0) zloc = jrow[static_cast<size_t>(IZLJ)];
            if (IVRLJ > 0) truev = jrow[static_cast<size_t>(IVRLJ)];
            if (IEXTVJ > 0) extest = jrow[static_cast<size_t>(IEXTVJ)];
            if (truev < TMIN || truev >= TMAX) truev = UNEST64;
            // The layout of the debug lines names a node; here the row number stands in for it.
            ix = index;
        }

        double est = UNEST64, estv = UNEST64;
        bool estimated = false, solved = false;
        int32_t NA = 0;
        bool skip = false;
        double RESCE = 0.0;
        if (KTYPE == 2 || KTYPE == 3) {
            if (grid) {
                for (int32_t c = 1; c <= IEXTVE; ++c) erow[static_cast<size_t>(c)] = LEXT.readReal();
                LEXT.skipLine();
                extest = erow[static_cast<size_t>(IEXTVE)];
            }
            if (extest < TMIN || extest >= TMAX)
                skip = true;
            else
                RESCE = COVMAX / std::max(extest, 0.0001);
        }

        if (!skip) {
            int32_t nclose = 0, infoct = 0;
            if (!fastSearch ||
                !nearest.find(xloc, yloc, zloc, RADSQD, X.data(), Y.data(), Z.data(), NISB.data(), nclose,
                              CLOSEBY.data()))
                SRCHSUPR(xloc, yloc, zloc, RADSQD, ISROT, MAXROT, rotmat, NSBTOSR, IXSBTOSR.data(), IYSBTOSR.data(),
                         IZSBTOSR.data(), NOCT, X.data(), Y.data(), Z.data(), TMP.data(), NISB.data(), sb, nclose,
                         CLOSEBY.data(), infoct);
            for (int32_t i = 1; i <= nclose; ++i) {
                const int32_t ind = static_cast<int32_t>(CLOSEBY[i] + 0.5);
                if (!grid) {
                    if (std::fabs(X[ind] - xloc) + std::fabs(Y[ind] - yloc) + std::fabs(Z[ind] - zloc) < EPSLON)
                        continue;
                    if (std::fabs(DH[ind] - ddh) < EPSLON) continue;
                }
                if (NA >= NDMAX) continue;
                ++NA;
                XA[NA] = X[ind] - xloc + 0.5 * XSIZ;
                YA[NA] = Y[ind] - yloc + 0.5 * YSIZ;
                ZA[NA] = Z[ind] - zloc + 0.5 * ZSIZ;
                VRA[NA] = VR[ind];
                VEA[NA] = VE[ind];
            }

            if (NA < NDMIN || NA == 0) {
                // too few data; a node without any data is never estimated
            } else if (NA <= MDT) {
                if (FIRCON) {
                    LDBG.writeln(" Encountered a location where there were too few data ");
                    LDBG.writeln(" to estimate all of the drift terms but there would be");
                    LDBG.writeln(" enough data for OK or SK.   BK3D currently leaves ");
                    LDBG.writeln(" these locations unestimated.");
                    LDBG.writeln(" This message is only written once - the first time.");
                    FIRCON = false;
                }
            } else if (NA == 1) {
                const double cb1 = cova(XA[1], YA[1], ZA[1], XA[1], YA[1], ZA[1]);
                const double cb = blockCova(XA[1], YA[1], ZA[1]);
                if (KTYPE == 2) SKMEAN = extest;
                if (simple) {
                    const double wt = cb / cb1;
                    est = (1.0 - wt) * SKMEAN + wt * VRA[1];
                    estv = CBB - wt * cb;
                } else {
                    est = VRA[1];
                    estv = CBB - 2.0 * cb + cb1;
                }
                estimated = true;
            } else {
                const int32_t neq = MDT + NA;
                const int64_t n2 = static_cast<int64_t>(neq) * neq;
                for (int64_t i = 1; i <= n2; ++i) A[i] = 0.0;
                auto el = [&](int32_t r, int32_t c) -> double& { return A[static_cast<int64_t>(c - 1) * neq + r]; };
                covModel.matrix(XA.data(), YA.data(), ZA.data(), NA, A.data(), neq, covScratch);
                for (int32_t i = 1; i <= NA; ++i) R[i] = blockCova(XA[i], YA[i], ZA[i]);
                if (MDT > 0) {
                    for (int32_t i = 1; i <= NA; ++i) {
                        el(i, NA + 1) = UNBIAS;
                        el(NA + 1, i) = UNBIAS;
                    }
                    R[NA + 1] = UNBIAS;
                }
                int32_t m = NA + 1;
                for (int k = 1; k <= MAXDT; ++k) {
                    if (IDRIF[k] != 1) continue;
                    ++m;
                    for (int32_t i = 1; i <= NA; ++i) {
                        const double d = driftTerm(k, XA[i], YA[i], ZA[i]) * RESC;
                        el(i, m) = d;
                        el(m, i) = d;
                    }
                    R[m] = BV[k];
                }
                if (KTYPE == 3) {
                    ++m;
                    for (int32_t i = 1; i <= NA; ++i) {
                        el(i, m) = VEA[i] * RESCE;
                        el(m, i) = VEA[i] * RESCE;
                    }
                    R[m] = extest * RESCE;
                }
                for (int32_t i = 1; i <= neq; ++i) RR[i] = R[i];
                if (ITREND > 0)
                    for (int32_t i = 1; i <= NA; ++i) {
                        R[i] = 0.0;
                        RR[i] = 0.0;
                    }
                if (IDBG == 3) {
                    LDBG.writeln("Estimating node index : " + i2s(ix) + " " + i2s(iy) + " " + i2s(iz));
                    for (int32_t i = 1; i <= neq; ++i) {
                        line = "    r(" + rtl::fmtInt(i, 2) + ") =" + rtl::fmtFixed64(R[i], 7, 4) + "  a= ";
                        for (int32_t j = 1; j <= neq; ++j) {
                            line += rtl::fmtFixed64(el(i, j), 7, 4);
                            line += ' ';
                        }
                        LDBG.writeln(line);
                    }
                }
                int32_t ising = 0;
                KTSOL(neq, 1, 1, A.data(), R.data(), S.data(), ising, static_cast<int32_t>(MAXEQ));
                if (ising != 0) {
                    if (IDBG == 3) LDBG.writeln(" Singular Matrix " + i2s(ix) + " " + i2s(iy) + " " + i2s(iz));
                } else {
                    estv = CBB;
                    if (KTYPE == 2) SKMEAN = extest;
                    est = 0.0;
                    for (int32_t j = 1; j <= neq; ++j) {
                        estv = estv - S[j] * RR[j];
                        if (j <= NA) {
                            if (KTYPE == 0)
                                est = est + S[j] * (VRA[j] - SKMEAN);
                            else if (KTYPE == 2)
                                est = est + S[j] * (VRA[j] - VEA[j]);
                            else
                                est = est + S[j] * VRA[j];
                        }
                    }
                    if (simple) est = est + SKMEAN;
                    estimated = true;
                    solved = true;
                    if (IDBG >= 2) {
                        LDBG.writeln("       ");
                        LDBG.writeln("BLOCK: " + i2s(ix) + " " + i2s(iy) + " " + i2s(iz) + " at " + rtl::fmtF64(xloc) +
                                     " " + rtl::fmtF64(yloc) + " " + rtl::fmtF64(zloc));
                        LDBG.writeln("       ");
                        if (!simple) LDBG.writeln("  Lagrange : " + rtl::fmtF64(S[NA + 1] * UNBIAS));
                        LDBG.writeln("  BLOCK EST: x,y,z,vr,wt ");
                        for (int32_t i = 1; i <= NA; ++i) {
                            line = rtl::fmtFixed64(XA[i] + xloc - 0.5 * XSIZ, 12, 3);
                            line += rtl::fmtFixed64(YA[i] + yloc - 0.5 * YSIZ, 12, 3);
                            line += rtl::fmtFixed64(ZA[i] + zloc - 0.5 * ZSIZ, 12, 3);
                            line += rtl::fmtFixed64(VRA[i], 12, 3);
                            line += rtl::fmtFixed64(S[i], 12, 3);
                            LDBG.writeln(line);
                        }
                        LDBG.writeln("  estimate, variance  " + rtl::fmtF64(est) + " " + rtl::fmtF64(estv));
                    }
                }
            }
        }

        if (estimated) {
            ++NK;
            xk = xk + est;
            vk = vk + est * est;
        } else {
            est = UNEST64;
            estv = UNEST64;
        }

        if (IKTYPE == 0) {
            if (grid) {
                LOUT.writeln(f14(est) + " " + f14(estv));
                host.node(static_cast<int32_t>(ix), static_cast<int32_t>(iy), static_cast<float>(est),
                          static_cast<float>(estv), UNEST);
                ++nodesHandedOver;
            } else {
                double err = UNEST64;
                if (truev != UNEST64 && est != UNEST64) {
                    err = est - truev;
                    xkmae = xkmae + std::fabs(err);
                    xkmse = xkmse + err * err;
                    ++nerr;
                }
                LOUT.writeln(f14(xloc) + " " + f14(yloc) + " " + f14(zloc) + " " + f14(truev) + " " + f14(est) + " " +
                             f14(estv) + " " + f14(err));
            }
        } else if (solved && NA > 1) {
            // Indicator kriging: the weights of this location's own system as a distribution.
            double wtmin = 1.0;
            for (int32_t i = 1; i <= NA; ++i) wtmin = std::min(wtmin, S[i]);
            double sumwt = 0.0;
            for (int32_t i = 1; i <= NA; ++i) {
                S[i] = S[i] - wtmin;
                sumwt = sumwt + S[i];
            }
            for (int32_t i = 1; i <= NA; ++i) S[i] = S[i] / std::max(sumwt, 0.00001);
            if (sumwt > 0.00001) {
                line.clear();
                for (int32_t c = 1; c <= NCUT; ++c) {
                    CDF[c] = -1.0;
                    double cdf = 0.0;
                    for (int32_t i = 1; i <= NA; ++i)
                        if (VRA[i] <= CUT[c]) cdf = cdf + S[i];
                    CDF[c] = cdf;
                    line += rtl::fmtFixed64(CDF[c], 8, 4);
                    line += ' ';
                }
                line += rtl::fmtFixed64(truev, 8, 4);
                LOUT.writeln(line);
            }
        }
    }

    if (!grid) LJACK.close();
    if (grid && (KTYPE == 2 || KTYPE == 3)) LEXT.close();

    if (NK > 0 && IDBG >= 1) {
        const double avg = xk / static_cast<double>(NK);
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
}

}  // namespace untbk3d
