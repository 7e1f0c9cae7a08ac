/*
 * Two 16-bit multiply-with-carry lanes: INITMWC splits the seed between the lanes and zeroes both
 * carries, and each IRANMWC call steps both lanes and packs them into one 32-bit value.
 */
#include "curvefit/uranmwc.h"

namespace uranmwc {

int32_t X1 = 0, X2 = 0, C1 = 0, C2 = 0;

void INITMWC(int32_t SEED) {
    const uint32_t s = static_cast<uint32_t>(SEED);
    X1 = static_cast<int32_t>(s >> 16);
    X2 = static_cast<int32_t>(s & 0xFFFFu);
    C1 = 0;
    C2 = 0;
}

int32_t IRANMWC() {
    // With a lane below 65536 and its carry below 18000, Y1 stays below 2^32.
    const uint32_t Y1 = 18000u * static_cast<uint32_t>(X1) + static_cast<uint32_t>(C1);
    X1 = static_cast<int32_t>(Y1 & 0xFFFFu);
    C1 = static_cast<int32_t>(Y1 >> 16);
    const uint32_t Y2 = 30903u * static_cast<uint32_t>(X2) + static_cast<uint32_t>(C2);
    X2 = static_cast<int32_t>(Y2 & 0xFFFFu);
    C2 = static_cast<int32_t>(Y2 >> 16);
    return static_cast<int32_t>((static_cast<uint32_t>(X1) << 16) + (static_cast<uint32_t>(X2) & 0xFFFFu));
}

}  // namespace uranmwc
