#include "cipher/Generator.h"

#include "platform/Clock.h"

std::uint32_t GenSeed = 0;

std::uint32_t DrawBelow(std::uint32_t n) {
    GenSeed = GenSeed * GenMultiplier + GenIncrement;
    return static_cast<std::uint32_t>((std::uint64_t{GenSeed} * n) >> 32);
}

void SeedFromClock() {
    const TTimeOfDay now = UtcTimeOfDay();
    GenSeed = static_cast<std::uint32_t>(((now.Hour * 60 + now.Minute) * 60 + now.Second) * 1000 + now.Millisecond);
}

TGenJump GenJump(std::uint32_t steps) noexcept {
    // Composes the affine step s -> M*s + 1 with itself by repeated squaring:
    // (a2, c2) after (a1, c1) is s -> a2*(a1*s + c1) + c2.
    TGenJump result{1, 0};
    TGenJump power{GenMultiplier, GenIncrement};
    while (steps != 0) {
        if (steps & 1U) {
            result = {power.Mult * result.Mult, power.Mult * result.Add + power.Add};
        }
        power = {power.Mult * power.Mult, power.Mult * power.Add + power.Add};
        steps >>= 1;
    }
    return result;
}
