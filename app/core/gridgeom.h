#pragma once
// Grid geometry: the cell of a point.
#include <cmath>
#include <cstdint>

#include "core/workflow.h"
#include "rtl/files.h"

namespace untmain {

// The cell of point (x, y) in grid g, in 32-bit arithmetic; false outside the grid.
inline bool pointCell(const AUXGRIDREC& g, float x, float y, int32_t& col, int32_t& row) {
    const float half = g.CELLSIZE / 2.0f;
    float c = x - g.XLL;
    c = c + half;
    c = c / g.CELLSIZE;
    float r = half + g.YLL;
    r = r - y;
    r = r / g.CELLSIZE;
    r = r + static_cast<float>(g.NROWS);
    // far outside (or no number): no cell, and no integer overflow below
    if (!(std::fabs(c) < 1e9f) || !(std::fabs(r) < 1e9f)) return false;
    col = static_cast<int32_t>(rtl::roundHalfEven(c));
    row = static_cast<int32_t>(rtl::roundHalfEven(r));
    return col >= 1 && col <= g.NCOLS && row >= 1 && row <= g.NROWS;
}

}  // namespace untmain
