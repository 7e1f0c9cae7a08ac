/*
 * Fits the weighted line in closed form. It accumulates the weighted sums, takes V as the inverse
 * of the 2x2 normal matrix, and sets B = V.(SWY, SWXY). Any S[k] <= 0 or a non-positive
 * determinant leaves MATSING with B and V unchanged.
 */
#include "curvefit/ulinfit.h"

namespace ulinfit {

using namespace utypes;

void WLINFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, const TVector& B,
             const TMatrix& V) {
    double SW = 0.0, SWX = 0.0, SWY = 0.0, SWX2 = 0.0, SWXY = 0.0;
    for (int32_t k = Lb; k <= Ub; ++k) {
        if (S[k] <= 0.0) {
            SETERRCODE(MATSING);
            return;
        }
        const double W = 1.0 / (S[k] * S[k]);
        const double WX = W * X[k];
        SW += W;
        SWX += WX;
        SWY += W * Y[k];
        SWX2 += WX * X[k];
        SWXY += WX * Y[k];
    }
    // Points (0,1) and (1,3) with S = 1 give SW = 2, SWX = 1, SWX2 = 1, SWY = 4, SWXY = 3, so D =
    // 1 and B = (4 - 3, -4 + 6) = (1, 2). If every x is equal, D is 0.
    const double D = SW * SWX2 - SWX * SWX;
    if (D <= 0.0) {
        SETERRCODE(MATSING);
        return;
    }
    SETERRCODE(MATOK);
    V[0][0] = SWX2 / D;
    V[0][1] = -SWX / D;
    V[1][0] = V[0][1];
    V[1][1] = SW / D;
    B[0] = V[0][0] * SWY + V[0][1] * SWXY;
    B[1] = V[1][0] * SWY + V[1][1] * SWXY;
}

}  // namespace ulinfit
