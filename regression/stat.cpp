/*
 * Sums, mean, sorts and median over the index range Lbound..Ubound of a PVECTOR. Each public
 * function first asks usable whether the range is non-empty and held by the vector; if not, it
 * returns 0 or leaves the vector alone. MEDIAN reorders the caller's vector, because it sorts in
 * place with the same quicksort as QSORT.
 */
#include "regression/stat.h"

namespace regression::stat {

namespace {

bool usable(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    return Ubound >= Lbound && X.holds(Lbound, Ubound);
}

void qsortAsc(const PVECTOR& X, int32_t L, int32_t R) {
    int32_t I = L, J = R;
    const double U = X[(L + R) / 2];
    do {
        while (X[I] < U) ++I;
        while (U < X[J]) --J;
        if (I <= J) {
            const double t = X[I];
            X[I] = X[J];
            X[J] = t;
            ++I;
            --J;
        }
    } while (I <= J);
    if (L < J) qsortAsc(X, L, J);
    if (I < R) qsortAsc(X, I, R);
}

// Same partition with the comparisons reversed, giving descending order.
void qsortDesc(const PVECTOR& X, int32_t L, int32_t R) {
    int32_t I = L, J = R;
    const double U = X[(L + R) / 2];
    do {
        while (X[I] > U) ++I;
        while (U > X[J]) --J;
        if (I <= J) {
            const double t = X[I];
            X[I] = X[J];
            X[J] = t;
            ++I;
            --J;
        }
    } while (I <= J);
    if (L < J) qsortDesc(X, L, J);
    if (I < R) qsortDesc(X, I, R);
}

}  // namespace

double SUM(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    if (!usable(X, Lbound, Ubound)) return 0.0;
    double s = 0.0;
    for (int32_t i = Lbound; i <= Ubound; ++i) s = s + X[i];
    return s;
}

double AVERAGE(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    if (!usable(X, Lbound, Ubound)) return 0.0;
    // For example, the range 2..4 divides the sum by 3.
    return SUM(X, Lbound, Ubound) / (Ubound - Lbound + 1);
}

// Sum of (X[i] - A)^2; passing A = AVERAGE gives the sum of squared deviations from the mean.
double SUMSQRDIF(const PVECTOR& X, int32_t Lbound, int32_t Ubound, double A) {
    if (!usable(X, Lbound, Ubound)) return 0.0;
    double s = 0.0;
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        const double d = X[i] - A;
        s = s + d * d;
    }
    return s;
}

double SUMSQRDIFVECT(const PVECTOR& X, const PVECTOR& Y, int32_t Lbound, int32_t Ubound) {
    if (!usable(X, Lbound, Ubound) || !Y.holds(Lbound, Ubound)) return 0.0;
    double s = 0.0;
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        const double d = X[i] - Y[i];
        s = s + d * d;
    }
    return s;
}

// Each squared difference is scaled by W[i] before it is added.
double SUMWSQRDIF(const PVECTOR& X, const PVECTOR& W, int32_t Lbound, int32_t Ubound, double A) {
    if (!usable(X, Lbound, Ubound) || !W.holds(Lbound, Ubound)) return 0.0;
    double s = 0.0;
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        const double d = X[i] - A;
        s = s + W[i] * (d * d);
    }
    return s;
}

double SUMWSQRDIFVECT(const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t Lbound,
                      int32_t Ubound) {
    if (!usable(X, Lbound, Ubound) || !Y.holds(Lbound, Ubound) || !W.holds(Lbound, Ubound)) return 0.0;
    double s = 0.0;
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        const double d = X[i] - Y[i];
        s = s + W[i] * (d * d);
    }
    return s;
}

void QSORT(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    if (usable(X, Lbound, Ubound)) qsortAsc(X, Lbound, Ubound);
}

void DQSORT(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    if (usable(X, Lbound, Ubound)) qsortDesc(X, Lbound, Ubound);
}

// For example, with Lbound = 1 and n = 3 the result is X[2]; with n = 4 it is the mean of X[2] and
// X[3], read after sorting.
double MEDIAN(const PVECTOR& X, int32_t Lbound, int32_t Ubound) {
    if (!usable(X, Lbound, Ubound)) return 0.0;
    QSORT(X, Lbound, Ubound);
    const int32_t n = Ubound - Lbound + 1;
    if (n % 2 == 1) return X[Lbound + n / 2];
    return (X[Lbound + n / 2 - 1] + X[Lbound + n / 2]) / 2.0;
}

}  // namespace regression::stat
