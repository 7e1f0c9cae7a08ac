/*
 * Returns a string made of N copies of C, N from 0 to 255.
 */
#include "regression/pastring.h"

namespace pastring {

std::string STRCHAR(uint8_t N, char C) { return std::string(N, C); }

}  // namespace pastring
