#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace umedian {

// Median of X[LB..UB], LB <= UB. Unless SORTED, sorts that slice first (it stays sorted).
double MEDIAN(const utypes::TVector& X, int32_t LB, int32_t UB, bool SORTED);

}  // namespace umedian
