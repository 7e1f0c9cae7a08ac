#pragma once
// Vectors and square matrices of the regression library from literal values (bounds 0..n-1).
#include <cstdint>
#include <vector>

#include "regression/matrices.h"
#include "tests/support/arrays.h"

namespace pvec {

inline matrices::PVECTOR vec(const std::vector<double>& v) { return testsupport::vectorOf<matrices::PVECTOR>(v); }

inline matrices::PMATRIX mat(const std::vector<std::vector<double>>& rows) { return testsupport::matrixOf<matrices::PMATRIX>(rows); }

}  // namespace pvec
