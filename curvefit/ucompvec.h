#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace ucompvec {

// True when |X[i] - Xref[i]| < max(|Xref[i]|.Tol, MACHEP) for every i = Lb..Ub.
bool COMPVEC(const utypes::TVector& X, const utypes::TVector& Xref, int32_t Lb, int32_t Ub, double Tol);

}  // namespace ucompvec
