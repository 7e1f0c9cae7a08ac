/*
 * Returns the smallest or largest element of a slice by one linear scan seeded with X[Lb]; on ties
 * the earlier element wins.
 */
#include "curvefit/umeansd.h"

namespace umeansd {

double MIN(const utypes::TVector& X, int32_t Lb, int32_t Ub) {
    double m = X[Lb];
    for (int32_t i = Lb + 1; i <= Ub; ++i)
        if (X[i] < m) m = X[i];
    return m;
}

double MAX(const utypes::TVector& X, int32_t Lb, int32_t Ub) {
    double m = X[Lb];
    for (int32_t i = Lb + 1; i <= Ub; ++i)
        if (X[i] > m) m = X[i];
    return m;
}

}  // namespace umeansd
