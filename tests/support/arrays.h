#pragma once
// Vectors and matrices of the numeric libraries from literal values. V and M are any vector and
// matrix type that DIMVECTOR and DIMMATRIX size (upper bounds); indices start at first.
#include <cstdint>
#include <initializer_list>

namespace testsupport {

// values: a braced list or any sized range of numbers.
template <class V, class R = std::initializer_list<double>>
V vectorOf(const R& values, int32_t first = 0) {
    V v;
    DIMVECTOR(v, static_cast<int32_t>(values.size()) - 1 + first);
    int32_t i = first;
    for (double x : values) v[i++] = x;
    return v;
}

// rows: a braced list of rows or any sized range of them.
template <class M, class R = std::initializer_list<std::initializer_list<double>>>
M matrixOf(const R& rows, int32_t first = 0) {
    M m;
    DIMMATRIX(m, static_cast<int32_t>(rows.size()) - 1 + first, static_cast<int32_t>(rows.begin()->size()) - 1 + first);
    int32_t i = first;
    for (const auto& r : rows) {
        int32_t j = first;
        for (double x : r) m[i][j++] = x;
        ++i;
    }
    return m;
}

}  // namespace testsupport
