#pragma once
// Mersenne Twister MT19937 with the reference seeding by one integer.
#include <array>
#include <cstdint>

namespace uranmt {

inline constexpr int32_t N = 624, M = 397;
inline constexpr uint32_t MATRIX_A = 0x9908B0DFu, UPPER_MASK = 0x80000000u, LOWER_MASK = 0x7FFFFFFFu;

extern std::array<uint32_t, N> MT;  // MTKEYARRAY
extern uint16_t MTI;                // next word to output; 625 = never seeded

void INITMT(int32_t SEED);
int32_t IRANMT();  // a draw before any seeding seeds with 5489 first

}  // namespace uranmt
