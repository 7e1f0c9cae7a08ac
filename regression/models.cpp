#include "regression/models.h"

#include <cmath>

#include "regression/fitlin.h"
#include "regression/fitmult.h"

namespace models {

using namespace matrices;

int32_t REGMODEL = 0;
int32_t VARMODEL = 0;

bool MODELAVAILABLE() { return REGMODEL == REG_LIN || REGMODEL == REG_MULT; }

void INITMODEL(int32_t REG_MODEL, int32_t VAR_MODEL, const PVECTOR& CSTPAR) {
    REGMODEL = REG_MODEL;
    VARMODEL = VAR_MODEL;
    if (REGMODEL == REG_MULT) fitmult::INITMODEL(CSTPAR);
}

std::string FUNCNAME() {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::FUNCNAME();
        case REG_MULT: return fitmult::FUNCNAME();
        default: return "";
    }
}

int32_t FIRSTPARAM() {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::FIRSTPARAM();
        case REG_MULT: return fitmult::FIRSTPARAM();
        default: return 0;
    }
}

int32_t LASTPARAM() {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::LASTPARAM();
        case REG_MULT: return fitmult::LASTPARAM();
        default: return -1;
    }
}

std::string PARAMNAME(int32_t I) {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::PARAMNAME(I);
        case REG_MULT: return fitmult::PARAMNAME(I);
        default: return "";
    }
}

double REGFUNC(double X, const PVECTOR& B) {
    return REGMODEL == REG_LIN ? fitlin::REGFUNC(X, B) : 0.0;
}

double REGFUNCNVAR(const PVECTOR& X, const PVECTOR& B) {
    return REGMODEL == REG_MULT ? fitmult::REGFUNC(X, B) : 0.0;
}

void DERIVPROC(regress::TREGFUNC REGFUNC, double X, double Y, const PVECTOR& B, const PVECTOR& D) {
    regress::NUMDERIV(REGFUNC, X, Y, B, D);
}

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PMATRIX& U, const PVECTOR& Y,
                 const PVECTOR& W, int32_t N, const PVECTOR& B, const PMATRIX& V) {
    switch (REGMODEL) {
        case REG_LIN: return fitlin::FITMODEL(METHOD, X, Y, W, N, B, V);
        case REG_MULT: return fitmult::FITMODEL(METHOD, U, Y, W, N, B, V);
        default: return MODEL_NOT_AVAILABLE;
    }
}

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
               bool INIT, int32_t MAXITER, double /*TOL*/, const PVECTOR& THETA, const PVECTOR& B,
               const PVECTOR& /*B_MIN*/, const PVECTOR& /*B_MAX*/, const PMATRIX& V,
               const PVECTOR& YCALC, const PVECTOR& S, regress::TREGTEST& TEST) {
    if (!MODELAVAILABLE()) return MODEL_NOT_AVAILABLE;
    const int32_t FIRST = FIRSTPARAM(), LAST = LASTPARAM();
    const bool weighted = VARMODEL != 0;
    if (N < 1 || N > MAX_FLT || LAST < FIRST || !Y.holds(1, N) || !YCALC.holds(1, N) ||
        !S.holds(1, N) || !THETA.holds(0, 0) || !B.holds(FIRST, LAST) ||
        !V.holds(FIRST, LAST, FIRST, LAST) || (weighted && !W.holds(1, N)))
        return MAT_BAD_ARG;
    if (REGMODEL == REG_MULT ? !U.holds(FIRST, LAST, 1, N) : !X.holds(1, N)) return MAT_BAD_ARG;

    // Work copy of the weights, from the caller's own vector.
    PVECTOR WW, XK;
    DIMVECTOR(WW, N);
    DIMVECTOR(XK, LAST);
    COPYVECTOR(WW, W, 0, W.holds(0, N) ? N : W.ubound());

    if (weighted) {
        double SOMW = 0.0;
        for (int32_t k = 1; k <= N; ++k) {
            if (1.0 + WW[k] == 0.0) return MAT_BAD_ARG;
            WW[k] = 1.0 / (1.0 + WW[k]);
            SOMW = SOMW + WW[k];
        }
        for (int32_t k = 1; k <= N; ++k) WW[k] = N * WW[k] / SOMW;
    }

    const int32_t METHOD = weighted ? 1 : 0;
    int32_t ERRCODE = INIT ? FITMODEL(METHOD, X, U, Y, WW, N, B, V) : 0;

    // The nonlinear refinement of the other models is not in the library yet.
    if (REGMODEL >= REG_FRAC && MAXITER > 0 && ERRCODE == 0) ERRCODE = MODEL_NOT_AVAILABLE;

    if (ERRCODE == 0) {
        for (int32_t k = 1; k <= N; ++k) {
            if (REGMODEL == REG_MULT) {
                COPYVECTORFROMCOL(XK, U, FIRST, LAST, k);
                YCALC[k] = REGFUNCNVAR(XK, B);
            } else {
                YCALC[k] = REGFUNC(X[k], B);
            }
        }
        if (weighted)
            regress::WREGTEST(Y, YCALC, WW, N, FIRST, LAST, V, TEST);
        else
            regress::REGTEST(Y, YCALC, N, FIRST, LAST, V, TEST);
        THETA[0] = TEST.VR;
        const double SD = std::sqrt(TEST.VR);
        for (int32_t k = 1; k <= N; ++k) S[k] = weighted ? SD / std::sqrt(WW[k]) : SD;
    }
    return ERRCODE;
}

}  // namespace models
