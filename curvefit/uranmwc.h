#pragma once
// Multiply-with-carry generator: two 16-bit lanes with multipliers 18000 and 30903.
#include <cstdint>

namespace uranmwc {

extern int32_t X1, X2, C1, C2;  // lanes and their carries, 0 at start

void INITMWC(int32_t SEED);
int32_t IRANMWC();  // upper lane in the high 16 bits, lower lane in the low 16 bits

}  // namespace uranmwc
