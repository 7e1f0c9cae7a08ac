#pragma once
#include <cstdint>

#include "curvefit/utypes.h"
#include "rtl/textio.h"

namespace ubfgs {

// Iteration log: written to LOGFILE (which must then be open) when the flag is set, and closed
// when the routine returns. Nothing in the program sets the flag.
extern bool WRITELOGFILE;
extern rtl::TextWriter LOGFILE;

// Quasi-Newton minimisation of FUNC over X[LB..UB] with the inverse-Hessian update of Broyden,
// Fletcher, Goldfarb and Shanno. On return X is the last point reached, F_MIN the objective
// there, G the gradient there and H_INV the inverse-Hessian approximation. Leaves OPTOK or
// OPTNONCONV (or, on zero curvature, the code of the last line search).
void BFGS(utypes::TFUNCNVAR FUNC, utypes::TGRADIENT GRADIENT, const utypes::TVector& X, int32_t LB, int32_t UB,
          int32_t MAXITER, double TOL, double& F_MIN, const utypes::TVector& G, const utypes::TMatrix& H_INV);

}  // namespace ubfgs
