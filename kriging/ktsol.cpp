// The kriging system solver: Gaussian elimination with partial pivoting, column-major storage.
#include <cmath>
#include <cstdint>
#include <utility>

#include "kriging/routines.h"

namespace untbk3d {

namespace {
// Absolute, not scaled to the matrix: a pivot below 1e-11 counts as singular whatever the size of
// the other entries.
constexpr double TOL = 1e-11;  // absolute pivot tolerance
}

// Solves nv systems stored back to back (n*n matrices in a, n*ns right-hand sides in b, both
// 1-based) and overwrites a and b; ktilt is 0 on success, -1 when n is 1 or less, else the step
// whose pivot fell below TOL.
KRIGING_CLONES void KTSOL(int32_t n, int32_t ns, int32_t nv, double* a, double* b, double* x, int32_t& ktilt,
           int32_t /*maxeq*/) {
    if (n <= 1) {
        ktilt = -1;
        return;
    }
    ktilt = 0;
    const int64_t nn = static_cast<int64_t>(n) * n;
    const int64_t nb = static_cast<int64_t>(n) * ns;
    for (int32_t v = 1; v <= nv; ++v) {
        // Column c of this system: col(c)[r] for rows r = 1..n; right-hand side l: rhs(l)[r].
        double* m = a + (v - 1) * nn;
        double* bv = b + (v - 1) * nb;
        auto col = [m, n](int32_t c) { return m + static_cast<int64_t>(c - 1) * n; };
        auto rhs = [bv, n](int32_t l) { return bv + static_cast<int64_t>(l - 1) * n; };

        for (int32_t k = 1; k <= n - 1; ++k) {
            double* ck = col(k);
            int32_t p = k;
            double big = std::fabs(ck[k]);
            for (int32_t i = k + 1; i <= n; ++i) {
                const double t = std::fabs(ck[i]);
                if (t > big) {
                    big = t;
                    p = i;
                }
            }
            // Example: 2 in row k and 4 below it give p = k+1, so the pivot becomes 4 and the
            // multiplier stored below it is -0.5.
            std::swap(ck[p], ck[k]);
            if (std::fabs(ck[k]) < TOL) {
                ktilt = k;
                return;
            }
            const double piv = ck[k];
            // The negated multipliers fill column k below the diagonal and are then applied to
            // every right-hand side.
            for (int32_t i = k + 1; i <= n; ++i) ck[i] = -ck[i] / piv;
            const double* __restrict mk = ck;
            for (int32_t j = k + 1; j <= n; ++j) {
                double* __restrict cj = col(j);
                // Columns left of k are not swapped; their rows k..n hold only multipliers, which
                // back substitution never reads.
                std::swap(cj[p], cj[k]);
                const double akj = cj[k];
                for (int32_t i = k + 1; i <= n; ++i) cj[i] = cj[i] + mk[i] * akj;
            }
            for (int32_t l = 1; l <= ns; ++l) {
                double* bl = rhs(l);
                std::swap(bl[p], bl[k]);
                const double bk = bl[k];
                for (int32_t i = k + 1; i <= n; ++i) bl[i] = bl[i] + bk * ck[i];
            }
        }
        // The elimination loop stops at n-1, so the last pivot is checked here.
        if (std::fabs(col(n)[n]) < TOL) {
            ktilt = n;
            return;
        }
        for (int32_t l = 1; l <= ns; ++l) {
            double* bl = rhs(l);
            for (int32_t mm = n; mm >= 2; --mm) {
                const double* cm = col(mm);
                bl[mm] = bl[mm] / cm[mm];
                const double bm = bl[mm];
                for (int32_t i = mm - 1; i >= 1; --i) bl[i] = bl[i] - cm[i] * bm;
            }
            bl[1] = bl[1] / col(1)[1];
        }
    }
    const int64_t total = nb * nv;
    // Reached only when every system was solved; an early return leaves x untouched.
    for (int64_t i = 1; i <= total; ++i) x[i] = b[i];
}

}  // namespace untbk3d
