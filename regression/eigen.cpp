/*
 * Finds the eigenvalues of a real upper Hessenberg matrix and the roots of real polynomials.
 * BALANCE rescales rows and columns by powers of two until the off-diagonal norms of each index
 * are close. HQR then runs shifted double QR steps on the active block, splitting off one real
 * root or a 2x2 pair whenever a subdiagonal entry becomes negligible. ROOTPOL builds the companion
 * matrix, balances it, calls HQR, then sorts the roots and moves them to indices 1..Deg.
 */
#include "regression/eigen.h"

#include <cmath>

#include "regression/fmath.h"

namespace eigen {

using matrices::MAT_BAD_ARG;
using matrices::MAT_NON_CONV;
using matrices::MAT_OK;

namespace {

// Scaling by powers of the floating-point radix changes no mantissa bits, so balancing adds no
// rounding error.
constexpr double RADIX = 2.0;
constexpr double SQRDX = RADIX * RADIX;
constexpr int32_t MAX_ITS = 30;

// abs A with the sign of B; B = 0 counts as positive.
double SIGN(double A, double B) { return B < 0.0 ? -std::fabs(A) : std::fabs(A); }

bool squareFits(const PMATRIX& A, int32_t Lbound, int32_t Ubound) {
    return Lbound >= 0 && Lbound <= Ubound && A.holds(Lbound, Ubound, Lbound, Ubound);
}

}  // namespace

void BALANCE(const PMATRIX& A, int32_t Lbound, int32_t Ubound) {
    if (!squareFits(A, Lbound, Ubound)) return;
    int32_t last = 0;
    // Passes repeat until one changes nothing, since scaling one index alters the norms of the
    // others.
    while (last == 0) {
        last = 1;
        for (int32_t i = Lbound; i <= Ubound; ++i) {
            double c = 0.0, r = 0.0;
            for (int32_t j = Lbound; j <= Ubound; ++j) {
                if (j == i) continue;
                c += std::fabs(A[j][i]);
                r += std::fabs(A[i][j]);
            }
            // A norm that is not finite cannot be balanced (the scaling loops would not end).
            if (c == 0.0 || r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) continue;
            // Example: c = 1, r = 16: c is quadrupled twice to 16 with f = 4; (16 + 16) / 4 = 8 is
            // below 0.95 × 17, so row i is divided by 4 and column i multiplied by 4, leaving both
            // norms at 4.
            double g = r / RADIX;
            double f = 1.0;
            const double s = c + r;
            while (c < g) {
                f *= RADIX;
                c *= SQRDX;
            }
            g = r * RADIX;
            while (c > g) {
                f /= RADIX;
                c /= SQRDX;
            }
            // A scaling is kept only when it cuts the combined norm by more than 5%, which lets
            // the passes end.
            if ((c + r) / f < 0.95 * s) {
                last = 0;
                g = 1.0 / f;
                for (int32_t j = Lbound; j <= Ubound; ++j) A[i][j] *= g;
                for (int32_t j = Lbound; j <= Ubound; ++j) A[j][i] *= f;
            }
        }
    }
}

int32_t HQR(const PMATRIX& A, int32_t Lbound, int32_t Ubound, const PVECTOR& Lambda_Re,
            const PVECTOR& Lambda_Im) {
    if (!squareFits(A, Lbound, Ubound) || !Lambda_Re.holds(Lbound, Ubound) ||
        !Lambda_Im.holds(Lbound, Ubound))
        return MAT_BAD_ARG;
    const double eps = fmath::MACHEP;

    // Norm of the Hessenberg part, used as the scale when both diagonal neighbours are 0.
    double anorm = std::fabs(A[Lbound][Lbound]);
    for (int32_t i = Lbound + 1; i <= Ubound; ++i)
        for (int32_t j = i - 1; j <= Ubound; ++j) anorm += std::fabs(A[i][j]);

    int32_t nn = Ubound;
    // t sums the exceptional shifts subtracted from the diagonal; each eigenvalue found adds it
    // back.
    double t = 0.0;
    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
    while (nn >= Lbound) {
        int32_t its = 0;
        int32_t l;
        do {
            // Searches upward from nn for a subdiagonal entry negligible against its diagonal
            // neighbours; the block l..nn then splits off.
            for (l = nn; l >= Lbound + 1; --l) {
                s = std::fabs(A[l - 1][l - 1]) + std::fabs(A[l][l]);
                if (s == 0.0) s = anorm;
                if (std::fabs(A[l][l - 1]) <= eps * s) break;
            }
            // l = Lbound when no small subdiagonal element was found
            x = A[nn][nn];
            if (l == nn) {
                Lambda_Re[nn] = x + t;
                Lambda_Im[nn] = 0.0;
                --nn;
                break;
            }
            y = A[nn - 1][nn - 1];
            w = A[nn][nn - 1] * A[nn - 1][nn];
            // Both roots of the trailing 2x2 block; p + sign(√q, p) avoids cancellation and the
            // second root comes from the product w/z. Example: [[3, 1], [1, 1]]: p = 1, q = 2, z =
            // 2.414, roots 3.414 and 1 − 1/2.414 = 0.586.
            if (l == nn - 1) {
                p = 0.5 * (y - x);
                q = p * p + w;
                z = std::sqrt(std::fabs(q));
                x += t;
                if (q >= 0.0) {
                    z = p + SIGN(z, p);
                    Lambda_Re[nn - 1] = x + z;
                    Lambda_Re[nn] = (z != 0.0) ? x - w / z : x + z;
                    Lambda_Im[nn - 1] = 0.0;
                    Lambda_Im[nn] = 0.0;
                } else {
                    Lambda_Re[nn - 1] = x + p;
                    Lambda_Re[nn] = x + p;
                    Lambda_Im[nn - 1] = -z;
                    Lambda_Im[nn] = z;
                }
                nn -= 2;
                break;
            }
            if (its == MAX_ITS) return MAT_NON_CONV;
            // At iterations 10 and 20 an exceptional shift replaces the usual one to break a cycle
            // that is not converging.
            if (its == 10 || its == 20) {
                t += x;
                for (int32_t i = Lbound; i <= nn; ++i) A[i][i] -= x;
                s = std::fabs(A[nn][nn - 1]) + std::fabs(A[nn - 1][nn - 2]);
                x = 0.75 * s;
                y = x;
                w = -0.4375 * (s * s);
            }
            ++its;

            int32_t m;
            // Builds the first column (p, q, r) of the double-shift product at row m, scaled
            // against overflow, and stops at the lowest m where two small subdiagonal entries let
            // the step start there.
            for (m = nn - 2; m >= l; --m) {
                z = A[m][m];
                r = x - z;
                s = y - z;
                p = (r * s - w) / A[m + 1][m] + A[m][m + 1];
                q = A[m + 1][m + 1] - z - r - s;
                r = A[m + 2][m + 1];
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l) break;
                const double u = std::fabs(A[m][m - 1]) * (std::fabs(q) + std::fabs(r));
                const double v =
                    std::fabs(p) * (std::fabs(A[m - 1][m - 1]) + std::fabs(z) + std::fabs(A[m + 1][m + 1]));
                if (u <= eps * v) break;
            }
            // The step reads A[k+1][k−1] and A[k+2][k−1] as its bulge, so values left below the
            // subdiagonal by earlier steps are cleared first.
            for (int32_t i = m + 2; i <= nn; ++i) {
                A[i][i - 2] = 0.0;
                if (i != m + 2) A[i][i - 3] = 0.0;
            }

            // Chases the bulge down with Householder reflections of size 3 (2 in the last row);
            // columns beyond nn are not updated, since only eigenvalues are wanted.
            for (int32_t k = m; k <= nn - 1; ++k) {
                if (k != m) {
                    p = A[k][k - 1];
                    q = A[k + 1][k - 1];
                    r = (k != nn - 1) ? A[k + 2][k - 1] : 0.0;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x != 0.0) {
                        p /= x;
                        q /= x;
                        r /= x;
                    }
                }
                s = SIGN(std::sqrt(p * p + q * q + r * r), p);
                if (s == 0.0) continue;
                if (k == m) {
                    if (l != m) A[k][k - 1] = -A[k][k - 1];
                } else {
                    A[k][k - 1] = -s * x;
                }
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                for (int32_t j = k; j <= nn; ++j) {
                    p = A[k][j] + q * A[k + 1][j];
                    if (k != nn - 1) {
                        p += r * A[k + 2][j];
                        A[k + 2][j] -= p * z;
                    }
                    A[k + 1][j] -= p * y;
                    A[k][j] -= p * x;
                }
                const int32_t imax = fmath::IMIN(nn, k + 3);
                for (int32_t i = l; i <= imax; ++i) {
                    p = x * A[i][k] + y * A[i][k + 1];
                    if (k != nn - 1) {
                        p += z * A[i][k + 2];
                        A[i][k + 2] -= p * r;
                    }
                    A[i][k + 1] -= p * q;
                    A[i][k] -= p;
                }
            }
        } while (true);
    }
    return MAT_OK;
}

int32_t ROOTPOL(const PVECTOR& Coef, int32_t Deg, const PVECTOR& X_Re, const PVECTOR& X_Im) {
    if (Deg < 1 || !Coef.holds(0, Deg) || !X_Re.holds(0, Deg) || !X_Im.holds(0, Deg) ||
        Coef[Deg] == 0.0)
        return MAT_BAD_ARG;
    const int32_t n = Deg - 1;
    PMATRIX A;
    matrices::DIMMATRIX(A, n, n);
    if (A.isNull()) return MAT_BAD_ARG;

    // The top row holds −Coef[Deg−1..0] / Coef[Deg] and the subdiagonal 1, so A is already
    // Hessenberg. Example: Coef = (2, −3, 1): A = [[3, −2], [1, 0]], HQR gives 2 then 1, ending as
    // X_Re[1] = 1, X_Re[2] = 2.
    for (int32_t i = 0; i <= n; ++i) A[0][i] = -Coef[n - i] / Coef[Deg];
    for (int32_t i = 0; i <= n - 1; ++i) A[i + 1][i] = 1.0;

    BALANCE(A, 0, n);
    const int32_t code = HQR(A, 0, n, X_Re, X_Im);
    if (code == MAT_OK) {
        // Selection sort by real part, carrying each imaginary part along.
        for (int32_t i = 0; i <= n - 1; ++i) {
            int32_t k = i;
            double temp = X_Re[i];
            for (int32_t j = i + 1; j <= n; ++j) {
                if (X_Re[j] < temp) {
                    k = j;
                    temp = X_Re[j];
                }
            }
            fmath::FSWAP(X_Re[k], X_Re[i]);
            fmath::FSWAP(X_Im[k], X_Im[i]);
        }
        // Runs from the top down so each entry moves before it is overwritten; this is why the
        // vectors need index Deg.
        for (int32_t i = n; i >= 0; --i) {
            X_Re[i + 1] = X_Re[i];
            X_Im[i + 1] = X_Im[i];
        }
    }
    matrices::DELMATRIX(A, n, n);
    return code;
}

}  // namespace eigen
