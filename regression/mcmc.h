#pragma once
// Metropolis-Hastings sampler on the library's own random generator.
#include <cstdint>

#include "regression/matrices.h"
#include "regression/optim.h"

namespace mcmc {

using matrices::PMATRIX;
using matrices::PVECTOR;
using optim::TFUNCNVAR;

// Settings.
extern int32_t MH_NCYCLES;   // 5: cycles
extern int32_t MH_MAXSIM;    // 100: accepted samples per cycle
extern int32_t MH_SAVEDSIM;  // 100: of these, the last ones kept (at most MH_MAXSIM)

// Proposals a cycle may make per accepted sample it needs; a cycle that uses them all up
// ends with MAT_NON_CONV.
inline constexpr int32_t MH_MAXTRIALS = 1000;

// Samples exp(-FUNC/T) from X after re-seeding the generator from the millisecond tick.
// The first cycle proposes independently with the variances on the diagonal of V, the later
// ones with the covariance of the previous cycle's kept samples. On return XMAT (rows
// Lbound..Ubound, columns 1..MH_SAVEDSIM) holds the last cycle's kept samples, X their mean,
// V their covariance; X_MIN (may be X itself) the accepted sample of least value, F_MIN
// that value. MAT_OK; MAT_NOT_PD when a proposal variance is not positive; MAT_NON_CONV when
// a cycle ran out of proposals; MAT_BAD_ARG (nothing done) for ranges or settings that do
// not fit.
int32_t HASTINGS(TFUNCNVAR FUNC, double T, const PVECTOR& X, const PMATRIX& V, int32_t Lbound,
                 int32_t Ubound, const PMATRIX& XMAT, const PVECTOR& X_MIN, double& F_MIN);

// One cycle; INDEP chooses independent proposals from the diagonal of V.
int32_t HASTINGSCYCLE(TFUNCNVAR FUNC, double T, const PVECTOR& X, const PMATRIX& V, int32_t Lbound,
                      int32_t Ubound, bool INDEP, const PMATRIX& XMAT, const PVECTOR& X_MIN,
                      double& F_MIN);

// L[i][i] := sqrt(V[i][i]); MAT_NOT_PD at the first V[i][i] <= 0.
int32_t CALCSD(const PMATRIX& V, int32_t Lbound, int32_t Ubound, const PMATRIX& L);

// Proposals around X: X1[i] := X[i] + L[i][i].N(0,1) ...
void GENINDEPRANDOMVECTOR(const PVECTOR& X, const PMATRIX& L, int32_t Lbound, int32_t Ubound,
                          const PVECTOR& X1);
// ... or X1 := X + L.U with U standard normal (L lower triangular).
void GENRANDOMVECTOR(const PVECTOR& X, const PMATRIX& L, int32_t Lbound, int32_t Ubound,
                     const PVECTOR& X1);

// Metropolis test at temperature T.
bool ACCEPT(double DELTAF, double T);

}  // namespace mcmc
