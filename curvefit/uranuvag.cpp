/*
 * Seeds a 256-byte permutation, plus four extra bytes, from a key phrase, then draws 32-bit values
 * from it. Each draw advances SINDEX and uses the byte there as a position k. It reads the
 * little-endian word at k, adds the previous result, writes the sum back over those four bytes,
 * and returns the sum plus the previous result again.
 */
#include "curvefit/uranuvag.h"

#include <utility>

namespace uranuvag {

std::array<uint8_t, 256 + INTSIZE> S{};
uint8_t SINDEX = 0;
int32_t RNDINT = 0;

void INITUVAGBYSTRING(const std::string& KEYPHRASE) {
    const size_t LK = KEYPHRASE.size();
    size_t KINDEX = 0;
    uint8_t TOT = 0;
    for (int32_t i = 0; i < 256; ++i) S[i] = static_cast<uint8_t>(i);
    // The four extra bytes let a word start at any position 0..255 and still read up to k+3 inside
    // the array.
    for (int32_t k = 0; k < INTSIZE; ++k) S[256 + k] = static_cast<uint8_t>(k);
    for (int32_t i = 0; i < 256 + INTSIZE; ++i) {
        const uint8_t c = LK > 0 ? static_cast<uint8_t>(KEYPHRASE[KINDEX]) : 0;
        TOT = static_cast<uint8_t>(TOT + c);
        // TOT wraps modulo 256, so a swap partner always lies in the first 256 entries.
        std::swap(S[i], S[TOT]);
        if (LK > 0 && ++KINDEX == LK) KINDEX = 0;
    }
    SINDEX = S[0];
    RNDINT = 0;
}

void INITUVAG(int32_t SEED) { INITUVAGBYSTRING(std::to_string(SEED)); }

int32_t IRANUVAG() {
    SINDEX = static_cast<uint8_t>(SINDEX + 1);
    const int32_t k = S[SINDEX];
    uint32_t w = static_cast<uint32_t>(S[k]) | (static_cast<uint32_t>(S[k + 1]) << 8) |
                 (static_cast<uint32_t>(S[k + 2]) << 16) | (static_cast<uint32_t>(S[k + 3]) << 24);
    const uint32_t old = static_cast<uint32_t>(RNDINT);
    w += old;
    for (int32_t b = 0; b < INTSIZE; ++b) S[k + b] = static_cast<uint8_t>(w >> (8 * b));
    RNDINT = static_cast<int32_t>(w + old);
    return RNDINT;
}

}  // namespace uranuvag
