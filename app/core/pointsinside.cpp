#include "core/pointsinside.h"

#include <algorithm>

#include "core/gridgeom.h"

namespace untmain {

std::string noPointInsideGrids(const State& s) {
    const int32_t n = std::clamp(s.NRDATA, 0, MAXNODATA);
    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    for (int32_t i = 1; i <= n; ++i) {
        int32_t col, row;
        if (pointCell(g1, s.ALLDATA(1, i), s.ALLDATA(2, i), col, row)) return {};
    }
    return "No point lies inside the grids' extent (" + std::to_string(n) + (n == 1 ? " point" : " points") +
           " outside): no regression model can be fitted.";
}

}  // namespace untmain
