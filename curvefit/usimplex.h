#pragma once
#include <cstdint>

#include "curvefit/utypes.h"
#include "rtl/textio.h"

namespace usimplex {

// Iteration log, as in ubfgs.
extern bool WRITELOGFILE;
extern rtl::TextWriter LOGFILE;

// Downhill simplex of Nelder and Mead over X[LB..UB]; TOL bounds the size of the simplex.
// On return X is the best vertex of the last pass and F_MIN its value. Leaves OPTOK or OPTNONCONV.
void SIMPLEX(utypes::TFUNCNVAR FUNC, const utypes::TVector& X, int32_t LB, int32_t UB, int32_t MAXITER, double TOL,
             double& F_MIN);

}  // namespace usimplex
