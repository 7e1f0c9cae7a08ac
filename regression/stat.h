#pragma once
// Sums, mean, sorts and median of the regression library. Sums add in index order and are 0
// for an empty range (Ubound < Lbound); a range outside the vectors counts as empty.
#include <cstdint>

#include "regression/matrices.h"

// Held inside 'regression' because a global 'stat' is the POSIX file-status call.
namespace regression::stat {

using matrices::PVECTOR;

double SUM(const PVECTOR& X, int32_t Lbound, int32_t Ubound);
// SUM / number of elements; 0 for an empty range.
double AVERAGE(const PVECTOR& X, int32_t Lbound, int32_t Ubound);
double SUMSQRDIF(const PVECTOR& X, int32_t Lbound, int32_t Ubound, double A);
double SUMSQRDIFVECT(const PVECTOR& X, const PVECTOR& Y, int32_t Lbound, int32_t Ubound);
double SUMWSQRDIF(const PVECTOR& X, const PVECTOR& W, int32_t Lbound, int32_t Ubound, double A);
double SUMWSQRDIFVECT(const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t Lbound,
                      int32_t Ubound);
// In-place quicksorts, ascending and descending.
void QSORT(const PVECTOR& X, int32_t Lbound, int32_t Ubound);
void DQSORT(const PVECTOR& X, int32_t Lbound, int32_t Ubound);
// Sorts X[Lbound..Ubound] ascending in place and returns its median; 0 for an empty range.
double MEDIAN(const PVECTOR& X, int32_t Lbound, int32_t Ubound);

}  // namespace regression::stat
