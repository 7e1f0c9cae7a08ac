#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace umarq {

inline constexpr double LAMBDA0 = 0.01;
inline constexpr float LAMBDAMAX = 1000.0f;
inline constexpr double FTOL = 1e-10;

extern bool WRITELOGFILE;  // the trace is never asked for

// Levenberg-Marquardt with a line search after every damped step and one undamped
// Gauss-Newton step after convergence. Moves X[Lb..Ub]; H_inv receives the inverse of the
// last matrix solved. Leaves OPTOK, OPTNONCONV, OPTSING or OPTBIGLAMBDA.
void MARQUARDT(utypes::TFUNCNVAR Func, utypes::THESSGRAD HessGrad, const utypes::TVector& X, int32_t Lb,
               int32_t Ub, int32_t MaxIter, double Tol, double& F_min, const utypes::TVector& G,
               const utypes::TMatrix& H_inv, double& Det);

}  // namespace umarq
