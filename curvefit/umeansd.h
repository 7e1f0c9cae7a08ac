#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace umeansd {

// Smallest / largest of X[Lb..Ub]; X[Lb] when Ub < Lb.
double MIN(const utypes::TVector& X, int32_t Lb, int32_t Ub);
double MAX(const utypes::TVector& X, int32_t Lb, int32_t Ub);

}  // namespace umeansd
