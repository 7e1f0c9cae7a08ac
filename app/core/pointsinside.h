#pragma once
// Whether the points of the point table fall inside the grids at all.
#include <string>

#include "core/workflow.h"

namespace untmain {

// The refusal of step 3a when none of the NRDATA points of the point table (X and Y in rows 1
// and 2) lies inside grid 1's extent; "" when one does.
std::string noPointInsideGrids(const State& s);

}  // namespace untmain
