#pragma once
// Least-squares fits of the regression library: straight line, multiple linear regression
// (normal equations or singular value decomposition) and polynomial, unweighted or weighted.
// Every fit returns the coefficients B and the unscaled covariance V = (X'WX)^-1.
#include <cstdint>

#include <string>
#include <vector>

#include "regression/matrices.h"
#include "regression/optim.h"

namespace regress {

using matrices::PMATRIX;
using matrices::PVECTOR;

enum TREGMODE : int32_t { UNWEIGHTED = 0, WEIGHTED = 1 };
enum TREGALGO : int32_t { GAUSS_JORDAN = 0, SVD = 1 };

// Unit settings: road of the multiple regression, and the first observation every fit uses.
extern TREGALGO REGALGO;   // SVD
extern int32_t FIRSTPOINT;  // 1

// Number of directions the last multiple regression of this thread kept: the number of
// parameters unless the singular value road zeroed a singular value (dependent columns,
// minimum-norm coefficients).
extern thread_local int32_t RANK;

// Relative threshold for small singular values: N x 2^-52 (formed in 32-bit floating point).
double TOLSVD(int32_t N);

// Every fit returns matrices::MAT_OK or a failure code; a failure leaves B and V as given unless
// noted. Refused with MAT_BAD_ARG before any work: observations FIRSTPOINT..N or variables
// 1..NVAR outside the vectors and matrices given, coefficient vector or covariance matrix too
// small, fewer observations than parameters, a negative weight, or data that are not finite.

// Straight line y = B[0] + B[1].x; MAT_SINGUL when the determinant is not positive.
int32_t GENLINFIT(TREGMODE MODE, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                  const PVECTOR& B, const PMATRIX& V);
int32_t LINFIT(const PVECTOR& X, const PVECTOR& Y, int32_t N, const PVECTOR& B, const PMATRIX& V);
int32_t WLINFIT(const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N, const PVECTOR& B,
                const PMATRIX& V);

// Multiple regression; X[j][k] is variable j (1..NVAR) at observation k. Coefficients run
// 0..NVAR with the constant term (B[0]) and 1..NVAR without.
// Both roads scale every column by a power of two first (exact) and unscale B and V after,
// so the results do not depend on the units of the variables.
// Normal equations and Gauss-Jordan: MAT_SINGUL (B and V unchanged) when the scaled normal
// matrix is singular to 2^-52 or its inverse has a variance that is not positive.
int32_t GAUSS_GENMULFIT(TREGMODE MODE, const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W,
                        int32_t N, int32_t NVAR, bool CONSTERM, const PVECTOR& B, const PMATRIX& V);
// Singular value decomposition of the design matrix, small singular values zeroed (TOLSVD,
// relative to the scaled columns): dependent columns give the solution of smallest norm in
// the caller's units, and RANK falls below the number of parameters. MAT_NON_CONV when the
// decomposition fails or yields values that are not finite.
int32_t SVD_GENMULFIT(TREGMODE MODE, const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W,
                      int32_t N, int32_t NVAR, bool CONSTERM, const PVECTOR& B, const PMATRIX& V);
// The road chosen by REGALGO.
int32_t GENMULFIT(TREGMODE MODE, const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                  int32_t NVAR, bool CONSTERM, const PVECTOR& B, const PMATRIX& V);
int32_t MULFIT(const PMATRIX& X, const PVECTOR& Y, int32_t N, int32_t NVAR, bool CONSTERM,
               const PVECTOR& B, const PMATRIX& V);
int32_t WMULFIT(const PMATRIX& X, const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t NVAR,
                bool CONSTERM, const PVECTOR& B, const PMATRIX& V);

// Powers of x: U[i][k] := X[k]^i for i = 1..DEG, k = FIRSTPOINT..N (nothing when out of range).
void POWMAT(const PVECTOR& X, int32_t N, int32_t DEG, const PMATRIX& U);
// Polynomial of degree DEG as a multiple regression on the powers of x, with constant term.
int32_t GENPOLFIT(TREGMODE MODE, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                  int32_t DEG, const PVECTOR& B, const PMATRIX& V);
int32_t POLFIT(const PVECTOR& X, const PVECTOR& Y, int32_t N, int32_t DEG, const PVECTOR& B,
               const PMATRIX& V);
int32_t WPOLFIT(const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t DEG,
                const PVECTOR& B, const PMATRIX& V);

// ---- Regression tests -------------------------------------------------------------------

// Summary tests of a fit. "Parameters" counts those the fit estimated: every parameter, or the
// rank of a linear fit that dropped directions (dependent columns), as R's lm counts them.
struct TREGTEST {
    double VR = 0;    // residual variance SSE / (observations - parameters)
    double R2 = 0;    // coefficient of determination SSR / SST
    double R2A = 0;   // adjusted coefficient of determination
    double F = 0;     // variance ratio (SSR / (parameters - 1)) / VR
    double PROB = 0;  // probability of a larger F
};

// Fills TEST from the observations FIRSTPOINT..N and the parameters LBOUND..UBOUND, and
// multiplies V (LBOUND..UBOUND square) by TEST.VR. R2 is SSR / SST, or 1 - SSE / SST where the
// first exceeds 1 while SST = SSR + SSE to about 2^-20 (rounding in a least-squares fit with a
// constant term). Without a degree of freedom left: VR 0,
// R2 1, R2A 0, F 0, PROB 1 and V all zeros. An exact fit (VR = 0) gives F = MAXNUM, PROB 0.
// Where the ratios have no value the fields say so instead of dividing by zero: a response
// without variation (SST = 0) gives R2 and R2A not-a-number (outside 0..1, so a report
// leaves them out); a model of one parameter gives F = 0 and PROB = 1.
// ESTIMATED is the number of parameters the fit estimated (RANK after a multiple regression that
// zeroed a singular value); 0 or more than UBOUND - LBOUND + 1 counts every parameter.
// Returns MAT_OK, or MAT_BAD_ARG (nothing changed) when a range does not fit the vectors.
int32_t GENREGTEST(TREGMODE MODE, const PVECTOR& Y, const PVECTOR& YCALC, const PVECTOR& W,
                   int32_t N, int32_t LBOUND, int32_t UBOUND, const PMATRIX& V, TREGTEST& TEST,
                   int32_t ESTIMATED = 0);
int32_t REGTEST(const PVECTOR& Y, const PVECTOR& YCALC, int32_t N, int32_t LBOUND, int32_t UBOUND,
                const PMATRIX& V, TREGTEST& TEST, int32_t ESTIMATED = 0);
int32_t WREGTEST(const PVECTOR& Y, const PVECTOR& YCALC, const PVECTOR& W, int32_t N,
                 int32_t LBOUND, int32_t UBOUND, const PMATRIX& V, TREGTEST& TEST,
                 int32_t ESTIMATED = 0);
// The tests of a fit from its sums of squares about the mean (SST, SSR) and of the residuals
// (SSE), as GENREGTEST fills them, with NPAR the parameters estimated; V is left to the caller.
void setRegTest(int32_t NOBS, int32_t NPAR, double SST, double SSR, double SSE, TREGTEST& TEST);
// The parameters a test counts: ESTIMATED when it is 1..NPAR, else NPAR.
inline int32_t estimatedParameters(int32_t NPAR, int32_t ESTIMATED) {
    return ESTIMATED >= 1 && ESTIMATED < NPAR ? ESTIMATED : NPAR;
}
// Standard deviation, Student t and two-sided probability of every parameter, from the
// scaled V; a parameter whose variance is not positive gets 0, 0 and 1. The residual degrees
// of freedom are the observations less the parameters estimated (ESTIMATED as in GENREGTEST).
int32_t PARAMTEST(const PVECTOR& B, const PMATRIX& V, int32_t N, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& S, const PVECTOR& T, const PVECTOR& PROB, int32_t ESTIMATED = 0);

// ---- Model functions --------------------------------------------------------------------

// A model value at X for the parameters B.
using TREGFUNC = double (*)(double X, const PVECTOR& B);
// Derivatives of a model at X (Y its value there) with respect to each parameter, into D.
using TDERIVPROC = void (*)(TREGFUNC REGFUNC, double X, double Y, const PVECTOR& B, const PVECTOR& D);

// Parameter range of the numerical derivative (set by the nonlinear fits).
extern int32_t FIRSTPARAM;  // 0
extern int32_t LASTPARAM;   // 1

// Forward-difference derivatives over FIRSTPARAM..LASTPARAM with the relative step 2^-26.
// A parameter of exactly 0 has no relative step: it is moved by 2^-26 itself.
void NUMDERIV(TREGFUNC REGFUNC, double X, double Y, const PVECTOR& B, const PVECTOR& D);

// ---- Nonlinear least squares ------------------------------------------------------------

// Optimiser of the nonlinear fits.
enum TOPTALGO : int32_t { NL_MARQ = 0, NL_SIMP = 1, NL_BFGS = 2, NL_SA = 3, NL_MH = 4 };

using TFUNCNVAR = optim::TFUNCNVAR;
using TGRADIENT = optim::TGRADIENT;
using THESSGRAD = optim::THESSGRAD;

// Settings.
extern TOPTALGO OPTALGO;   // NL_MARQ
extern std::string MHFILE;  // "": file of the Metropolis-Hastings samples; empty writes none

// Value of the objective outside the bounds, and its ceiling.
inline constexpr double MAX_FUNC = 1e30;

// The problem stored by SETGLOBALVAR, kept until the next one: copies of the data, the model
// values of the last objective evaluation, the bounds and the model.
extern PVECTOR XX, YY, WW, YYCALC;
extern int32_t NN;  // 1: upper bound of the data copies
extern PVECTOR PARAMMIN, PARAMMAX;
extern TREGFUNC REGFUNC1;
extern TDERIVPROC DERIVPROC1;

// Stores the data (X, Y over FIRSTPOINT..N; W too when weighted, otherwise WW stays), the
// bounds over LBOUND..UBOUND and the model; FIRSTPARAM := LBOUND, LASTPARAM := UBOUND.
void SETGLOBALVAR(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, TREGMODE MODE, const PVECTOR& X,
                  const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& B_MIN, const PVECTOR& B_MAX);
// True when some B[i], i = FIRSTPARAM..LASTPARAM, lies outside B_MIN[i]..B_MAX[i]. Indices
// the vectors do not hold are not tested.
bool OUTOFBOUNDS(const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX);
// (Weighted) sum of squared residuals of the stored problem; the model values stay in YYCALC.
// MAX_FUNC out of bounds (YYCALC untouched), when the sum passes MAX_FUNC, or when it is not
// a number.
double OLS_OBJFUNC(const PVECTOR& B);
double WLS_OBJFUNC(const PVECTOR& B);
// Gradient of the sum of squares from the model values in YYCALC (evaluate the objective at
// B first).
void OLS_GRADIENT(TFUNCNVAR FUNC, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& G);
void WLS_GRADIENT(TFUNCNVAR FUNC, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& G);
// Half the gradient and the Gauss-Newton matrix J'J (J'WJ): H^-1 is the unscaled covariance.
void OLS_HESSGRAD(TFUNCNVAR FUNC, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& G, const PMATRIX& H);
void WLS_HESSGRAD(TFUNCNVAR FUNC, const PVECTOR& B, int32_t LBOUND, int32_t UBOUND,
                  const PVECTOR& G, const PMATRIX& H);

// Nonlinear fit by OPTALGO from the start values in B, within B_MIN..B_MAX, parameters
// LBOUND..UBOUND. Returns the optimiser's code (0 on success), MAT_SINGUL when the
// Gauss-Newton matrix after the simplex or annealing is singular, or MAT_BAD_ARG (nothing
// done) when a range does not fit the vectors given. B receives the estimate, V the
// optimiser's matrix (after the simplex and annealing the inverse Gauss-Newton matrix at B).
int32_t GENNLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, TREGMODE MODE, const PVECTOR& X,
                 const PVECTOR& Y, const PVECTOR& W, int32_t N, int32_t LBOUND, int32_t UBOUND,
                 int32_t MAXITER, double TOL, const PVECTOR& B, const PVECTOR& B_MIN,
                 const PVECTOR& B_MAX, const PMATRIX& V);
int32_t NLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, const PVECTOR& X, const PVECTOR& Y,
              int32_t N, int32_t LBOUND, int32_t UBOUND, int32_t MAXITER, double TOL,
              const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX, const PMATRIX& V);
int32_t WNLFIT(TREGFUNC REGFUNC, TDERIVPROC DERIVPROC, const PVECTOR& X, const PVECTOR& Y,
               const PVECTOR& W, int32_t N, int32_t LBOUND, int32_t UBOUND, int32_t MAXITER,
               double TOL, const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX,
               const PMATRIX& V);

// Bayesian fit: start drawn uniformly inside the bounds, start covariance ((max - min) / 6)^2
// on the diagonal, Metropolis-Hastings at temperature 2. B receives the mean of the last
// cycle's kept samples, V their covariance, F_MIN the least objective sampled. Writes the
// sample file when the sampler succeeds and MHFILE is not empty.
int32_t SIMULATE(TFUNCNVAR OBJFUNC, const PVECTOR& B, const PVECTOR& B_MIN, const PVECTOR& B_MAX,
                 int32_t LBOUND, int32_t UBOUND, double& F_MIN, const PMATRIX& V);
// Writes the kept samples B_SIM[LBOUND..UBOUND][1..MH_SAVEDSIM] to MHFILE.
void SAVESIM(const PMATRIX& B_SIM, int32_t LBOUND, int32_t UBOUND);

// ---- Multiple regression on a column-major design ---------------------------------------

// The two steps that both layouts of the singular value road share: the power of two that
// brings a column's largest magnitude into [1, 2), and the projection of B and V off the null
// space of the zeroed singular values (V1 the right singular vectors of the scaled columns).
double powerOfTwoBelow(double big);
void dropNullSpace(const PMATRIX& V1, const PVECTOR& S, const PVECTOR& C, int32_t LB, int32_t NV,
                   const PVECTOR& B, const PMATRIX& V);

// Most parameters of svdMulfitCols.
inline constexpr int32_t MULFITMAXPAR = 512;

// Work space of svdMulfitCols, kept between calls (one per thread).
struct MULFITWORK {
    std::vector<double> a, rowSums, v, vt, w, r, t, c;
};

// The unweighted singular value road of SVD_GENMULFIT for the first observation 1 (columns
// scaled by powers of two, minimum-norm coefficients for dependent columns), with the same
// results bit for bit: X[j] (j = 0..NVAR-1) points at the N values of variable j+1, Y at the N
// responses. B receives the NVAR-LB+1 coefficients (B[0] is b0 with the constant term, else b1),
// V the unscaled covariance, row-major over the same range; RANK (and regress::RANK) the
// singular values kept.
// Returns MAT_OK, MAT_NON_CONV, or MAT_BAD_ARG (before any work) for fewer observations than
// parameters, more than MULFITMAXPAR parameters, or data that are not finite. Touches no shared
// global (regress::RANK is the thread's own).
int32_t svdMulfitCols(const double* const* X, const double* Y, int32_t N, int32_t NVAR, bool CONSTERM,
                       double* B, double* V, int32_t& RANK, MULFITWORK& work);

}  // namespace regress
