#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace ulinfit {

// Weighted straight line y = B[0] + B[1].x through points Lb..Ub, weights 1/S[k]^2.
// V receives the inverse of the weighted normal matrix. Leaves MATOK or MATSING.
void WLINFIT(const utypes::TVector& X, const utypes::TVector& Y, const utypes::TVector& S, int32_t Lb,
             int32_t Ub, const utypes::TVector& B, const utypes::TMatrix& V);

}  // namespace ulinfit
