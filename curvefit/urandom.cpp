#include "curvefit/urandom.h"

#include "curvefit/uranmt.h"
#include "curvefit/uranmwc.h"
#include "curvefit/uranuvag.h"
#include "rtl/files.h"
#include "rtl/random.h"

namespace urandom {

RNG_TYPE GRNG = RNG_MWC;

void INITGEN(int32_t SEED) {
    switch (GRNG) {
        case RNG_MWC: uranmwc::INITMWC(SEED); break;
        case RNG_MT: uranmt::INITMT(SEED); break;
        case RNG_UVAG: uranuvag::INITUVAG(SEED); break;
    }
}

int32_t IRANGEN() {
    switch (GRNG) {
        case RNG_MT: return uranmt::IRANMT();
        case RNG_UVAG: return uranuvag::IRANUVAG();
        case RNG_MWC: break;
    }
    return uranmwc::IRANMWC();
}

double RANGEN3() {
    const double i = static_cast<double>(IRANGEN());
    return (i + 2147483648.5) * 2.3283064365386963e-10;  // 2^-32
}

void initGenFromTick() {
    rtl::randSeed(rtl::tickMs());
    const double u = rtl::random();
    int32_t seed = static_cast<int32_t>(u * 100000000.0);  // u < 1: no overflow, truncates
    if (GRNG == RNG_MWC) {
        // Each 16-bit lane of the multiply-with-carry generator starts with a zero carry, so a
        // zero lane would stay zero: below 65536 every draw would be about 0.5.
        if ((static_cast<uint32_t>(seed) >> 16) == 0) seed |= 0x10000;
        if ((seed & 0xFFFF) == 0) seed |= 1;
    }
    INITGEN(seed);
}

}  // namespace urandom
