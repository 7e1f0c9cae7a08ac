/*
 * Returns a user model's formula text and picks one-letter parameter names out of PARAMLIST by
 * 1-based index.
 */
#include "curvefit/uevalfit.h"

namespace uevalfit {

std::string FORMULA;
std::string PARAMLIST;

std::string FUNCNAME() { return FORMULA; }

std::string PARAMNAME(int32_t I) {
    if (I < 1 || static_cast<size_t>(I) > PARAMLIST.size()) return std::string();
    return std::string(1, PARAMLIST[static_cast<size_t>(I) - 1]);
}

}  // namespace uevalfit
