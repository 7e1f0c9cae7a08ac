#pragma once
// The one process-wide Mersenne Twister (MT19937, standard initialisation, seed 0 at start).
#include <cstdint>

namespace rtl {

double random();                 // next 32-bit output / 2^32, in [0, 1)
int64_t randomInt(int64_t n);    // 0..n-1 (0 when n <= 0)
uint32_t randomU32();            // next raw 32-bit output
void randSeed(uint32_t seed);    // re-seed (only the drivers that ask for it)

}  // namespace rtl
