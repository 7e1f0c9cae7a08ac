#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace ugausjor {

// In-place Gauss-Jordan with full pivoting on rows Lb..Ub1, columns Lb..Ub2: columns Lb..Ub1
// become the inverse, columns Ub1+1..Ub2 the solutions. Leaves MATOK, MATSING or MATERRDIM.
void GAUSSJORDAN(const utypes::TMatrix& A, int32_t Lb, int32_t Ub1, int32_t Ub2, double& Det);

}  // namespace ugausjor
