/*
 * Minimises a function inside box bounds by simulated annealing on fmath's RANMAR generator.
 * SIMANN seeds that generator from the tick, opens the log when optim::WRITELOGFILE is set, and
 * runs SIMANNCYCLE up to SA_NCYCLES times, stopping at the first nonzero code. Each cycle gets its
 * start temperature from INITTEMP. At each temperature it runs SA_NT intervals of SA_NS sweeps;
 * each sweep moves every coordinate once and keeps or undoes the move by ACCEPT's Metropolis test.
 * After each interval, steps are tuned toward 40-60% acceptance, and the temperature is then
 * cooled by SA_RT until PARAMCONV holds or MAXITER is passed. X carries the best point from one
 * cycle into the next.
 */
#include "regression/simopt.h"

#include <cmath>

#include "regression/fmath.h"
#include "regression/stat.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/random.h"

namespace simopt {

using matrices::DELINTVECTOR;
using matrices::DELVECTOR;
using matrices::DIMINTVECTOR;
using matrices::DIMVECTOR;
using matrices::PINTVECTOR;

// Settings shared by every call; changing them affects all later runs.
int32_t SA_NT = 5;
int32_t SA_NS = 15;
double SA_RT = 0.9;
int32_t SA_NCYCLES = 1;

rtl::TextWriter LOGFILE;

namespace {

// Re-seeds the run-time generator from the tick and takes the two seeds from it.
void seedFromTick() {
    rtl::randSeed(rtl::tickMs());
    const auto a = static_cast<int32_t>(rtl::randomInt(10000));
    const auto b = static_cast<int32_t>(rtl::randomInt(10000));
    fmath::RMARIN(b, a);
}

// A range fits when it is not empty, starts at 0 or above, and lies inside V.
bool fits(int32_t Lbound, int32_t Ubound, const PVECTOR& V) {
    return Lbound >= 0 && Lbound <= Ubound && V.holds(Lbound, Ubound);
}

}  // namespace

void CREATELOGFILE() { LOGFILE.open(optim::LOGFILENAME); }

// Downhill moves are always accepted and never counted. Uphill or level moves count in N_INC and
// are accepted with probability exp(-DELTAF / T); for example, DELTAF = 1 at T = 1 passes when
// RANMAR gives less than about 0.368.
bool ACCEPT(double DELTAF, double T, int32_t& N_INC, int32_t& N_ACC) {
    if (DELTAF < 0.0) return true;
    ++N_INC;
    // A level move at temperature 0 would be 0/0; its limit is e = 1.
    const double e = (DELTAF == 0.0) ? 1.0 : fmath::EXPO(-DELTAF / T);
    if (fmath::RANMAR() < e) {
        ++N_ACC;
        return true;
    }
    return false;
}

// Written as a negated "<" so that a NaN step never counts as converged. For example, TOL = 1e-3
// and X = 100 require a step below 0.1.
bool PARAMCONV(const PVECTOR& X, const PVECTOR& STEP, int32_t Lbound, int32_t Ubound, double TOL) {
    for (int32_t i = Lbound; i <= Ubound; ++i)
        if (!(STEP[i] < fmath::FMAX(TOL, std::fabs(X[i]) * TOL))) return false;
    return true;
}

// Moves one coordinate per evaluation, in turn, to a random point in its range and records each
// rise in FUNC. MEDIAN sorts DELTAF in place.
double INITTEMP(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& XMIN, const PVECTOR& RANGE,
                int32_t Lbound, int32_t Ubound) {
    PVECTOR DELTAF;
    DIMVECTOR(DELTAF, N_EVAL);
    int32_t nInc = 0;
    double f = FUNC(X);
    int32_t k = Lbound;
    for (int32_t n = 1; n <= N_EVAL; ++n) {
        X[k] = XMIN[k] + fmath::RANMAR() * RANGE[k];
        const double f1 = FUNC(X);
        if (f1 > f) {
            ++nInc;
            DELTAF[nInc] = f1 - f;
        }
        f = f1;
        k = (k == Ubound) ? Lbound : k + 1;
    }
    // Dividing by ln 2 makes the median uphill move accepted with probability exp(-ln 2) = 0.5 at
    // the start.
    const double t = (nInc > 0) ? regression::stat::MEDIAN(DELTAF, 1, nInc) / 0.6931471805599453 : 1.0;
    DELVECTOR(DELTAF, N_EVAL);
    return t;
}

int32_t SIMANNCYCLE(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& XMIN, const PVECTOR& XMAX,
                    int32_t Lbound, int32_t Ubound, int32_t MAXITER, double TOL,
                    rtl::TextWriter& Log, double& F_MIN) {
    if (!fits(Lbound, Ubound, X) || !XMIN.holds(Lbound, Ubound) || !XMAX.holds(Lbound, Ubound))
        return optim::OPT_BAD_ARG;

    PVECTOR RANGE, STEP, XOPT;
    PINTVECTOR NACC;
    DIMVECTOR(RANGE, Ubound);
    DIMVECTOR(STEP, Ubound);
    DIMVECTOR(XOPT, Ubound);
    DIMINTVECTOR(NACC, Ubound);

    for (int32_t k = Lbound; k <= Ubound; ++k) {
        RANGE[k] = XMAX[k] - XMIN[k];
        STEP[k] = 0.5 * RANGE[k];
        XOPT[k] = X[k];
    }
    double f = FUNC(X);
    F_MIN = f;
    // INITTEMP leaves X at its last random point, so the walk starts from there.
    double t = INITTEMP(FUNC, X, XMIN, RANGE, Lbound, Ubound);

    int32_t iter = 0;
    do {
        int32_t nInc = 0, nAcc = 0;
        for (int32_t i = 1; i <= SA_NT; ++i) {
            for (int32_t j = 1; j <= SA_NS; ++j) {
                for (int32_t k = Lbound; k <= Ubound; ++k) {
                    const double oldx = X[k];
                    X[k] = X[k] + (2.0 * fmath::RANMAR() - 1.0) * STEP[k];
                    // A move out of the box is replaced by a fresh uniform draw in that
                    // coordinate's range, not clamped to the edge.
                    if (X[k] < XMIN[k] || X[k] > XMAX[k]) X[k] = XMIN[k] + fmath::RANMAR() * RANGE[k];
                    const double f1 = FUNC(X);
                    const double deltaf = f1 - f;
                    if (ACCEPT(deltaf, t, nInc, nAcc)) {
                        NACC[k] = NACC[k] + 1;
                        f = f1;
                    } else {
                        X[k] = oldx;
                    }
                    if (f < F_MIN) {
                        // The whole point, so that the best point kept has the best value.
                        for (int32_t m = Lbound; m <= Ubound; ++m) XOPT[m] = X[m];
                        F_MIN = f;
                    }
                }
            }
            // Without sweeps there is no acceptance ratio to steer by.
            if (SA_NS > 0) {
                // An acceptance ratio above 0.6 widens the step and one below 0.4 narrows it. With
                // N_FACT = 2, a ratio of 0.8 doubles the step (capped at RANGE) and a ratio of 0.2
                // halves it.
                for (int32_t k = Lbound; k <= Ubound; ++k) {
                    const double ratio = static_cast<double>(NACC[k]) / SA_NS;
                    if (ratio > 0.6) {
                        STEP[k] = STEP[k] * (1.0 + N_FACT * (ratio - 0.6) / 0.4);
                        if (STEP[k] > RANGE[k]) STEP[k] = RANGE[k];
                    } else if (ratio < 0.4) {
                        STEP[k] = STEP[k] / (1.0 + N_FACT * (0.4 - ratio) / 0.4);
                    }
                }
            }
            // Acceptance counts are per interval, so they are cleared before the next one.
            for (int32_t k = Lbound; k <= Ubound; ++k) NACC[k] = 0;
        }
        if (optim::WRITELOGFILE)
            Log.writeln(rtl::fmtInt(iter, 4) + "   " + rtl::fmtF64(t, 12) + "   " + rtl::fmtF64(f, 12) +
                        rtl::fmtInt(nInc, 6) + rtl::fmtInt(nAcc, 6));
        // Geometric cooling: with SA_RT = 0.9, T falls to 0.9T, then 0.81T, and so on.
        t = t * SA_RT;
        ++iter;
    } while (!(PARAMCONV(XOPT, STEP, Lbound, Ubound, TOL) || iter > MAXITER));

    // The caller receives the best point seen, not the last point accepted.
    for (int32_t k = Lbound; k <= Ubound; ++k) X[k] = XOPT[k];
    DELVECTOR(RANGE, Ubound);
    DELVECTOR(STEP, Ubound);
    DELVECTOR(XOPT, Ubound);
    DELINTVECTOR(NACC, Ubound);
    // OPT_NON_CONV only when the temperature count passed MAXITER.
    return iter > MAXITER ? optim::OPT_NON_CONV : optim::OPT_OK;
}

int32_t SIMANN(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& XMIN, const PVECTOR& XMAX,
               int32_t Lbound, int32_t Ubound, int32_t MAXITER, double TOL, double& F_MIN) {
    if (!fits(Lbound, Ubound, X) || !XMIN.holds(Lbound, Ubound) || !XMAX.holds(Lbound, Ubound))
        return optim::OPT_BAD_ARG;
    if (optim::WRITELOGFILE) CREATELOGFILE();
    seedFromTick();

    int32_t errcode;
    int32_t cycle = 1;
    do {
        if (optim::WRITELOGFILE) {
            LOGFILE.writeln("Simulated annealing: Cycle " + std::to_string(cycle));
            LOGFILE.writeln();
            LOGFILE.writeln("Iter         T              F        Inc   Acc");
        }
        errcode = SIMANNCYCLE(FUNC, X, XMIN, XMAX, Lbound, Ubound, MAXITER, TOL, LOGFILE, F_MIN);
        ++cycle;
    } while (!(cycle > SA_NCYCLES || errcode != 0));

    if (optim::WRITELOGFILE) LOGFILE.close();
    return errcode;
}

}  // namespace simopt
