/*
 * Axis and graph titles held as module-wide strings.
 */
#include "curvefit/uwinplot.h"

namespace uwinplot {

std::string XTITLE = "X";
std::string YTITLE = "Y";
std::string GRAPHTITLE;

}  // namespace uwinplot
