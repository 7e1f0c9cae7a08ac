/*
 * Implements MT19937. INITMT fills the 624-word state from one seed, and IRANMT regenerates the
 * whole state once every 624 draws, then tempers one word per draw. MT and MTI are shared between
 * the two functions.
 */
#include "curvefit/uranmt.h"

namespace uranmt {

std::array<uint32_t, N> MT{};
uint16_t MTI = N + 1;

namespace {
constexpr uint32_t MAG01[2] = {0u, MATRIX_A};
}

void INITMT(int32_t SEED) {
    MT[0] = static_cast<uint32_t>(SEED);
    for (int32_t i = 1; i < N; ++i)
        MT[i] = 1812433253u * (MT[i - 1] ^ (MT[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Setting MTI to N forces a full regeneration on the next draw.
    MTI = N;
}

int32_t IRANMT() {
    if (MTI >= N) {
        if (MTI == N + 1) INITMT(5489);
        int32_t k = 0;
        for (; k < N - 1; ++k) {
            const uint32_t y = (MT[k] & UPPER_MASK) | (MT[k + 1] & LOWER_MASK);
            // (k + M) % N wraps the far index past the end of the array.
            MT[k] = MT[(k + M) % N] ^ (y >> 1) ^ MAG01[y & 1u];
        }
        const uint32_t y = (MT[N - 1] & UPPER_MASK) | (MT[0] & LOWER_MASK);
        // The last word mixes with MT[0] and uses MT[(N - 1 + M) % N], which is MT[396] = MT[M -
        // 1].
        MT[N - 1] = MT[M - 1] ^ (y >> 1) ^ MAG01[y & 1u];
        MTI = 0;
    }
    uint32_t y = MT[MTI];
    ++MTI;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    // Words with the top bit set come out negative when converted to int32_t.
    return static_cast<int32_t>(y);
}

}  // namespace uranmt
