#pragma once
// The pseudo-random generator of the cipher: a 32-bit linear congruential
// generator (multiplier 134775813, increment 1, modulus 2^32) with one
// process-wide seed. Its constants and the order of its draws belong to the
// encrypted file format.

#include <cstdint>

constexpr std::uint32_t GenMultiplier = 134775813U; // 0x08088405
constexpr std::uint32_t GenIncrement = 1U;

// The process-wide seed; 0 at program start.
extern std::uint32_t GenSeed;

// Advances GenSeed one step and returns the high 32 bits of GenSeed * n:
// a value below n for 1 <= n <= 2^31 - 1, and 0 for n = 0 or 1.
std::uint32_t DrawBelow(std::uint32_t n);

// GenSeed := milliseconds since UTC midnight.
void SeedFromClock();

// k steps of the generator in one: the seed after k steps from s is
// Mult * s + Add (mod 2^32). Lets the block transforms make the draws of
// several positions at once.
struct TGenJump {
    std::uint32_t Mult;
    std::uint32_t Add;
    constexpr std::uint32_t Apply(std::uint32_t seed) const noexcept { return Mult * seed + Add; }
};

// The jump over `steps` steps (0 gives the identity).
TGenJump GenJump(std::uint32_t steps) noexcept;
