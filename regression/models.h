#pragma once
// Catalogue of regression models: selection by number, the model-generic questions and the
// complete weighted or unweighted fit with its tests.
#include <cstdint>
#include <string>

#include "regression/matrices.h"
#include "regression/regress.h"

namespace models {

using matrices::PMATRIX;
using matrices::PVECTOR;

inline constexpr int32_t REG_LIN = 0;
inline constexpr int32_t REG_MULT = 1;
inline constexpr int32_t REG_POL = 2;
inline constexpr int32_t REG_FRAC = 3;
inline constexpr int32_t REG_EXPO = 4;
inline constexpr int32_t REG_IEXPO = 5;
inline constexpr int32_t REG_EXLIN = 6;
inline constexpr int32_t REG_POWER = 7;
inline constexpr int32_t REG_MICH = 8;
inline constexpr int32_t REG_HILL = 9;
inline constexpr int32_t REG_LOGIS = 10;
inline constexpr int32_t REG_PKA = 11;
inline constexpr int32_t MAXMODEL = 11;

inline constexpr int32_t VAR_CONST = 0;
inline constexpr int32_t VAR_LIN = 1;
inline constexpr int32_t VAR_POL2 = 2;
inline constexpr int32_t VAR_POL3 = 3;
inline constexpr int32_t VAR_EXPO = 4;
inline constexpr int32_t VAR_POWER = 5;
inline constexpr int32_t MAXVARMODEL = 5;

// Result of a fit of a model number without a unit (5, or outside 0..11): nothing was fitted.
inline constexpr int32_t MODEL_NOT_AVAILABLE = -10;

// Selected model and variance model (0 = unweighted).
extern int32_t REGMODEL;  // 0
extern int32_t VARMODEL;  // 0

// True when the selected model number has a unit.
bool modelAvailable();

void INITMODEL(int32_t REG_MODEL, int32_t VAR_MODEL, const PVECTOR& CSTPAR);
// For a model without a unit: "" and the parameter range 0..-1.
std::string FUNCNAME();
int32_t FIRSTPARAM();
int32_t LASTPARAM();
std::string PARAMNAME(int32_t I);
// Model value of a one-variable model (0 for a model without a unit).
double REGFUNC(double X, const PVECTOR& B);
// Value of the multiple model for the variable values X[1..NVAR] (0 for other models).
double REGFUNCNVAR(const PVECTOR& X, const PVECTOR& B);
// Derivatives with respect to each parameter; the models without their own use
// regress::NUMDERIV.
void DERIVPROC(regress::TREGFUNC REGFUNC, double X, double Y, const PVECTOR& B, const PVECTOR& D);
// The selected model's own fit: METHOD 0 unweighted, 1 weighted; the one-variable models take
// X, the multiple model U.
int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PMATRIX& U, const PVECTOR& Y,
                 const PVECTOR& W, int32_t N, const PVECTOR& B, const PMATRIX& V);
// Number of parameters of the selected variance model.
int32_t LASTVARPARAM();

// The complete fit: weights from W (weighted variance models: w -> 1 / (1 + w), scaled to
// sum N), the model's own fit (skipped when INIT is false: B holds the start values), for
// models 3 to 11 with MAXITER > 0 the nonlinear refinement by regress::OPTALGO within
// B_MIN..B_MAX, the fitted values YCALC[1..N], the tests (V scaled by the residual variance;
// the multiple linear model counts the parameters its fit estimated, regress::RANK),
// THETA[0] := VR and the standard deviation S[k] of each observation.
// Returns 0 or the failing fit's code; on failure YCALC, S, THETA and TEST are left alone.
// MAT_BAD_ARG when a vector is too small for N observations or the parameters, or a read
// weight is -1.
int32_t WLSFIT(const PVECTOR& X, const PMATRIX& U, const PVECTOR& Y, const PVECTOR& W, int32_t N,
               bool INIT, int32_t MAXITER, double TOL, const PVECTOR& THETA, const PVECTOR& B,
               const PVECTOR& B_MIN, const PVECTOR& B_MAX, const PMATRIX& V,
               const PVECTOR& YCALC, const PVECTOR& S, regress::TREGTEST& TEST);

}  // namespace models
