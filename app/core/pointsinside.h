#pragma once
// Whether the points fall inside the grids at all.
#include <string>
#include <vector>

#include "core/pointimport.h"
#include "core/workflow.h"

namespace untmain {

// The refusal of step 3a when none of the NRDATA points of the point table (X and Y in rows 1
// and 2) lies inside grid 1's extent; "" when one does.
std::string noPointInsideGrids(const Grids& grids, const PointsState& points);

// The same refusal for the split point file, given at "d. Import point data" with a hint: only
// when grids are listed and every data row passes the checks of "e. Ready, proceed" (a table
// that does not is refused there); "" otherwise.
std::string noPointInsideGrids(const Grids& grids, const PointTable& t);

}  // namespace untmain
