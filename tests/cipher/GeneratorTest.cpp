// The generator: its draws, the limits of DrawBelow, clock seeding and the
// jump over many steps.

#include "ClockGuard.h"

#include "cipher/Generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The same multiplier the reference model writes in decimal as 134775813; one step of the
// generator sets the seed to seed * Multiplier + 1 mod 2^32.
constexpr std::uint32_t Multiplier = 0x08088405U;

// The multiplicative inverse of the generator's multiplier mod 2^32 (Newton's
// iteration doubles the correct low bits each round), to find the seed that
// precedes a given one.
std::uint32_t InverseMultiplier() {
    // For an odd a, a * a is 1 mod 8, so a is its own inverse to 3 bits; five rounds raise that to
    // 6, 12, 24 and 48 correct bits, which covers all 32.
    std::uint32_t x = Multiplier; // correct to 3 bits for an odd number
    for (int i = 0; i < 5; ++i) {
        x *= 2U - Multiplier * x;
    }
    return x;
}

// The seed from which one step leads to `next`.
std::uint32_t SeedBefore(std::uint32_t next) {
    // Undoes seed' = seed * Multiplier + 1 by subtracting the 1 and multiplying by the inverse.
    // For example, next = 1 gives seed 0.
    return (next - 1U) * InverseMultiplier();
}

TEST(Generator, SixDrawsBelow255FromSeedZero) {
    // From seed 0 the first step gives seed 1, and (1 * 255) >> 32 is 0, which is the first
    // expected draw.
    GenSeed = 0;
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 6; ++i) {
        draws.push_back(DrawBelow(255));
    }
    EXPECT_EQ(draws, (std::vector<std::uint32_t>{0, 8, 219, 51, 69, 171}));
    EXPECT_EQ(GenSeed, 2884733762U);
}

TEST(Generator, InverseStepUndoesOneStep) {
    // The helper of the cases below must itself be right.
    for (std::uint32_t seed : {0U, 1U, 12345U, 0x80000000U, 0xFFFFFFFFU}) {
        GenSeed = SeedBefore(seed);
        DrawBelow(7);
        EXPECT_EQ(GenSeed, seed);
    }
}

struct TDrawCase {
    const char* Name;
    std::uint32_t NewSeed; // the seed that the draw steps to
    std::uint32_t N;
    std::uint32_t Expected;
};

// Each case sets the seed before the draw with SeedBefore, so NewSeed is the value the draw
// multiplies by N. For example, 0x80000000 * 255 >> 32 = 127, and N = 0 or 1 gives 0 for any seed.
const TDrawCase DrawCases[] = {
    {"below 0 is 0", 0xFFFFFFFFU, 0, 0},
    {"below 1 is 0", 0xFFFFFFFFU, 1, 0},
    {"below 255, largest seed", 0xFFFFFFFFU, 255, 254},
    {"below 255, smallest seed", 0, 255, 0},
    {"below 255, mid seed", 0x80000000U, 255, 127},
    {"below 2^31-1, largest seed", 0xFFFFFFFFU, 0x7FFFFFFFU, 0x7FFFFFFEU},
    {"-2 as unsigned, seed 0", 0, 4294967294U, 0},
    {"-2 as unsigned, seed 1", 1, 4294967294U, 0},
    {"-2 as unsigned, seed 2", 2, 4294967294U, 1},
    {"-2 as unsigned, seed 2^31 - 1", 0x7FFFFFFFU, 4294967294U, 0x7FFFFFFEU},
    {"-2 as unsigned, seed 2^31", 0x80000000U, 4294967294U, 0x7FFFFFFFU},
    {"-2 as unsigned, seed 2^31 + 1", 0x80000001U, 4294967294U, 0x7FFFFFFFU},
    {"-2 as unsigned, seed 2^31 + 2", 0x80000002U, 4294967294U, 0x80000000U},
    {"-2 as unsigned, largest seed", 0xFFFFFFFFU, 4294967294U, 0xFFFFFFFDU},
};

TEST(Generator, DrawBelowTakesTheHighWordOfSeedTimesN) {
    for (const TDrawCase& dc : DrawCases) {
        SCOPED_TRACE(dc.Name);
        GenSeed = SeedBefore(dc.NewSeed);
        EXPECT_EQ(DrawBelow(dc.N), dc.Expected);
        EXPECT_EQ(GenSeed, dc.NewSeed);
    }
}

TEST(Generator, DrawBelowMinusTwoFollowsItsRuleAcrossTheRange) {
    // s - 1 for 1 <= s <= 2^31, s - 2 above, 0 for s = 0.
    for (std::uint64_t s = 0; s <= 0xFFFFFFFFULL; s += 0x00FFFFF1ULL) {
        // The stride samples about 256 seeds across the 32-bit range. The 64-bit counter lets the
        // loop stop after 0xFFFFFFFF instead of wrapping.
        const auto seed = static_cast<std::uint32_t>(s);
        GenSeed = SeedBefore(seed);
        // With N = 2^32 - 2 the draw is (s * 2^32 - 2s) >> 32. That is s - 1 while 2s <= 2^32 and
        // s - 2 above it; for example, s = 2^31 + 1 gives 0x7FFFFFFF.
        const std::uint32_t expected = seed == 0 ? 0 : seed <= 0x80000000U ? seed - 1 : seed - 2;
        ASSERT_EQ(DrawBelow(4294967294U), expected) << "seed " << seed;
    }
}

TEST(Generator, EveryDrawAdvancesTheSeedOnceWhateverN) {
    for (std::uint32_t n : {0U, 1U, 2U, 255U, 32767U, 0x7FFFFFFFU, 0xFFFFFFFFU}) {
        GenSeed = 99;
        DrawBelow(n);
        // The expected value is computed in 32-bit arithmetic, so it wraps exactly as the
        // generator's step does. N, even 0, never changes how far the seed moves.
        EXPECT_EQ(GenSeed, 99U * Multiplier + 1U) << "n = " << n;
    }
}

TEST(Generator, DrawsStayBelowN) {
    // The seed carries over from one N to the next, so each N is tested on a different stretch of
    // the sequence.
    GenSeed = 2024;
    for (std::uint32_t n : {2U, 3U, 255U, 32767U, 0x7FFFFFFFU}) {
        for (int i = 0; i < 20000; ++i) {
            ASSERT_LT(DrawBelow(n), n) << "n = " << n;
        }
    }
}

struct TClockCase {
    TTimeOfDay Time;
    std::uint32_t Seed;
};

const TClockCase ClockCases[] = {
    {{0, 0, 0, 0}, 0},
    {{0, 0, 0, 1}, 1},
    {{0, 0, 1, 0}, 1000},
    {{0, 1, 0, 0}, 60000},
    {{1, 0, 0, 0}, 3600000},
    {{12, 34, 56, 789}, 45296789},
    {{23, 59, 59, 999}, 86399999},
};

TEST(Generator, SeedFromClockCountsMillisecondsSinceMidnight) {
    for (const TClockCase& cc : ClockCases) {
        TFixedClock clock(cc.Time);
        // A nonzero starting seed makes a SeedFromClock that left the seed alone fail, even at
        // midnight where the expected seed is 0.
        GenSeed = 0xDEADBEEF;
        SeedFromClock();
        EXPECT_EQ(GenSeed, cc.Seed) << cc.Time.Hour << ":" << cc.Time.Minute << ":" << cc.Time.Second << "."
                                    << cc.Time.Millisecond;
    }
}

TEST(Generator, JumpEqualsThatManySteps) {
    for (std::uint32_t steps : {0U, 1U, 2U, 3U, 8U, 255U, 32768U, 65536U, 100001U}) {
        for (std::uint32_t start : {0U, 1U, 0x9E3779B9U}) {
            GenSeed = start;
            for (std::uint32_t i = 0; i < steps; ++i) {
                // DrawBelow(0) serves only to advance the seed one step, which the test above
                // shows it does for any N.
                DrawBelow(0);
            }
            // GenJump must reach the seed after `steps` steps without stepping, and 0 steps must
            // give back `start` unchanged.
            EXPECT_EQ(GenJump(steps).Apply(start), GenSeed) << steps << " steps from " << start;
        }
    }
}

} // namespace
