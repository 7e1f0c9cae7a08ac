#pragma once
// Minimisers of the regression library: bracketing and golden-section search, line
// minimisation along a direction, Nelder-Mead simplex, Levenberg-Marquardt with a line
// search and quasi-Newton BFGS, with their common convergence test and optional log file.
#include <cstdint>
#include <string>

#include "regression/fmath.h"
#include "regression/matrices.h"
#include "rtl/textio.h"

namespace optim {

using matrices::PMATRIX;
using matrices::PVECTOR;

// Objective of the parameter vector.
using TFUNCNVAR = double (*)(const PVECTOR& X);
// Fills the gradient G of FUNC at X over Lbound..Ubound.
using TGRADIENT = void (*)(TFUNCNVAR FUNC, const PVECTOR& X, int32_t Lbound, int32_t Ubound,
                           const PVECTOR& G);
// Fills a gradient G and a matrix H whose Newton step solves H.step = -G.
using THESSGRAD = void (*)(TFUNCNVAR FUNC, const PVECTOR& X, int32_t Lbound, int32_t Ubound,
                           const PVECTOR& G, const PMATRIX& H);

// Result codes.
inline constexpr int32_t OPT_OK = 0;
inline constexpr int32_t OPT_SING = -1;        // singular system in Marquardt (= MAT_SINGUL)
inline constexpr int32_t OPT_BIG_LAMBDA = -2;  // Marquardt's damping beyond its maximum
inline constexpr int32_t OPT_NON_CONV = -3;    // iteration limit reached
// Refused before any work: an index range outside the vectors or matrices given.
inline constexpr int32_t OPT_BAD_ARG = matrices::MAT_BAD_ARG;

// Settings: the optimisers (and the annealing of simopt) write a log when WRITELOGFILE is true.
extern bool WRITELOGFILE;        // false
extern std::string LOGFILENAME;  // "optim.log"
extern rtl::TextWriter LOGFILE;

// Line-minimisation context: set by LINMIN, read by F1DIM.
extern PVECTOR X1, DELTAX1, XT;
extern int32_t LBOUND1, UBOUND1;
extern TFUNCNVAR LINOBJFUNC;

// Brackets a minimum from A and B: on return A <= C, B between them, FB <= FA and FB <= FC.
// The expansion also stops once C is no longer a finite number.
void MINBRACK(fmath::TFUNC FUNC, double& A, double& B, double& C, double& FA, double& FB,
              double& FC);

// Golden-section search from the bracket found from A and B (TOL at least 2^-26).
int32_t GOLDSEARCH(fmath::TFUNC FUNC, double A, double B, int32_t MAXITER, double TOL,
                   double& XMIN, double& YMIN);

// Minimises FUNC along DELTAX from X. On OPT_OK X moves to the minimum found; otherwise X is
// unchanged. F_MIN is the objective at X in both cases.
int32_t LINMIN(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& DELTAX, int32_t Lbound,
               int32_t Ubound, int32_t MAXITER, double TOL, double& F_MIN);

// The objective at X1 + R.DELTAX1 of the last LINMIN.
double F1DIM(double R);

// True when every |X[i] - OLDX[i]| < max(TOL, |OLDX[i]|.TOL), i = Lbound..Ubound.
bool PARAMCONV(const PVECTOR& OLDX, const PVECTOR& X, int32_t Lbound, int32_t Ubound, double TOL);

// Nelder-Mead simplex. X receives the best vertex, F_MIN its value.
int32_t SIMPLEX(TFUNCNVAR FUNC, const PVECTOR& X, int32_t Lbound, int32_t Ubound, int32_t MAXITER,
                double TOL, double& F_MIN);

// Levenberg-Marquardt with a line search along each damped step. H_INV receives the inverse
// of the last matrix solved.
int32_t MARQUARDT(TFUNCNVAR FUNC, THESSGRAD HESSGRAD, const PVECTOR& X, int32_t Lbound,
                  int32_t Ubound, int32_t MAXITER, double TOL, double& F_MIN, const PMATRIX& H_INV);

// Quasi-Newton BFGS. H_INV receives the final inverse-Hessian estimate.
int32_t BFGS(TFUNCNVAR FUNC, TGRADIENT GRADIENT, const PVECTOR& X, int32_t Lbound, int32_t Ubound,
             int32_t MAXITER, double TOL, double& F_MIN, const PMATRIX& H_INV);

// Creates (or empties) LOGFILENAME as LOGFILE.
void CREATELOGFILE();

}  // namespace optim
