#pragma once
// The library's own generators behind one interface: multiply-with-carry (in use), MT19937, UVAG.
#include <cstdint>

namespace urandom {

enum RNG_TYPE : uint8_t { RNG_MWC = 0, RNG_MT = 1, RNG_UVAG = 2 };

extern RNG_TYPE GRNG;  // RNG_MWC

void INITGEN(int32_t SEED);  // seeds the selected generator
int32_t IRANGEN();           // next 32-bit output of the selected generator
double RANGEN3();            // uniform, strictly between 0 and 1

// Re-seeds the run-time generator from the millisecond tick and seeds the selected generator
// with Trunc(u.1e8) of its first number u. A seed that would leave a multiply-with-carry lane
// at 0 for good gets that lane set to 1.
void initGenFromTick();

}  // namespace urandom
