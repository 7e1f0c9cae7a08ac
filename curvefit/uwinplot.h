#pragma once
#include <string>

namespace uwinplot {

extern std::string XTITLE;      // "X"
extern std::string YTITLE;      // "Y"
extern std::string GRAPHTITLE;  // ""

}  // namespace uwinplot
