/*
 * Runs a Metropolis-Hastings sampler for the density exp(-FUNC/T) in cycles that adapt their own
 * proposal. HASTINGS checks the arguments, re-seeds the generator and calls HASTINGSCYCLE up to
 * MH_NCYCLES times. The first cycle draws each coordinate independently, with standard deviations
 * from the diagonal of V; later cycles draw correlated steps through the Cholesky factor of V.
 * Each cycle overwrites X and V with the mean and covariance of its kept samples, and the next
 * cycle proposes from those. X_MIN and F_MIN carry the best accepted point across all cycles.
 */
#include "regression/mcmc.h"

#include <cmath>

#include "regression/fmath.h"
#include "rtl/files.h"
#include "rtl/random.h"

namespace mcmc {

using matrices::DELMATRIX;
using matrices::DELVECTOR;
using matrices::DIMMATRIX;
using matrices::DIMVECTOR;
using matrices::MAT_BAD_ARG;
using matrices::MAT_NON_CONV;
using matrices::MAT_NOT_PD;
using matrices::MAT_OK;

int32_t MH_NCYCLES = 5;
int32_t MH_MAXSIM = 100;
int32_t MH_SAVEDSIM = 100;

namespace {

// Re-seeds the run-time generator from the tick and takes the two seeds from it.
void seedFromTick() {
    rtl::randSeed(rtl::tickMs());
    const auto a = static_cast<int32_t>(rtl::randomInt(10000));
    const auto b = static_cast<int32_t>(rtl::randomInt(10000));
    fmath::RMARIN(b, a);
}

bool argsFit(const PVECTOR& X, const PMATRIX& V, int32_t Lbound, int32_t Ubound, const PMATRIX& XMAT,
             const PVECTOR& X_MIN) {
    return Lbound >= 0 && Lbound <= Ubound && MH_SAVEDSIM >= 1 && MH_SAVEDSIM <= MH_MAXSIM &&
           X.holds(Lbound, Ubound) && X_MIN.holds(Lbound, Ubound) &&
           V.holds(Lbound, Ubound, Lbound, Ubound) && XMAT.holds(Lbound, Ubound, 1, MH_SAVEDSIM);
}

}  // namespace

// Downhill moves are always taken; an uphill move is taken with probability exp(-DELTAF/T), e.g.
// DELTAF = 1 at T = 2 gives e ≈ 0.607.
bool ACCEPT(double DELTAF, double T) {
    if (DELTAF < 0.0) return true;
    // A level move at temperature 0 would be 0/0; its limit is e = 1.
    const double e = (DELTAF == 0.0) ? 1.0 : fmath::EXPO(-DELTAF / T);
    return fmath::RANMAR() < e;
}

// Only the diagonal of L is written, which is all GENINDEPRANDOMVECTOR reads; the negated test
// also rejects a NaN variance.
int32_t CALCSD(const PMATRIX& V, int32_t Lbound, int32_t Ubound, const PMATRIX& L) {
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        if (!(V[i][i] > 0.0)) return MAT_NOT_PD;
        L[i][i] = std::sqrt(V[i][i]);
    }
    return MAT_OK;
}

void GENINDEPRANDOMVECTOR(const PVECTOR& X, const PMATRIX& L, int32_t Lbound, int32_t Ubound,
                          const PVECTOR& X1) {
    for (int32_t i = Lbound; i <= Ubound; ++i) X1[i] = fmath::RANGAUSS(X[i], L[i][i]);
}

void GENRANDOMVECTOR(const PVECTOR& X, const PMATRIX& L, int32_t Lbound, int32_t Ubound,
                     const PVECTOR& X1) {
    PVECTOR U;
    DIMVECTOR(U, Ubound);
    for (int32_t j = Lbound; j <= Ubound; ++j) U[j] = fmath::RANGAUSSSTD();
    // X1[i] adds only L[i][Lbound..i]·U, so any values above the diagonal of L are ignored.
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        X1[i] = X[i];
        for (int32_t j = Lbound; j <= i; ++j) X1[i] = X1[i] + L[i][j] * U[j];
    }
    DELVECTOR(U, Ubound);
}

int32_t HASTINGSCYCLE(TFUNCNVAR FUNC, double T, const PVECTOR& X, const PMATRIX& V, int32_t Lbound,
                      int32_t Ubound, bool INDEP, const PMATRIX& XMAT, const PVECTOR& X_MIN,
                      double& F_MIN) {
    if (!argsFit(X, V, Lbound, Ubound, XMAT, X_MIN)) return MAT_BAD_ARG;

    PVECTOR X1;
    PMATRIX L;
    DIMVECTOR(X1, Ubound);
    DIMMATRIX(L, Ubound, Ubound);

    const int32_t code = INDEP ? CALCSD(V, Lbound, Ubound, L) : matrices::CHOLESKY(V, Lbound, Ubound, L);
    if (code != MAT_OK) {
        DELVECTOR(X1, Ubound);
        DELMATRIX(L, Ubound, Ubound);
        return code;
    }

    double f = FUNC(X);
    // iter counts accepted samples; those numbered firstSavedSim..MH_MAXSIM go to columns k =
    // 1..MH_SAVEDSIM, e.g. settings 100 and 30 keep samples 71 to 100.
    const int32_t firstSavedSim = MH_MAXSIM - MH_SAVEDSIM + 1;
    int32_t iter = 1;
    int32_t k = 1;
    // Each accepted sample may take this many proposals on average; a cycle that never
    // accepts (say at a very low temperature) must still end.
    const int64_t maxTrials = static_cast<int64_t>(MH_MAXTRIALS) * MH_MAXSIM;
    // With the default settings a cycle gives up after 1000 * 100 = 100000 proposals, leaving X at
    // its last accepted point.
    int64_t trials = 0;
    do {
        if (trials == maxTrials) {
            DELVECTOR(X1, Ubound);
            DELMATRIX(L, Ubound, Ubound);
            return MAT_NON_CONV;
        }
        ++trials;
        if (INDEP)
            GENINDEPRANDOMVECTOR(X, L, Lbound, Ubound, X1);
        else
            GENRANDOMVECTOR(X, L, Lbound, Ubound, X1);
        const double f1 = FUNC(X1);
        const double deltaf = f1 - f;
        // Rejected proposals are not recorded, so XMAT holds accepted points only and never
        // repeats the current state.
        if (ACCEPT(deltaf, T)) {
            for (int32_t i = Lbound; i <= Ubound; ++i) X[i] = X1[i];
            if (iter >= firstSavedSim) {
                for (int32_t i = Lbound; i <= Ubound; ++i) XMAT[i][k] = X1[i];
                ++k;
            }
            if (f1 < F_MIN) {
                for (int32_t i = Lbound; i <= Ubound; ++i) X_MIN[i] = X1[i];
                F_MIN = f1;
            }
            f = f1;
            ++iter;
        }
    } while (!(iter > MH_MAXSIM));

    for (int32_t i = Lbound; i <= Ubound; ++i) {
        double s = 0.0;
        for (int32_t c = 1; c <= MH_SAVEDSIM; ++c) s += XMAT[i][c];
        // X becomes the mean of the kept samples, so the next cycle starts from that mean rather
        // than from the last accepted point.
        X[i] = s / MH_SAVEDSIM;
    }
    for (int32_t i = Lbound; i <= Ubound; ++i)
        for (int32_t j = i; j <= Ubound; ++j) {
            double s = 0.0;
            for (int32_t c = 1; c <= MH_SAVEDSIM; ++c) s += (XMAT[i][c] - X[i]) * (XMAT[j][c] - X[j]);
            // Divides by MH_SAVEDSIM, not MH_SAVEDSIM - 1; only the upper triangle is summed, and
            // the loop below mirrors it.
            V[i][j] = s / MH_SAVEDSIM;
        }
    for (int32_t i = Lbound + 1; i <= Ubound; ++i)
        for (int32_t j = Lbound; j < i; ++j) V[i][j] = V[j][i];

    DELVECTOR(X1, Ubound);
    DELMATRIX(L, Ubound, Ubound);
    return MAT_OK;
}

int32_t HASTINGS(TFUNCNVAR FUNC, double T, const PVECTOR& X, const PMATRIX& V, int32_t Lbound,
                 int32_t Ubound, const PMATRIX& XMAT, const PVECTOR& X_MIN, double& F_MIN) {
    if (!argsFit(X, V, Lbound, Ubound, XMAT, X_MIN)) return MAT_BAD_ARG;
    seedFromTick();
    int32_t k = 1;
    bool indep = true;
    // F_MIN is reset once here, not per cycle, so the minimum spans every cycle.
    F_MIN = fmath::MAXNUM;
    int32_t errcode;
    do {
        errcode = HASTINGSCYCLE(FUNC, T, X, V, Lbound, Ubound, indep, XMAT, X_MIN, F_MIN);
        indep = false;
        ++k;
    } while (!(errcode != 0 || k > MH_NCYCLES));
    return errcode;
}

}  // namespace mcmc
