#pragma once
// Nonlinear least squares y = f(x; B) over points Lb..Ub and parameters FirstPar..LastPar.
#include <cstdint>
#include <string>

#include "curvefit/utypes.h"

namespace unlfit {

inline constexpr float MAX_BOUND = 1000000.0f;
inline constexpr double MAX_FUNC = 1e30;

extern uint8_t MAXPARAM;            // 10
extern utypes::TOPTALGO OPTALGO;    // NL_MARQ
extern std::string MCFILE;          // "mcmc.txt"

utypes::TOPTALGO GETOPTALGO();

// Stores [ParamMin, ParamMax] for parameter I when I <= MAXPARAM and ParamMin < ParamMax.
void SETPARAMBOUNDS(uint8_t I, double ParamMin, double ParamMax);
// The pair that a fit would use for parameter I: the stored one, or -MAX_BOUND..MAX_BOUND
// when none is stored. False for I > MAXPARAM.
bool getParamBounds(int32_t I, double& ParamMin, double& ParamMax);

bool NULLPARAM(const utypes::TVector& B, int32_t Lb, int32_t Ub);

void NLFIT(utypes::TREGFUNC RegFunc, utypes::TDERIVPROC DerivProc, const utypes::TVector& X,
           const utypes::TVector& Y, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol,
           const utypes::TVector& B, int32_t FirstPar, int32_t LastPar, const utypes::TMatrix& V);
void WNLFIT(utypes::TREGFUNC RegFunc, utypes::TDERIVPROC DerivProc, const utypes::TVector& X,
            const utypes::TVector& Y, const utypes::TVector& S, int32_t Lb, int32_t Ub, int32_t MaxIter,
            double Tol, const utypes::TVector& B, int32_t FirstPar, int32_t LastPar, const utypes::TMatrix& V);
// The outcome is the error code: 0, NLMAXPAR, MATERRDIM, MATSING, NLNULLPAR or the optimiser's.
void GENNLFIT(utypes::TREGMODE Mode, utypes::TREGFUNC RegFunc, utypes::TDERIVPROC DerivProc,
              const utypes::TVector& X, const utypes::TVector& Y, const utypes::TVector& S, int32_t Lb,
              int32_t Ub, int32_t MaxIter, double Tol, const utypes::TVector& B, int32_t FirstPar,
              int32_t LastPar, const utypes::TMatrix& V);

void SETGLOBALVAR(utypes::TREGMODE Mode, utypes::TREGFUNC RegFunc, utypes::TDERIVPROC DerivProc,
                  const utypes::TVector& X, const utypes::TVector& Y, const utypes::TVector& S, int32_t Lb,
                  int32_t Ub, int32_t FirstPar, int32_t LastPar);
bool OUTOFBOUNDS(const utypes::TVector& B);

// Objective (sum of squares), gradient, and half gradient with half the Gauss-Newton Hessian,
// valid after a successful SETGLOBALVAR.
double OLS_OBJFUNC(const utypes::TVector& B);
double WLS_OBJFUNC(const utypes::TVector& B);
void OLS_GRADIENT(const utypes::TVector& B, const utypes::TVector& G);
void WLS_GRADIENT(const utypes::TVector& B, const utypes::TVector& G);
void OLS_HESSGRAD(const utypes::TVector& B, const utypes::TVector& G, const utypes::TMatrix& H);
void WLS_HESSGRAD(const utypes::TVector& B, const utypes::TVector& G, const utypes::TMatrix& H);

// Model values and residuals of the most recent objective evaluation.
const utypes::TVector& GYCALC();
const utypes::TVector& GR();

// Back to the state of a fresh program run (bounds and fit data dropped).
void resetState();

}  // namespace unlfit
