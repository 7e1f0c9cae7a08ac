/*
 * Refuses a regression when no point falls inside grid 1's extent, for the stored points and for a
 * freshly split point file. Both overloads hand noneInside a callback giving the i-th X and Y, and
 * the scan stops at the first point inside.
 */
#include "core/pointsinside.h"

#include <algorithm>

#include "core/gridgeom.h"

namespace untmain {

namespace {

// The refusal for n points of which none lies in grid 1; "" when one does.
template <class XY>
std::string noneInside(const AUXGRIDREC& g1, int32_t n, XY xy) {
    for (int32_t i = 0; i < n; ++i) {
        int32_t col, row;
        float x, y;
        xy(i, x, y);
        if (pointCell(g1, x, y, col, row)) return {};
    }
    // Also reached with n of 0, giving "0 points".
    return "No point lies inside the grids' extent (" + std::to_string(n) + (n == 1 ? " point" : " points") +
           " outside): no regression model can be fitted.";
}

}  // namespace

std::string noPointInsideGrids(const Grids& g, const PointsState& s) {
    // NRDATA is clamped to the array size; ALLDATA is indexed from 1.
    const int32_t n = std::clamp(s.NRDATA, 0, MAXNODATA);
    return noneInside(g.AUXGRIDDATA[1], n, [&s](int32_t i, float& x, float& y) {
        x = s.ALLDATA(1, i + 1);
        y = s.ALLDATA(2, i + 1);
    });
}

std::string noPointInsideGrids(const Grids& s, const PointTable& t) {
    // With no grids listed there is nothing to test against, so no refusal.
    if (s.NOAUX < 1) return {};
    PreparedPoints p;
    // A table that preparePoints rejects gets no refusal here; its own message comes from that
    // check.
    if (!preparePoints(t, p).empty()) return {};
    const std::string refusal = noneInside(s.AUXGRIDDATA[1], static_cast<int32_t>(p.x.size()),
                                           [&p](int32_t i, float& x, float& y) {
                                               x = p.x[static_cast<size_t>(i)];
                                               y = p.y[static_cast<size_t>(i)];
                                           });
    if (refusal.empty()) return {};
    return refusal + " Check the columns of X and Y, or choose another point file.";
}

}  // namespace untmain
