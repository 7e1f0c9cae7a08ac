/*
 * Sorts a slice in place by recursive quicksort, using the middle element as the pivot.
 */
#include "curvefit/uqsort.h"

#include <utility>

namespace uqsort {

namespace {

void SORT(const utypes::TVector& X, int32_t L, int32_t R) {
    int32_t I = L, J = R;
    // The strict comparisons make both scans stop at elements equal to the pivot, so runs of equal
    // values are swapped and split rather than skipped.
    const double U = X[(L + R) / 2];
    do {
        while (X[I] < U) ++I;
        while (U < X[J]) --J;
        if (I <= J) {
            std::swap(X[I], X[J]);
            ++I;
            --J;
        }
    } while (I <= J);
    if (L < J) SORT(X, L, J);
    if (I < R) SORT(X, I, R);
}

}  // namespace

void QSORT(const utypes::TVector& X, int32_t LB, int32_t UB) {
    if (LB < UB) SORT(X, LB, UB);
}

}  // namespace uqsort
