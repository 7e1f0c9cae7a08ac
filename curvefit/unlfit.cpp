/*
 * Fits a model y = f(x; B) by least squares, optionally weighted by 1/S². SETGLOBALVAR stores the
 * data, model callbacks, index ranges and parameter bounds in the file-level State st, because the
 * objective, gradient and Hessian callbacks handed to the optimisers receive only B. GENNLFIT
 * validates and stores the inputs, picks the OLS or WLS callbacks and runs the optimiser chosen by
 * OPTALGO. For every optimiser except Marquardt it then rebuilds V at the final B. The objective
 * writes GYCALC and GR, which the gradient and Hessian routines read back, so those routines are
 * valid only after an objective call at the same B.
 */
#include "curvefit/unlfit.h"

#include "curvefit/ubfgs.h"
#include "curvefit/ugausjor.h"
#include "curvefit/ugenalg.h"
#include "curvefit/umarq.h"
#include "curvefit/usimann.h"
#include "curvefit/usimplex.h"

namespace unlfit {

using namespace utypes;

// The bound vectors are sized from this value the first time they are needed and are not resized
// while non-empty, so a change takes effect only after resetState.
uint8_t MAXPARAM = 10;
TOPTALGO OPTALGO = NL_MARQ;
std::string MCFILE = "mcmc.txt";

namespace {

// GW holds the weights 1/S², and GD receives one point's partial derivatives from GDERIVPROC.
struct State {
    TVector GBMIN, GBMAX;
    TVector GX, GY, GW, GYCALC, GR, GD;
    int32_t GLB = 0, GUB = 0, GFIRSTPAR = 0, GLASTPAR = 0;
    TREGFUNC GREGFUNC = nullptr;
    TDERIVPROC GDERIVPROC = nullptr;
};

State st;

void ensureBounds() {
    if (st.GBMIN.empty()) DIMVECTOR(st.GBMIN, MAXPARAM);
    if (st.GBMAX.empty()) DIMVECTOR(st.GBMAX, MAXPARAM);
}

template <bool Weighted>
double objective(const TVector& B) {
    // Parameters outside their bounds get the cap value, which pushes minimisers back inside.
    if (OUTOFBOUNDS(B)) return MAX_FUNC;
    double Sum = 0.0;
    for (int32_t k = st.GLB; k <= st.GUB; ++k) {
        st.GYCALC[k] = st.GREGFUNC(st.GX[k], B);
        st.GR[k] = st.GY[k] - st.GYCALC[k];
        Sum += Weighted ? st.GW[k] * (st.GR[k] * st.GR[k]) : st.GR[k] * st.GR[k];
        // Once the cap is passed the remaining points are skipped, so their GYCALC and GR keep
        // values from an earlier call.
        if (Sum > MAX_FUNC) break;
    }
    return Sum > MAX_FUNC ? MAX_FUNC : Sum;
}

template <bool Weighted>
void gradient(const TVector& B, const TVector& G) {
    // The result is -2·Σ w·r·∂f/∂Bi, the gradient of the weighted sum of squares.
    for (int32_t i = st.GFIRSTPAR; i <= st.GLASTPAR; ++i) G[i] = 0.0;
    for (int32_t k = st.GLB; k <= st.GUB; ++k) {
        st.GDERIVPROC(st.GX[k], st.GYCALC[k], B, st.GD);
        const double R = Weighted ? st.GW[k] * st.GR[k] : st.GR[k];
        for (int32_t i = st.GFIRSTPAR; i <= st.GLASTPAR; ++i) G[i] -= st.GD[i] * R;
    }
    for (int32_t i = st.GFIRSTPAR; i <= st.GLASTPAR; ++i) G[i] = 2.0 * G[i];
}

template <bool Weighted>
void hessgrad(const TVector& B, const TVector& G, const TMatrix& H) {
    const int32_t p0 = st.GFIRSTPAR, p1 = st.GLASTPAR;
    for (int32_t i = p0; i <= p1; ++i) {
        G[i] = 0.0;
        // Only the upper triangle is summed; the loop at the end mirrors it below the diagonal.
        for (int32_t j = i; j <= p1; ++j) H[i][j] = 0.0;
    }
    for (int32_t k = st.GLB; k <= st.GUB; ++k) {
        st.GDERIVPROC(st.GX[k], st.GYCALC[k], B, st.GD);
        const double W = Weighted ? st.GW[k] : 1.0;
        const double R = Weighted ? st.GW[k] * st.GR[k] : st.GR[k];
        for (int32_t i = p0; i <= p1; ++i) {
            // G and H share one derivative call per point: H uses the weight w, and G uses the
            // weighted residual w·r.
            G[i] -= st.GD[i] * R;
            for (int32_t j = i; j <= p1; ++j) H[i][j] += W * st.GD[i] * st.GD[j];
        }
    }
    for (int32_t i = p0 + 1; i <= p1; ++i)
        for (int32_t j = p0; j < i; ++j) H[i][j] = H[j][i];
}

}  // namespace

TOPTALGO GETOPTALGO() { return OPTALGO; }

void SETPARAMBOUNDS(uint8_t I, double ParamMin, double ParamMax) {
    ensureBounds();
    // The bound vectors are sized before the check, so they exist even after a rejected call; a
    // pair with ParamMin ≥ ParamMax, or with a NaN, is ignored.
    if (I > MAXPARAM || !(ParamMin < ParamMax)) return;
    st.GBMIN[I] = ParamMin;
    st.GBMAX[I] = ParamMax;
}

bool getParamBounds(int32_t I, double& ParamMin, double& ParamMax) {
    if (I < 0 || I > MAXPARAM) return false;
    ensureBounds();
    // An equal or inverted stored pair counts as no stored bounds.
    if (st.GBMIN[I] >= st.GBMAX[I]) {
        ParamMin = -MAX_BOUND;
        ParamMax = MAX_BOUND;
    } else {
        ParamMin = st.GBMIN[I];
        ParamMax = st.GBMAX[I];
    }
    return true;
}

bool NULLPARAM(const TVector& B, int32_t Lb, int32_t Ub) {
    int32_t i = Lb;
    // Because this is a do-while loop, B[Lb] is tested even when Ub < Lb.
    do {
        if (B[i] == 0.0) return true;
        ++i;
    } while (i <= Ub);
    return false;
}

void SETGLOBALVAR(TREGMODE Mode, TREGFUNC RegFunc, TDERIVPROC DerivProc, const TVector& X, const TVector& Y,
                  const TVector& S, int32_t Lb, int32_t Ub, int32_t FirstPar, int32_t LastPar) {
    if (LastPar > MAXPARAM) {
        SETERRCODE(NLMAXPAR);
        return;
    }
    // There must be more points than parameters: three parameters need at least four points.
    if (Ub - Lb + 1 <= LastPar - FirstPar + 1) {
        SETERRCODE(MATERRDIM);
        return;
    }
    // A weighted fit needs every S positive, since the weights are 1/S².
    if (Mode == WLS)
        for (int32_t k = Lb; k <= Ub; ++k)
            if (S[k] <= 0.0) {
                SETERRCODE(MATSING);
                return;
            }

    st.GX = X;
    st.GY = Y;
    DIMVECTOR(st.GW, Ub);
    DIMVECTOR(st.GYCALC, Ub);
    DIMVECTOR(st.GR, Ub);
    // For OLS the weight vector is left as DIMVECTOR made it; the unweighted callbacks never read
    // it.
    if (Mode == WLS)
        for (int32_t k = Lb; k <= Ub; ++k) st.GW[k] = 1.0 / (S[k] * S[k]);

    ensureBounds();
    // Parameters without a valid stored pair get -MAX_BOUND..MAX_BOUND, which also gives the SA
    // and GA optimisers a finite range.
    for (int32_t i = FirstPar; i <= LastPar; ++i)
        if (st.GBMIN[i] >= st.GBMAX[i]) {
            st.GBMIN[i] = -MAX_BOUND;
            st.GBMAX[i] = MAX_BOUND;
        }

    DIMVECTOR(st.GD, LastPar);
    st.GLB = Lb;
    st.GUB = Ub;
    st.GFIRSTPAR = FirstPar;
    st.GLASTPAR = LastPar;
    st.GREGFUNC = RegFunc;
    st.GDERIVPROC = DerivProc;
    SETERRCODE(MATOK);
}

bool OUTOFBOUNDS(const TVector& B) {
    for (int32_t i = st.GFIRSTPAR; i <= st.GLASTPAR; ++i)
        if (B[i] < st.GBMIN[i] || B[i] > st.GBMAX[i]) return true;
    return false;
}

double OLS_OBJFUNC(const TVector& B) { return objective<false>(B); }
double WLS_OBJFUNC(const TVector& B) { return objective<true>(B); }
void OLS_GRADIENT(const TVector& B, const TVector& G) { gradient<false>(B, G); }
void WLS_GRADIENT(const TVector& B, const TVector& G) { gradient<true>(B, G); }
void OLS_HESSGRAD(const TVector& B, const TVector& G, const TMatrix& H) { hessgrad<false>(B, G, H); }
void WLS_HESSGRAD(const TVector& B, const TVector& G, const TMatrix& H) { hessgrad<true>(B, G, H); }

const TVector& GYCALC() { return st.GYCALC; }
const TVector& GR() { return st.GR; }

void GENNLFIT(TREGMODE Mode, TREGFUNC RegFunc, TDERIVPROC DerivProc, const TVector& X, const TVector& Y,
              const TVector& S, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, const TVector& B,
              int32_t FirstPar, int32_t LastPar, const TMatrix& V) {
    SETGLOBALVAR(Mode, RegFunc, DerivProc, X, Y, S, Lb, Ub, FirstPar, LastPar);
    if (MATHERR() != MATOK) return;

    // Optimisers listed before NL_SA in TOPTALGO refuse a starting B that contains a zero
    // parameter; SA and GA are given the bound vectors instead.
    if (OPTALGO < NL_SA && NULLPARAM(B, FirstPar, LastPar)) {
        SETERRCODE(NLNULLPAR);
        return;
    }

    const TFUNCNVAR Func = Mode == WLS ? WLS_OBJFUNC : OLS_OBJFUNC;
    const TGRADIENT Gradient = Mode == WLS ? WLS_GRADIENT : OLS_GRADIENT;
    const THESSGRAD HessGrad = Mode == WLS ? WLS_HESSGRAD : OLS_HESSGRAD;
    TVector G;
    DIMVECTOR(G, LastPar);

    double F_min = 0.0, Det = 0.0;
    switch (OPTALGO) {
        case NL_MARQ:
            umarq::MARQUARDT(Func, HessGrad, B, FirstPar, LastPar, MaxIter, Tol, F_min, G, V, Det);
            return;  // it leaves V set
        case NL_SIMP:
            usimplex::SIMPLEX(Func, B, FirstPar, LastPar, MaxIter, Tol, F_min);
            break;
        case NL_BFGS:
            ubfgs::BFGS(Func, Gradient, B, FirstPar, LastPar, MaxIter, Tol, F_min, G, V);
            break;
        case NL_SA:
            usimann::SIMANN(Func, B, st.GBMIN, st.GBMAX, FirstPar, LastPar, F_min);
            break;
        case NL_GA:
            ugenalg::GENALG(Func, B, st.GBMIN, st.GBMAX, FirstPar, LastPar, F_min);
            break;
    }

    // V is rebuilt only after an OPTOK result: HessGrad fills V with the Gauss-Newton matrix at B,
    // and GAUSSJORDAN then works on it in place, leaving the determinant in Det.
    if (MATHERR() == OPTOK) {
        // The Gauss-Newton routine reuses the residuals of the latest evaluation, which these
        // optimisers leave at some trial point: evaluate at B first.
        Func(B);
        HessGrad(B, G, V);
        ugausjor::GAUSSJORDAN(V, FirstPar, LastPar, LastPar, Det);
    }
}

void NLFIT(TREGFUNC RegFunc, TDERIVPROC DerivProc, const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub,
           int32_t MaxIter, double Tol, const TVector& B, int32_t FirstPar, int32_t LastPar, const TMatrix& V) {
    // An empty S is passed; in OLS mode SETGLOBALVAR never reads it.
    GENNLFIT(OLS, RegFunc, DerivProc, X, Y, TVector(), Lb, Ub, MaxIter, Tol, B, FirstPar, LastPar, V);
}

void WNLFIT(TREGFUNC RegFunc, TDERIVPROC DerivProc, const TVector& X, const TVector& Y, const TVector& S,
            int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, const TVector& B, int32_t FirstPar,
            int32_t LastPar, const TMatrix& V) {
    GENNLFIT(WLS, RegFunc, DerivProc, X, Y, S, Lb, Ub, MaxIter, Tol, B, FirstPar, LastPar, V);
}

// Replaces st with a fresh State, dropping the stored bounds, data and callbacks.
void resetState() { st = State(); }

}  // namespace unlfit
