#pragma once
// Vectors and square matrices of the regression library from literal values (bounds 0..n-1).
#include <cstdint>
#include <vector>

#include "regression/matrices.h"

namespace pvec {

inline matrices::PVECTOR vec(const std::vector<double>& v) {
    matrices::PVECTOR r;
    matrices::DIMVECTOR(r, static_cast<int32_t>(v.size()) - 1);
    for (size_t i = 0; i < v.size(); ++i) r[static_cast<int32_t>(i)] = v[i];
    return r;
}

inline matrices::PMATRIX mat(const std::vector<std::vector<double>>& rows) {
    matrices::PMATRIX a;
    const int32_t n = static_cast<int32_t>(rows.size()) - 1;
    matrices::DIMMATRIX(a, n, n);
    for (int32_t i = 0; i <= n; ++i)
        for (int32_t j = 0; j <= n; ++j) a[i][j] = rows[i][j];
    return a;
}

}  // namespace pvec
