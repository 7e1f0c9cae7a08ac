#pragma once
#include <cstdint>
#include <string>

namespace pastring {

// N copies of C.
std::string STRCHAR(uint8_t N, char C);

}  // namespace pastring
