#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace uqsort {

// Sorts X[LB..UB] ascending in place (not stable; strict comparisons only).
void QSORT(const utypes::TVector& X, int32_t LB, int32_t UB);

}  // namespace uqsort
