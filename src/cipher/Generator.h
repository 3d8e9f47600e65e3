#pragma once
// The pseudo-random generator of the cipher: a 32-bit linear congruential
// generator (multiplier 134775813, increment 1, modulus 2^32) with one
// process-wide seed. Its constants and the order of its draws belong to the
// encrypted file format.

#include <cstdint>

// The process-wide seed; 0 at program start.
extern std::uint32_t GenSeed;

// Advances GenSeed one step and returns the high 32 bits of GenSeed * n:
// a value below n for 1 <= n <= 2^31 - 1, and 0 for n = 0 or 1.
std::uint32_t DrawBelow(std::uint32_t n);

// GenSeed := milliseconds since UTC midnight.
void SeedFromClock();
