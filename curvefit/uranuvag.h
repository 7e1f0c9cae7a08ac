#pragma once
// UVAG generator: a byte permutation that also serves as a store of overlapping 32-bit words.
#include <array>
#include <cstdint>
#include <string>

namespace uranuvag {

inline constexpr int32_t INTSIZE = 4;

extern std::array<uint8_t, 256 + INTSIZE> S;
extern uint8_t SINDEX;
extern int32_t RNDINT;

void INITUVAGBYSTRING(const std::string& KEYPHRASE);  // an empty key counts as one character 0
void INITUVAG(int32_t SEED);                          // key: the decimal text of SEED
int32_t IRANUVAG();

}  // namespace uranuvag
