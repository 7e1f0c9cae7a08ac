/*
 * Draws every number from one MT19937, made with seed 0 at first use; randSeed restarts its
 * sequence.
 */
#include "rtl/random.h"

#include <random>

namespace rtl {
namespace {
std::mt19937& gen() {
    static std::mt19937 g(0u);
    return g;
}
}  // namespace

uint32_t randomU32() { return static_cast<uint32_t>(gen()()); }
double random() { return static_cast<double>(randomU32()) / 4294967296.0; }

int64_t randomInt(int64_t n) {
    if (n <= 0) return 0;
    // Multiply-shift: output 2^31 with n = 10 gives (2^31 * 10) >> 32 = 5.
    if (n <= 0xFFFFFFFFll) return static_cast<int64_t>((static_cast<uint64_t>(randomU32()) * static_cast<uint64_t>(n)) >> 32);
    uint64_t u = (static_cast<uint64_t>(randomU32()) << 32) | randomU32();
    return static_cast<int64_t>(u % static_cast<uint64_t>(n));
}

void randSeed(uint32_t seed) { gen().seed(seed); }

}  // namespace rtl
