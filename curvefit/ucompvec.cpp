/*
 * Compares two vectors componentwise with a relative tolerance floored at MACHEP. It returns false
 * at the first component out of tolerance.
 */
#include "curvefit/ucompvec.h"

#include <cmath>

namespace ucompvec {

bool COMPVEC(const utypes::TVector& X, const utypes::TVector& Xref, int32_t Lb, int32_t Ub, double Tol) {
    int32_t i = Lb;
    do {
        double Eps = std::fabs(Xref[i]) * Tol;
        // The floor makes a zero reference component need an absolute difference below MACHEP.
        if (Eps < utypes::MACHEP) Eps = utypes::MACHEP;
        if (!(std::fabs(X[i] - Xref[i]) < Eps)) return false;
        ++i;
    } while (i <= Ub);
    return true;
}

}  // namespace ucompvec
