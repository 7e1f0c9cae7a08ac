#pragma once
// Formula texts of a user-defined model; nothing sets them.
#include <cstdint>
#include <string>

namespace uevalfit {

extern std::string FORMULA;
extern std::string PARAMLIST;

std::string FUNCNAME();
std::string PARAMNAME(int32_t I);  // I-th character of PARAMLIST, 1-based; "" outside

}  // namespace uevalfit
