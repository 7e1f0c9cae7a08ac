/*
 * Takes the middle element of the sorted slice, or the mean of the two middle ones.
 */
#include "curvefit/umedian.h"

#include "curvefit/uqsort.h"

namespace umedian {

double MEDIAN(const utypes::TVector& X, int32_t LB, int32_t UB, bool SORTED) {
    const int32_t N = UB - LB + 1;
    // For LB = 1 and UB = 4, N2 = 2 and the result is (X[2] + X[3]) / 2.
    const int32_t N2 = N / 2 + LB - 1;
    if (!SORTED) uqsort::QSORT(X, LB, UB);
    if (N % 2 == 1) return X[N2 + 1];
    return 0.5 * (X[N2] + X[N2 + 1]);
}

}  // namespace umedian
