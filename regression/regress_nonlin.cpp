// Nonlinear least squares of the regress unit: the stored problem, its objective, gradient
// and Gauss-Newton matrix, the fit by the chosen optimiser and the Bayesian fit.
#include <cmath>

#include "regression/fmath.h"
#include "regression/mcmc.h"
#include "regression/optim.h"
#include "regression/regress.h"
#include "regression/simopt.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace regress {

using namespace matrices;

// Chooses the optimiser that GENNLFIT runs; a value outside NL_MARQ..NL_MH makes GENNLFIT return
// MAT_BAD_ARG before anything is stored.
TOPTALGO OPTALGO = NL_MARQ;
// When not empty, SIMULATE has SAVESIM write the saved Metropolis-Hastings draws to this file
// after a successful run; when empty, no file is written.
std::string MHFILE;

// Copies of the problem made by SETGLOBALVAR; YYCALC holds the model values from the last
// objective call, and gradient and hessgrad read them instead of recomputing, so the objective
// must be evaluated at B before either of them is called at B.
PVECTOR XX, YY, WW, YYCALC;
// Last stored point index; SETGLOBALVAR frees the vectors with this old size before it takes the
// new one.
int32_t NN = 1;
// Box that objective tests through OUTOFBOUNDS; allocated up to LASTPARAM.
PVECTOR PARAMMIN, PARAMMAX;
// Null until SETGLOBALVAR stores a model; problemStored reports false while it is null.
TREGFUNC REGFUNC1 = nullptr;
TDERIVPROC DERIVPROC1 = nullptr;

namespace {

// Guards objective, gradient and hessgrad: the model must be set and the data and model-value
// vectors must all cover FIRSTPOINT..NN.
bool problemStored() {
    return REGFUNC1 != nullptr && FIRSTPOINT >= 0 && XX.holds(FIRSTPOINT, NN) &&
           YY.holds(FIRSTPOINT, NN) && YYCALC.holds(FIRSTPOINT, NN);
}

// Sum of squared residuals YY[k] - f(XX[k], B), weighted by WW[k] when asked, refreshing YYCALC on
// the way; for example, residuals 1 and 2 without weights give 1 + 4 = 5. MAX_FUNC stands for a
// point outside the box, an unstored problem, a sum that grows past MAX_FUNC, or a NaN sum.
double objective(bool weighted, const PVECTOR& B) {
    if (OUTOFBOUNDS(B, PARAMMIN, PARAMMAX)) return MAX_FUNC;
    if (!problemStored() || (weighted && !WW.holds(FIRSTPOINT, NN))) return MAX_FUNC;
    double S = 0.0;
    for (int32_t k = FIRSTPOINT; k <= NN; ++k) {
        YYCALC[k] = REGFUNC1(XX[k], B);
        const double R = YY[k] - YYCALC[k];
        S = weighted ? S + WW[k] * (R * R) : S + R * R;
        // Leaving early keeps the sum from overflowing; YYCALC entries after k then still hold
        // values from the previous evaluation.
        if (S > MAX_FUNC) break;
    }
    // A model value without a number (say 0/0) is as bad a point as one out of bounds.
    if (S > MAX_FUNC || std::isnan(S)) return MAX_FUNC;
    return S;
}

// Gradient of the objective: G[i] = -2 * sum of w[k] * D[i] * r[k], where DERIVPROC1 fills D with
// the model's derivatives at point k, given the model value already in YYCALC. On bad arguments it
// returns without touching G.
void gradient(bool weighted, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND, const PVECTOR& G) {
    if (LBOUND < 0 || !G.holds(LBOUND, UBOUND) || !problemStored() || DERIVPROC1 == nullptr ||
        (weighted && !WW.holds(FIRSTPOINT, NN)))
        return;
    PVECTOR D;
    DIMVECTOR(D, UBOUND);
    for (int32_t i = LBOUND; i <= UBOUND; ++i) G[i] = 0.0;
    for (int32_t k = FIRSTPOINT; k <= NN; ++k) {
        const double R = YY[k] - YYCALC[k];
        DERIVPROC1(REGFUNC1, XX[k], YYCALC[k], B, D);
        for (int32_t i = LBOUND; i <= UBOUND; ++i)
            G[i] = weighted ? G[i] - WW[k] * D[i] * R : G[i] - D[i] * R;
    }
    // The factor 2 from differentiating each squared residual is applied once, at the end.
    for (int32_t i = LBOUND; i <= UBOUND; ++i) G[i] = 2.0 * G[i];
    DELVECTOR(D, UBOUND);
}

// Gauss-Newton terms without the factor 2: G = -sum of w*D*r and H = sum of w*D*D^T. Both are half
// the true derivatives, so H^-1 G equals the full ratio. For example, one point with D = 3, r =
// 0.5 and w = 1 gives G = -1.5 and H = 9.
void hessgrad(bool weighted, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND, const PVECTOR& G,
              const PMATRIX& H) {
    if (LBOUND < 0 || !G.holds(LBOUND, UBOUND) || !H.holds(LBOUND, UBOUND, LBOUND, UBOUND) ||
        !problemStored() || DERIVPROC1 == nullptr || (weighted && !WW.holds(FIRSTPOINT, NN)))
        return;
    PVECTOR D;
    DIMVECTOR(D, UBOUND);
    for (int32_t i = LBOUND; i <= UBOUND; ++i) {
        G[i] = 0.0;
        // Only the upper triangle is cleared and summed here; the lower triangle is copied from it
        // after the loop.
        for (int32_t j = i; j <= UBOUND; ++j) H[i][j] = 0.0;
    }
    for (int32_t k = FIRSTPOINT; k <= NN; ++k) {
        const double R = YY[k] - YYCALC[k];
        DERIVPROC1(REGFUNC1, XX[k], YYCALC[k], B, D);
        for (int32_t i = LBOUND; i <= UBOUND; ++i) {
            const double WD = weighted ? WW[k] * D[i] : D[i];
            G[i] = G[i] - WD * R;
            for (int32_t j = i; j <= UBOUND; ++j) H[i][j] = H[i][j] + WD * D[j];
        }
    }
    // Mirrors the upper triangle so that H is returned as a full symmetric matrix.
    for (int32_t i = LBOUND + 1; i <= UBOUND; ++i)
        for (int32_t j = LBOUND; j < i; ++j) H[i][j] = H[j][i];
    DELVECTOR(D, UBOUND);
}

}  // namespace

// Frees the old storage with the old sizes (NN, LASTPARAM) before allocating with the new ones,
// which is why NN and LASTPARAM are updated only afterwards. Data are copied only when the
// allocation succeeded and the inputs cover the range. WW is replaced only in weighted mode.
void SETGLOBALVAR(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, TREGMODE MODE, const PVECTOR& X,
                  const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& B_MIN, const PVECTOR& B_MAX) {
    DELVECTOR(XX, NN);
    DELVECTOR(YY, NN);
    DELVECTOR(YYCALC, NN);
    DIMVECTOR(XX, N);
    DIMVECTOR(YY, N);
    DIMVECTOR(YYCALC, N);
    if (XX && X.holds(FIRSTPOINT, N) && Y.holds(FIRSTPOINT, N)) {
        COPYVECTOR(XX, X, FIRSTPOINT, N);
        COPYVECTOR(YY, Y, FIRSTPOINT, N);
    }
    if (MODE == WEIGHTED) {
        DELVECTOR(WW, NN);
        DIMVECTOR(WW, N);
        if (WW && W.holds(FIRSTPOINT, N)) COPYVECTOR(WW, W, FIRSTPOINT, N);
    }
    // Updated only after all three deletes above have used the previous size.
    NN = N;

    DELVECTOR(PARAMMIN, LASTPARAM);
    DELVECTOR(PARAMMAX, LASTPARAM);
    DIMVECTOR(PARAMMIN, UBOUND);
    DIMVECTOR(PARAMMAX, UBOUND);
    if (PARAMMIN && B_MIN.holds(LBOUND, UBOUND) && B_MAX.holds(LBOUND, UBOUND)) {
        COPYVECTOR(PARAMMIN, B_MIN, LBOUND, UBOUND);
        COPYVECTOR(PARAMMAX, B_MAX, LBOUND, UBOUND);
    }

    // OUTOFBOUNDS walks FIRSTPARAM..LASTPARAM, so these must match the bounds just stored.
    FIRSTPARAM = LBOUND;
    LASTPARAM = UBOUND;
    REGFUNC1 = REGFUNC;
    DERIVPROC1 = DERIVPROC;
}

// True when some B[i] in FIRSTPARAM..LASTPARAM lies outside [B_MIN[i], B_MAX[i]]; for example, B =
// 5 with bounds 0..4 gives true. The scan stops silently at the first index that one of the
// vectors does not hold.
bool OUTOFBOUNDS(const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX) {
    bool OOB = false;
    // An empty range tests nothing: the bounds stored for it do not reach its first index.
    for (int32_t i = FIRSTPARAM; i <= LASTPARAM && !OOB; ++i) {
        if (i < 0 || !B.holds(i, i) || !B_MIN.holds(i, i) || !B_MAX.holds(i, i)) break;
        OOB = B[i] < B_MIN[i] || B[i] > B_MAX[i];
    }
    return OOB;
}

// These adapt objective to the single-argument TFUNCNVAR form that the optimisers call.
double OLS_OBJFUNC(const PVECTOR& B) { return objective(false, B); }
double WLS_OBJFUNC(const PVECTOR& B) { return objective(true, B); }

// The function argument is ignored: gradient takes the model and data from the globals.
void OLS_GRADIENT(TFUNCNVAR, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND, const PVECTOR& G) {
    gradient(false, B, LBOUND, UBOUND, G);
}
void WLS_GRADIENT(TFUNCNVAR, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND, const PVECTOR& G) {
    gradient(true, B, LBOUND, UBOUND, G);
}

void OLS_HESSGRAD(TFUNCNVAR, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND, const PVECTOR& G,
                  const PMATRIX& H) {
    hessgrad(false, B, LBOUND, UBOUND, G, H);
}
void WLS_HESSGRAD(TFUNCNVAR, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND, const PVECTOR& G,
                  const PMATRIX& H) {
    hessgrad(true, B, LBOUND, UBOUND, G, H);
}

// Checks every range, stores the problem in the globals, chooses the weighted or unweighted
// objective, gradient and matrix, and runs OPTALGO's optimiser, which leaves the fit in B. F_MIN
// is not passed back. A nonzero return is the optimiser's or this function's error code.
int32_t GENNLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, TREGMODE MODE, const PVECTOR& X,
                 const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t LBOUND, int32_t UBOUND,
                 int32_t MAXITER, double TOL, const PVECTOR& B, const PVECTOR& B_MIN,
                 const PVECTOR& B_MAX, const PMATRIX& V) {
    if (REGFUNC == nullptr || DERIVPROC == nullptr || FIRSTPOINT < 0 || N < FIRSTPOINT ||
        N > MAX_FLT || LBOUND < 0 || UBOUND < LBOUND || UBOUND > MAX_FLT ||
        !X.holds(FIRSTPOINT, N) || !Y.holds(FIRSTPOINT, N) ||
        (MODE == WEIGHTED && !W.holds(FIRSTPOINT, N)) || !B.holds(LBOUND, UBOUND) ||
        !B_MIN.holds(LBOUND, UBOUND) || !B_MAX.holds(LBOUND, UBOUND) ||
        !V.holds(LBOUND, UBOUND, LBOUND, UBOUND))
        return MAT_BAD_ARG;
    // Relies on the enumeration listing NL_MARQ first and NL_MH last.
    if (OPTALGO < NL_MARQ || OPTALGO > NL_MH) return MAT_BAD_ARG;

    // Must come before the optimisers run, because the objective functions read only the globals.
    SETGLOBALVAR(REGFUNC, DERIVPROC, MODE, X, Y, W, N, LBOUND, UBOUND, B_MIN, B_MAX);

    const TFUNCNVAR OBJFUNC = MODE == WEIGHTED ? WLS_OBJFUNC : OLS_OBJFUNC;
    const TGRADIENT GRADIENT = MODE == WEIGHTED ? WLS_GRADIENT : OLS_GRADIENT;
    const THESSGRAD HESSGRAD = MODE == WEIGHTED ? WLS_HESSGRAD : OLS_HESSGRAD;

    double F_MIN = 0.0;
    int32_t ERRCODE = 0;
    switch (OPTALGO) {
        case NL_MARQ:
            ERRCODE = optim::MARQUARDT(OBJFUNC, HESSGRAD, B, LBOUND, UBOUND, MAXITER, TOL, F_MIN, V);
            break;
        case NL_SIMP:
            ERRCODE = optim::SIMPLEX(OBJFUNC, B, LBOUND, UBOUND, MAXITER, TOL, F_MIN);
            break;
        case NL_BFGS:
            ERRCODE = optim::BFGS(OBJFUNC, GRADIENT, B, LBOUND, UBOUND, MAXITER, TOL, F_MIN, V);
            break;
        case NL_SA:
            ERRCODE = simopt::SIMANN(OBJFUNC, B, B_MIN, B_MAX, LBOUND, UBOUND, MAXITER, TOL, F_MIN);
            break;
        case NL_MH:
            ERRCODE = SIMULATE(OBJFUNC, B, B_MIN, B_MAX, LBOUND, UBOUND, F_MIN, V);
            break;
    }

    // Simplex and annealing do not fill V, so here V becomes the inverse of the Gauss-Newton
    // matrix at B. This is done only after a successful run.
    if ((OPTALGO == NL_SIMP || OPTALGO == NL_SA) && ERRCODE == 0) {
        PVECTOR G;
        PMATRIX H;
        DIMVECTOR(G, UBOUND);
        DIMMATRIX(H, UBOUND, UBOUND);
        // The optimiser's last evaluation need not have been at B: the model values the
        // matrix is built on are taken there.
        for (int32_t k = FIRSTPOINT; k <= NN; ++k) YYCALC[k] = REGFUNC1(XX[k], B);
        HESSGRAD(OBJFUNC, B, LBOUND, UBOUND, G, H);
        // A matrix that INVMAT cannot invert turns a successful fit into MAT_SINGUL.
        ERRCODE = INVMAT(H, LBOUND, UBOUND, V) != MAT_OK ? MAT_SINGUL : 0;
        DELVECTOR(G, UBOUND);
        DELMATRIX(H, UBOUND, UBOUND);
    }
    return ERRCODE;
}

// Unweighted fit; the empty weight vector is never read on the unweighted path.
int32_t NLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, const PVECTOR& X, const PVECTOR& Y,
              int32_t N, int32_t LBOUND, int32_t UBOUND, int32_t MAXITER, double TOL,
              const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX, const PMATRIX& V) {
    const PVECTOR noWeights;
    return GENNLFIT(REGFUNC, DERIVPROC, UNWEIGHTED, X, Y, noWeights, N, LBOUND, UBOUND, MAXITER,
                    TOL, B, B_MIN, B_MAX, V);
}

// Weighted fit; W must cover FIRSTPOINT..N or GENNLFIT rejects the call.
int32_t WNLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, const PVECTOR& X, const PVECTOR& Y,
               const PVECTOR& W, int32_t N, int32_t LBOUND, int32_t UBOUND, int32_t MAXITER,
               double TOL, const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX,
               const PMATRIX& V) {
    return GENNLFIT(REGFUNC, DERIVPROC, WEIGHTED, X, Y, W, N, LBOUND, UBOUND, MAXITER, TOL, B,
                    B_MIN, B_MAX, V);
}

// Draws the start point uniformly in the box and sets V to a diagonal with variance ((B_MAX -
// B_MIN) / 6)^2, then runs mcmc::HASTINGS, which leaves its result in B, F_MIN and the B_SIM
// draws. For example, bounds 0..6 give S = 1 and V[i][i] = 1.
int32_t SIMULATE(TFUNCNVAR OBJFUNC, const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX,
                 int32_t LBOUND, int32_t UBOUND, double& F_MIN, const PMATRIX& V) {
    if (LBOUND < 0 || UBOUND < LBOUND || !B.holds(LBOUND, UBOUND) || !B_MIN.holds(LBOUND, UBOUND) ||
        !B_MAX.holds(LBOUND, UBOUND) || !V.holds(LBOUND, UBOUND, LBOUND, UBOUND))
        return MAT_BAD_ARG;
    const int32_t NSIM = mcmc::MH_SAVEDSIM;
    PMATRIX B_SIM;
    DIMMATRIX(B_SIM, UBOUND, NSIM);

    for (int32_t i = LBOUND; i <= UBOUND; ++i)
        B[i] = B_MIN[i] + fmath::RANMAR() * (B_MAX[i] - B_MIN[i]);
    for (int32_t i = LBOUND; i <= UBOUND; ++i)
        for (int32_t j = LBOUND; j <= UBOUND; ++j) {
            if (i == j) {
                // The box width is taken as six standard deviations.
                const double S = (B_MAX[i] - B_MIN[i]) / 6.0;
                V[i][i] = S * S;
            } else {
                V[i][j] = 0.0;
            }
        }

    const int32_t ERRCODE = mcmc::HASTINGS(OBJFUNC, 2.0, B, V, LBOUND, UBOUND, B_SIM, B, F_MIN);
    // The draws are written only on success and only when a file name is set.
    if (ERRCODE == 0 && !MHFILE.empty()) SAVESIM(B_SIM, LBOUND, UBOUND);
    DELMATRIX(B_SIM, UBOUND, NSIM);
    return ERRCODE;
}

// Writes a title line, a header with one b<i> column per parameter, then one line per draw j =
// 1..MH_SAVEDSIM: the draw number in 5 characters and each value fixed at 14 characters with 6
// decimals. It does nothing if B_SIM does not cover the range.
void SAVESIM(const PMATRIX& B_SIM, int32_t LBOUND, int32_t UBOUND) {
    const int32_t NSIM = mcmc::MH_SAVEDSIM;
    if (LBOUND < 0 || !B_SIM.holds(LBOUND, UBOUND, 1, NSIM)) return;
    rtl::TextWriter F(MHFILE);
    F.writeln("Simulation (Metropolis-Hastings)");
    std::string line = " Iter";
    for (int32_t i = LBOUND; i <= UBOUND; ++i) line.append("             b").append(std::to_string(i));
    F.writeln(line);
    for (int32_t j = 1; j <= NSIM; ++j) {
        line = rtl::fmtInt(j, 5);
        for (int32_t i = LBOUND; i <= UBOUND; ++i)
            line.append(" ").append(rtl::fmtFixed64(B_SIM[i][j], 14, 6));
        F.writeln(line);
    }
    F.close();
}

}  // namespace regress
