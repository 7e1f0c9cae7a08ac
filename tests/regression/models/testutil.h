/*
 * Builds the PVECTOR and PMATRIX fixtures for the model tests, and reads two-column data files
 * from the test data directory into DataSet vectors through fromLists, which sizes X and Y to N.
 */
#pragma once
// Vectors from lists and the x y data sets of tests/data/regression/models.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "regression/matrices.h"
#include "tests/support/arrays.h"

namespace modeltest {

using matrices::PMATRIX;
using matrices::PVECTOR;

inline PVECTOR vec(const std::vector<double>& v) { return testsupport::vectorOf<PVECTOR>(v); }

// Every index 0..ub is set, so filled(0, x) gives one element.
inline PVECTOR filled(int32_t ub, double value) {
    PVECTOR r;
    matrices::DIMVECTOR(r, ub);
    for (int32_t i = 0; i <= ub; ++i) r[i] = value;
    return r;
}

// square(1) is the 2 x 2 matrix for parameters 0..1, with elements zeroed on allocation.
inline PMATRIX square(int32_t ub) {
    PMATRIX m;
    matrices::DIMMATRIX(m, ub, ub);
    return m;
}

// Observations in X[1..N], Y[1..N].
struct DataSet {
    PVECTOR X, Y;
    int32_t N = 0;
};

inline DataSet fromLists(const std::vector<double>& x, const std::vector<double>& y) {
    DataSet d;
    d.N = static_cast<int32_t>(x.size());
    matrices::DIMVECTOR(d.X, d.N);
    matrices::DIMVECTOR(d.Y, d.N);
    for (int32_t k = 1; k <= d.N; ++k) {
        d.X[k] = x[k - 1];
        d.Y[k] = y[k - 1];
    }
    return d;
}

// Lines "x y" after '#' comments.
inline DataSet readData(const std::string& name) {
    // A file that fails to open reads no lines, giving a DataSet with N = 0.
    std::ifstream in(std::string(KALVENOR_TEST_DATA) + "/regression/models/" + name);
    std::vector<double> x, y;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double a, b;
        // Lines that do not start with two numbers are skipped; anything after the two numbers is
        // ignored.
        if (s >> a >> b) {
            x.push_back(a);
            y.push_back(b);
        }
    }
    return fromLists(x, y);
}

}  // namespace modeltest
