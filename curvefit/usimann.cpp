/*
 * Minimises FUNC by simulated annealing inside box bounds. SIMANN seeds the random generator and
 * runs SIMANNCYCLE SA_NCYCLES times on the same X, so each later cycle starts from the best point
 * so far, with F_MIN reset to that point's value. A cycle takes its start temperature from
 * INITTEMP and then moves one coordinate at a time, judging each move with ACCEPT. After every
 * SA_NS sweeps it widens or narrows each coordinate's step by its acceptance ratio, and after
 * SA_NT such intervals it cools by SA_RT. The log flag and file are module state shared by all
 * calls.
 */
#include "curvefit/usimann.h"

#include <cmath>

#include "curvefit/umedian.h"
#include "curvefit/urandom.h"
#include "rtl/numtext.h"

namespace usimann {

using namespace utypes;

int32_t SA_NT = 5;
int32_t SA_NS = 15;
double SA_RT = 0.9;
int32_t SA_NCYCLES = 1;

bool WRITELOGFILE = false;
rtl::TextWriter LOGFILE;

bool ACCEPT(double DELTAF, double T, int32_t& N_INC, int32_t& N_ACC) {
    // A downhill move passes without being counted. An uphill or level move passes with
    // probability exp(-DELTAF/T), and a ratio above MAXLOG is rejected without calling exp.
    if (DELTAF < 0.0) return true;
    ++N_INC;
    const double X = DELTAF / T;
    if (X > MAXLOG) return false;
    const double e = std::exp(-X);
    if (urandom::RANGEN3() < e) {
        ++N_ACC;
        return true;
    }
    return false;
}

double INITTEMP(TFUNCNVAR FUNC, const TVector& X, const TVector& XMIN, const TVector& RANGE, int32_t LB, int32_t UB) {
    TVector DELTAF;
    DIMVECTOR(DELTAF, N_EVAL);
    int32_t N_INC = 0;
    double F = FUNC(X);
    int32_t K = LB;
    // K cycles from LB to UB, so each probe move changes one coordinate. Only rises from the
    // previous point are stored, from DELTAF[1] on.
    for (int32_t n = 1; n <= N_EVAL; ++n) {
        X[K] = XMIN[K] + urandom::RANGEN3() * RANGE[K];
        const double F1 = FUNC(X);
        if (F1 > F) {
            ++N_INC;
            DELTAF[N_INC] = F1 - F;
        }
        F = F1;
        if (++K > UB) K = LB;
    }
    // The factor is 1/ln 2, so a move of median uphill size starts with acceptance exp(-ln 2) =
    // 1/2. For example, a median of 3 gives T ≈ 4.33.
    if (N_INC > 0) return umedian::MEDIAN(DELTAF, 1, N_INC, false) * 1.4426950408889634;
    return 1.0;
}

void SIMANNCYCLE(TFUNCNVAR FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB, int32_t UB,
                 double& F_MIN) {
    TVector RANGE, DELTAX, XOPT;
    TIntVector NACC;
    DIMVECTOR(RANGE, UB);
    DIMVECTOR(DELTAX, UB);
    DIMVECTOR(XOPT, UB);
    DIMINTVECTOR(NACC, UB);
    for (int32_t K = LB; K <= UB; ++K) NACC[K] = 0;

    for (int32_t K = LB; K <= UB; ++K) {
        RANGE[K] = XMAX[K] - XMIN[K];
        // Each coordinate's step starts at half of its range.
        DELTAX[K] = 0.5 * RANGE[K];
        XOPT[K] = X[K];
    }

    double F = FUNC(X);
    F_MIN = F;

    double T = INITTEMP(FUNC, X, XMIN, RANGE, LB, UB);
    // The temperature probe leaves X at a random point; the moves start from the point whose
    // value F holds.
    for (int32_t K = LB; K <= UB; ++K) X[K] = XOPT[K];

    int32_t ITER = 0;
    int32_t N_INC, N_ACC;
    do {
        N_INC = 0;
        N_ACC = 0;
        for (int32_t I = 1; I <= SA_NT; ++I) {
            for (int32_t J = 1; J <= SA_NS; ++J) {
                for (int32_t K = LB; K <= UB; ++K) {
                    const double OLDX = X[K];
                    X[K] = X[K] + (2.0 * urandom::RANGEN3() - 1.0) * DELTAX[K];
                    // A move that leaves the box is replaced by a uniform point in the box, not
                    // clamped.
                    if (X[K] < XMIN[K] || X[K] > XMAX[K]) X[K] = XMIN[K] + urandom::RANGEN3() * RANGE[K];
                    const double F1 = FUNC(X);
                    const double DELTAF = F1 - F;
                    if (ACCEPT(DELTAF, T, N_INC, N_ACC)) {
                        NACC[K] = NACC[K] + 1;
                        F = F1;
                    } else {
                        X[K] = OLDX;
                    }
                    // The whole point is kept, so that XOPT is the point that gave F_MIN.
                    if (F < F_MIN) {
                        // The whole point is copied, not only coordinate K.
                        for (int32_t k = LB; k <= UB; ++k) XOPT[k] = X[k];
                        F_MIN = F;
                    }
                }
            }
            for (int32_t K = LB; K <= UB; ++K) {
                // An acceptance ratio above 0.6 widens the step, by up to 1+SFACT = 3 times at
                // 100%, capped at the range. A ratio below 0.4 narrows it, by up to 3 times at 0%.
                // For example, 12 of 15 accepted gives ratio 0.8 and a factor of 1 + 2·0.2/0.4 =
                // 2.
                const double RATIO = static_cast<double>(NACC[K]) / SA_NS;
                if (RATIO > 0.6) {
                    DELTAX[K] = DELTAX[K] * (1.0 + SFACT * (RATIO - 0.6) / 0.4);
                    if (DELTAX[K] > RANGE[K]) DELTAX[K] = RANGE[K];
                } else if (RATIO < 0.4) {
                    DELTAX[K] = DELTAX[K] / (1.0 + SFACT * (0.4 - RATIO) / 0.4);
                }
                // Counts restart for each interval.
                NACC[K] = 0;
            }
        }

        if (WRITELOGFILE)
            LOGFILE.writeln(rtl::fmtInt(ITER, 4) + "   " + rtl::fmtF64(T, 12) + "   " + rtl::fmtF64(F, 12) +
                            rtl::fmtInt(N_INC, 6) + rtl::fmtInt(N_ACC, 6));

        T = T * SA_RT;
        ++ITER;
        // An infinite temperature never cools down and accepts every uphill move.
    } while (!(N_ACC == 0 || T < MINTEMP || std::fabs(F_MIN) < MINFUNC || !std::isfinite(T)));

    // X is left at the best point, not at the last point accepted.
    for (int32_t K = LB; K <= UB; ++K) X[K] = XOPT[K];
}

void SIMANN(TFUNCNVAR FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB, int32_t UB,
            double& F_MIN) {
    SETERRCODE(OPTOK);
    // Seeding from the clock makes repeated runs differ.
    urandom::initGenFromTick();
    for (int32_t CYCLE = 1; CYCLE <= SA_NCYCLES; ++CYCLE) {
        if (WRITELOGFILE) {
            LOGFILE.writeln(HDR1 + std::to_string(CYCLE));
            LOGFILE.writeln();
            LOGFILE.writeln(HDR2);
        }
        SIMANNCYCLE(FUNC, X, XMIN, XMAX, LB, UB, F_MIN);
    }
    // The log is closed after the last cycle, so one file holds every cycle.
    if (WRITELOGFILE) {
        LOGFILE.close();
        WRITELOGFILE = false;
    }
}

}  // namespace usimann
