/*
 * Routes every model-generic question to the unit of the model selected in the globals REGMODEL
 * and VARMODEL, so INITMODEL must run before any other call here, and every answer follows its
 * latest call. A number without a case gets a neutral answer: an empty name, the range 0..-1, the
 * value 0 or MODEL_NOT_AVAILABLE. WLSFIT drives a whole fit: it checks sizes and turns raw weights
 * into normalized ones, then calls the model's own FITMODEL. Nonlinear models are then refined by
 * regress::NLFIT or WNLFIT through REGFUNC and DERIVPROC from this file. It ends by filling fitted
 * values, test statistics and per-observation standard deviations.
 */
#include "regression/models.h"

#include <cmath>

#include "regression/fitexlin.h"
#include "regression/fitexpo.h"
#include "regression/fitfrac.h"
#include "regression/fithill.h"
#include "regression/fitlin.h"
#include "regression/fitlogis.h"
#include "regression/fitmich.h"
#include "regression/fitmult.h"
#include "regression/fitpka.h"
#include "regression/fitpoly.h"
#include "regression/fitpower.h"

namespace models {

using namespace matrices;

int32_t REGMODEL = 0;
int32_t VARMODEL = 0;

// Model 5 has no case in any dispatcher below, so it is excluded along with numbers outside
// 0..MAXMODEL.
bool modelAvailable() { return REGMODEL >= REG_LIN && REGMODEL <= MAXMODEL && REGMODEL != REG_IEXPO; }

// Neither number is checked here; only REG_MULT, REG_POL, REG_FRAC, REG_EXPO and REG_LOGIS receive
// CSTPAR, and the other models ignore it.
void INITMODEL(int32_t REG_MODEL, int32_t VAR_MODEL, const PVECTOR& CSTPAR) {
    REGMODEL = REG_MODEL;
    VARMODEL = VAR_MODEL;
    switch (REGMODEL) {
        case REG_MULT: fitmult::INITMODEL(CSTPAR); break;
        case REG_POL: fitpoly::INITMODEL(CSTPAR); break;
        case REG_FRAC: fitfrac::INITMODEL(CSTPAR); break;
        case REG_EXPO: fitexpo::INITMODEL(CSTPAR); break;
        case REG_LOGIS: fitlogis::INITMODEL(CSTPAR); break;
        default: break;
    }
}

std::string FUNCNAME() {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::FUNCNAME();
        case REG_MULT: return fitmult::FUNCNAME();
        case REG_POL: return fitpoly::FUNCNAME();
        case REG_FRAC: return fitfrac::FUNCNAME();
        case REG_EXPO: return fitexpo::FUNCNAME();
        case REG_EXLIN: return fitexlin::FUNCNAME();
        case REG_POWER: return fitpower::FUNCNAME();
        case REG_MICH: return fitmich::FUNCNAME();
        case REG_HILL: return fithill::FUNCNAME();
        case REG_LOGIS: return fitlogis::FUNCNAME();
        case REG_PKA: return fitpka::FUNCNAME();
        default: return "";
    }
}

int32_t FIRSTPARAM() {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::FIRSTPARAM();
        case REG_MULT: return fitmult::FIRSTPARAM();
        case REG_POL: return fitpoly::FIRSTPARAM();
        case REG_FRAC: return fitfrac::FIRSTPARAM();
        case REG_EXPO: return fitexpo::FIRSTPARAM();
        case REG_EXLIN: return fitexlin::FIRSTPARAM();
        case REG_POWER: return fitpower::FIRSTPARAM();
        case REG_MICH: return fitmich::FIRSTPARAM();
        case REG_HILL: return fithill::FIRSTPARAM();
        case REG_LOGIS: return fitlogis::FIRSTPARAM();
        case REG_PKA: return fitpka::FIRSTPARAM();
        default: return 0;
    }
}

int32_t LASTPARAM() {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::LASTPARAM();
        case REG_MULT: return fitmult::LASTPARAM();
        case REG_POL: return fitpoly::LASTPARAM();
        case REG_FRAC: return fitfrac::LASTPARAM();
        case REG_EXPO: return fitexpo::LASTPARAM();
        case REG_EXLIN: return fitexlin::LASTPARAM();
        case REG_POWER: return fitpower::LASTPARAM();
        case REG_MICH: return fitmich::LASTPARAM();
        case REG_HILL: return fithill::LASTPARAM();
        case REG_LOGIS: return fitlogis::LASTPARAM();
        case REG_PKA: return fitpka::LASTPARAM();
        default: return -1;
    }
}

std::string PARAMNAME(int32_t I) {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::PARAMNAME(I);
        case REG_MULT: return fitmult::PARAMNAME(I);
        case REG_POL: return fitpoly::PARAMNAME(I);
        case REG_FRAC: return fitfrac::PARAMNAME(I);
        case REG_EXPO: return fitexpo::PARAMNAME(I);
        case REG_EXLIN: return fitexlin::PARAMNAME(I);
        case REG_POWER: return fitpower::PARAMNAME(I);
        case REG_MICH: return fitmich::PARAMNAME(I);
        case REG_HILL: return fithill::PARAMNAME(I);
        case REG_LOGIS: return fitlogis::PARAMNAME(I);
        case REG_PKA: return fitpka::PARAMNAME(I);
        default: return "";
    }
}

// REG_MULT has no case here and yields 0; its value comes from REGFUNCNVAR with a vector of
// variables.
double REGFUNC(double X, const PVECTOR& B) {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::REGFUNC(X, B);
        case REG_POL: return fitpoly::REGFUNC(X, B);
        case REG_FRAC: return fitfrac::REGFUNC(X, B);
        case REG_EXPO: return fitexpo::REGFUNC(X, B);
        case REG_EXLIN: return fitexlin::REGFUNC(X, B);
        case REG_POWER: return fitpower::REGFUNC(X, B);
        case REG_MICH: return fitmich::REGFUNC(X, B);
        case REG_HILL: return fithill::REGFUNC(X, B);
        case REG_LOGIS: return fitlogis::REGFUNC(X, B);
        case REG_PKA: return fitpka::REGFUNC(X, B);
        default: return 0.0;
    }
}

double REGFUNCNVAR(const PVECTOR& X, const PVECTOR& B) {
    return REGMODEL == REG_MULT ? fitmult::REGFUNC(X, B) : 0.0;
}

// REG_LIN, REG_MULT and REG_POL take the default and get numerical derivatives of the REGFUNC
// passed in, which shadows models::REGFUNC inside this function. Some units also use the observed
// Y, others only X.
void DERIVPROC(regress::TREGFUNC REGFUNC, double X, double Y, const PVECTOR& B, const PVECTOR& D) {
    switch (REGMODEL) {
        case REG_FRAC: fitfrac::DERIVPROC(X, Y, B, D); break;
        case REG_EXPO: fitexpo::DERIVPROC(X, B, D); break;
        case REG_EXLIN: fitexlin::DERIVPROC(X, B, D); break;
        case REG_POWER: fitpower::DERIVPROC(X, Y, B, D); break;
        case REG_MICH: fitmich::DERIVPROC(X, Y, B, D); break;
        case REG_HILL: fithill::DERIVPROC(X, Y, B, D); break;
        case REG_LOGIS: fitlogis::DERIVPROC(X, B, D); break;
        case REG_PKA: fitpka::DERIVPROC(X, B, D); break;
        default: regress::NUMDERIV(REGFUNC, X, Y, B, D); break;
    }
}

// REG_EXLIN and REG_PKA ignore METHOD and W, and only the three linear models REG_LIN, REG_MULT
// and REG_POL receive V here.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PMATRIX& U, const PVECTOR& Y,
                 const PVECTOR& W, int32_t N, const PVECTOR& B, const PMATRIX& V) {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::FITMODEL(METHOD, X, Y, W, N, B, V);
        case REG_MULT: return fitmult::FITMODEL(METHOD, U, Y, W, N, B, V);
        case REG_POL: return fitpoly::FITMODEL(METHOD, X, Y, W, N, B, V);
        case REG_FRAC: return fitfrac::FITMODEL(METHOD, X, Y, W, N, B);
        case REG_EXPO: return fitexpo::FITMODEL(METHOD, X, Y, W, N, B);
        case REG_EXLIN: return fitexlin::FITMODEL(X, Y, N, B);
        case REG_POWER: return fitpower::FITMODEL(METHOD, X, Y, W, N, B);
        case REG_MICH: return fitmich::FITMODEL(METHOD, X, Y, W, N, B);
        case REG_HILL: return fithill::FITMODEL(METHOD, X, Y, W, N, B);
        case REG_LOGIS: return fitlogis::FITMODEL(METHOD, X, Y, W, N, B);
        case REG_PKA: return fitpka::FITMODEL(X, Y, N, B);
        default: return MODEL_NOT_AVAILABLE;
    }
}

// VAR_CONST, and any number without a case, give 0 parameters.
int32_t LASTVARPARAM() {
    switch (VARMODEL) {
        case VAR_LIN: return 1;
        case VAR_POL2: return 2;
        case VAR_POL3: return 3;
        case VAR_EXPO: return 1;
        case VAR_POWER: return 1;
        default: return 0;
    }
}

int32_t WLSFIT(const PVECTOR& X, const PMATRIX& U, const PVECTOR& Y, const PVECTOR& W, int32_t N,
               bool INIT, int32_t MAXITER, double TOL, const PVECTOR& THETA, const PVECTOR& B,
               const PVECTOR& B_MIN, const PVECTOR& B_MAX, const PMATRIX& V,
               const PVECTOR& YCALC, const PVECTOR& S, regress::TREGTEST& TEST) {
    if (!modelAvailable()) return MODEL_NOT_AVAILABLE;
    const int32_t FIRST = FIRSTPARAM(), LAST = LASTPARAM();
    // Any nonzero VARMODEL, not only 1..MAXVARMODEL, switches to weighted fitting.
    const bool weighted = VARMODEL != 0;
    // W is checked only when weighted, so an unweighted fit accepts any W.
    if (N < 1 || N > MAX_FLT || LAST < FIRST || !Y.holds(1, N) || !YCALC.holds(1, N) ||
        !S.holds(1, N) || !THETA.holds(0, 0) || !B.holds(FIRST, LAST) ||
        !V.holds(FIRST, LAST, FIRST, LAST) || (weighted && !W.holds(1, N)))
        return MAT_BAD_ARG;
    // U is indexed by parameter, then observation: rows FIRST..LAST, with column k holding the
    // variables of observation k.
    if (REGMODEL == REG_MULT ? !U.holds(FIRST, LAST, 1, N) : !X.holds(1, N)) return MAT_BAD_ARG;

    // Work copy of the weights, from the caller's own vector.
    PVECTOR WW, XK;
    DIMVECTOR(WW, N);
    DIMVECTOR(XK, LAST);
    // Copies indices 0..N, or only up to W's upper bound when W is shorter, which an unweighted
    // fit may pass.
    COPYVECTOR(WW, W, 0, W.holds(0, N) ? N : W.ubound());

    if (weighted) {
        double SOMW = 0.0;
        for (int32_t k = 1; k <= N; ++k) {
            if (1.0 + WW[k] == 0.0) return MAT_BAD_ARG;
            // Raw w becomes 1/(1+w), then is scaled so the weights sum to N: N = 2 with w = 0 and
            // 1 gives 1 and 0.5, sum 1.5, final weights 1.333 and 0.667.
            WW[k] = 1.0 / (1.0 + WW[k]);
            SOMW = SOMW + WW[k];
        }
        for (int32_t k = 1; k <= N; ++k) WW[k] = N * WW[k] / SOMW;
    }

    const int32_t METHOD = weighted ? 1 : 0;
    // With INIT false, ERRCODE starts at 0 and B is used as passed, so the nonlinear refinement
    // starts from the caller's values.
    int32_t ERRCODE = INIT ? FITMODEL(METHOD, X, U, Y, WW, N, B, V) : 0;
    // The multiple linear model counts the directions its fit kept, as R's lm does.
    const int32_t ESTIMATED = REGMODEL == REG_MULT && INIT && ERRCODE == 0 ? regress::RANK : 0;

    // Models from REG_FRAC upward are the nonlinear ones (5 is excluded by modelAvailable);
    // MAXITER 0 keeps the start estimates.
    if (REGMODEL >= REG_FRAC && MAXITER > 0 && ERRCODE == 0) {
        if (weighted)
            ERRCODE = regress::WNLFIT(REGFUNC, DERIVPROC, X, Y, WW, N, FIRST, LAST, MAXITER, TOL, B,
                                      B_MIN, B_MAX, V);
        else
            ERRCODE = regress::NLFIT(REGFUNC, DERIVPROC, X, Y, N, FIRST, LAST, MAXITER, TOL, B,
                                     B_MIN, B_MAX, V);
    }

    if (ERRCODE == 0) {
        for (int32_t k = 1; k <= N; ++k) {
            if (REGMODEL == REG_MULT) {
                // Column k of U, rows FIRST..LAST, becomes the variable vector of observation k.
                COPYVECTORFROMCOL(XK, U, FIRST, LAST, k);
                YCALC[k] = REGFUNCNVAR(XK, B);
            } else {
                YCALC[k] = REGFUNC(X[k], B);
            }
        }
        if (weighted)
            regress::WREGTEST(Y, YCALC, WW, N, FIRST, LAST, V, TEST, ESTIMATED);
        else
            regress::REGTEST(Y, YCALC, N, FIRST, LAST, V, TEST, ESTIMATED);
        THETA[0] = TEST.VR;
        const double SD = std::sqrt(TEST.VR);
        // When weighted, an observation's standard deviation grows as its weight falls, e.g. VR =
        // 4 and WW[k] = 0.667 give S[k] = 2 / 0.816 ≈ 2.45; when unweighted, every S[k] is 2.
        for (int32_t k = 1; k <= N; ++k) S[k] = weighted ? SD / std::sqrt(WW[k]) : SD;
    }
    return ERRCODE;
}

}  // namespace models
