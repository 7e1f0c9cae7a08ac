#pragma once
#include <cstdint>

#include "curvefit/utypes.h"

namespace ulinmin {

// Approximate minimum of t -> Func(X + t.DeltaX): bracket from t = 0 and t = R.|DeltaX|, then
// golden section. On return X holds X + R.DeltaX with R the chosen t. Leaves OPTOK or OPTNONCONV.
void LINMIN(utypes::TFUNCNVAR Func, const utypes::TVector& X, const utypes::TVector& DeltaX, int32_t Lb,
            int32_t Ub, double& R, int32_t MaxIter, double Tol, double& F_min);

}  // namespace ulinmin
