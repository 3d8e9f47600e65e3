// The component's block transforms against the plain model of the cipher
// (ReferenceCipher.h), byte for byte and state for state: whatever the
// transforms do for speed, they must give exactly the model's output.

#include "ReferenceCipher.h"
#include "TestAccess.h"

#include "cipher/BlockKernels.h"
#include "cipher/Generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Access = TCryptLibTestAccess;
using Bytes = std::vector<std::uint8_t>;

enum class TDirection { Encode, Decode };

// Index of the first byte where two blocks differ, or -1.
long FirstDifference(const Bytes& a, const Bytes& b) {
    // Compares up to the shorter length. If those bytes all match but the sizes differ, the
    // shorter length is reported as the first difference.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return static_cast<long>(i);
        }
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// Runs one call on the component and on the model from their present state
// and compares the bytes and the state they leave.
void CompareCall(TCryptLib& c, TReferenceCipher& model, TDirection direction, const Bytes& input,
                 const std::string& what) {
    // Both sides work on their own copies, so each gets identical input bytes.
    Bytes component = input;
    Bytes expected = input;
    const auto n = static_cast<std::int32_t>(input.size());
    if (direction == TDirection::Encode) {
        Access::EncodeBlock(c, component.data(), n);
        model.Encode(expected.data(), n);
    } else {
        Access::DecodeBlock(c, component.data(), n);
        model.Decode(expected.data(), n);
    }
    // ASSERT_ returns from this helper only. The calling test records the failure and goes on with
    // its next case.
    ASSERT_EQ(FirstDifference(component, expected), -1) << what << ": first differing byte";
    // The seed and the chain value must match as well, because the next call in a sequence starts
    // from them.
    ASSERT_EQ(GenSeed, model.Seed) << what << ": seed";
    ASSERT_EQ(Access::KeyB(c), model.KeyB) << what << ": chain value";
}

struct TModelSetup {
    std::uint32_t Seed, KeyB, KeyC;
    std::int32_t MultKey, AddKey;
};

void StartBoth(TCryptLib& c, TReferenceCipher& model, const TModelSetup& s) {
    // The seed goes into the shared generator and the chain words go in through test access. The
    // keys go through the public setters, which refuse 0 and the largest int32.
    GenSeed = s.Seed;
    Access::KeyB(c) = s.KeyB;
    Access::KeyC(c) = s.KeyC;
    c.SetMultKey(s.MultKey);
    c.SetAddKey(s.AddKey);
    // The model takes the same five values in its member order: Seed, KeyB, KeyC, MultKey, AddKey.
    model = TReferenceCipher{s.Seed, s.KeyB, s.KeyC, s.MultKey, s.AddKey};
}

std::uint32_t Word(std::mt19937& random) {
    return static_cast<std::uint32_t>(random());
}

// Redraws 0 and the largest int32, the two values the key setters refuse, so StartBoth never
// throws.
std::int32_t RandomKey(std::mt19937& random) {
    for (;;) {
        const auto key = static_cast<std::int32_t>(random());
        if (key != 0 && key != std::numeric_limits<std::int32_t>::max()) {
            return key;
        }
    }
}

Bytes RandomBytes(std::mt19937& random, std::size_t n) {
    Bytes bytes(n);
    for (auto& b : bytes) {
        // Each byte keeps the low 8 bits of a 32-bit draw.
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Every comparison runs with the vector code (where the processor has it)
// and with the portable code.
enum class TKernels { Vector, Portable };

void PrintTo(TKernels kernels, std::ostream* out) {
    *out << (kernels == TKernels::Vector ? "vector code" : "portable code");
}

class ReferenceCipher : public ::testing::TestWithParam<TKernels> {
protected:
    void SetUp() override {
        // The test is skipped rather than switched, so the Vector instance never quietly tests the
        // portable code a second time.
        if (GetParam() == TKernels::Vector && !VectorBlockKernelsAvailable()) {
            GTEST_SKIP() << "this processor has no vector code path";
        }
        // The choice is global, so TearDown must restore the vector default for the tests that
        // follow.
        UsePortableBlockKernels(GetParam() == TKernels::Portable);
    }
    void TearDown() override { UsePortableBlockKernels(false); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, ReferenceCipher, ::testing::Values(TKernels::Vector, TKernels::Portable),
                         [](const ::testing::TestParamInfo<TKernels>& kernels) {
                             // Gives the two instances readable suffixes instead of indices.
                             return kernels.param == TKernels::Vector ? "Vector" : "Portable";
                         });

std::vector<std::int32_t> LengthsToCompare() {
    std::vector<std::int32_t> lengths;
    // Covers every length from 0 to 80, then the edges around powers of two up to 32768, the
    // largest block the model's partner table holds.
    for (std::int32_t n = 0; n <= 80; ++n) {
        lengths.push_back(n);
    }
    for (std::int32_t n : {127, 128, 129, 255, 256, 257, 1000, 4095, 4096, 4097, 16383, 16384, 32766, 32767, 32768}) {
        lengths.push_back(n);
    }
    std::mt19937 random(77);
    for (int i = 0; i < 40; ++i) {
        // The fixed seed makes these 40 lengths, each from 1 to 32768, the same on every run.
        lengths.push_back(static_cast<std::int32_t>(random() % 32768) + 1);
    }
    return lengths;
}

TEST_P(ReferenceCipher, EncodeBlockMatchesTheModelForManyLengthsAndKeys) {
    std::mt19937 random(1);
    TCryptLib c(nullptr);
    TReferenceCipher model;
    for (std::int32_t n : LengthsToCompare()) {
        // Each length gets a fresh seed, chain, constant and key pair from a fixed-seed source, so
        // a failure reproduces.
        const TModelSetup setup{Word(random), Word(random), Word(random), RandomKey(random), RandomKey(random)};
        StartBoth(c, model, setup);
        CompareCall(c, model, TDirection::Encode, RandomBytes(random, static_cast<std::size_t>(n)),
                    "encode, length " + std::to_string(n));
    }
}

TEST_P(ReferenceCipher, DecodeBlockMatchesTheModelForManyLengthsAndKeys) {
    std::mt19937 random(2);
    TCryptLib c(nullptr);
    TReferenceCipher model;
    for (std::int32_t n : LengthsToCompare()) {
        const TModelSetup setup{Word(random), Word(random), Word(random), RandomKey(random), RandomKey(random)};
        StartBoth(c, model, setup);
        // Random bytes need no matching encode first, since only equal output and equal state on
        // both sides are required.
        CompareCall(c, model, TDirection::Decode, RandomBytes(random, static_cast<std::size_t>(n)),
                    "decode, length " + std::to_string(n));
    }
}

struct TSpecialKeys {
    const char* Name;
    TModelSetup Setup;
};

// Values at the edges of the arithmetic: products that wrap, an even or a
// unit multiplier, a chain that stays put, seeds at the ends of the range.
const TSpecialKeys SpecialKeys[] = {
    {"all ones", {0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU, -1, -1}},
    {"zeros and unit keys", {0, 0, 0, 1, 1}},
    {"smallest keys", {0x80000000U, 0x80000000U, 0x80000000U, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::min()}},
    {"largest keys", {0x7FFFFFFFU, 0x7FFFFFFFU, 0x7FFFFFFFU, std::numeric_limits<std::int32_t>::max() - 1,
                      std::numeric_limits<std::int32_t>::max() - 1}},
    {"power-of-two multiplier", {12345, 0x01010101U, 0x10101010U, 1 << 24, 3}},
    {"multiplier that cancels the chain", {99, 0x55555555U, 0xAAAAAAAAU, 1 << 30, 1 << 30}},
};

TEST_P(ReferenceCipher, BothDirectionsMatchTheModelAtTheEdgesOfTheArithmetic) {
    std::mt19937 random(3);
    TCryptLib c(nullptr);
    TReferenceCipher model;
    for (const TSpecialKeys& keys : SpecialKeys) {
        // Lengths around 32 and around small powers of two, plus the largest block. Each direction
        // starts again from the same edge state.
        for (std::int32_t n : {1, 2, 3, 8, 16, 31, 32, 33, 1000, 32768}) {
            for (TDirection direction : {TDirection::Encode, TDirection::Decode}) {
                StartBoth(c, model, keys.Setup);
                CompareCall(c, model, direction, RandomBytes(random, static_cast<std::size_t>(n)),
                            std::string(keys.Name) + (direction == TDirection::Encode ? ", encode" : ", decode") +
                                ", length " + std::to_string(n));
            }
        }
    }
}

TEST_P(ReferenceCipher, SpecialContentMatchesTheModel) {
    TCryptLib c(nullptr);
    TReferenceCipher model;
    // Uniform blocks carry no variation of their own, so any difference in output comes from the
    // draws, the chain or the swaps.
    const TModelSetup setup{0x31415926U, 0x27182818U, 0x16180339U, 6007, 1009};
    const std::vector<std::pair<std::string, Bytes>> blocks = {
        {"zeros", Bytes(32768, 0)},
        {"ones", Bytes(32768, 0xFF)},
        {"one byte value", Bytes(5000, 0x42)},
    };
    for (const auto& [name, block] : blocks) {
        for (TDirection direction : {TDirection::Encode, TDirection::Decode}) {
            StartBoth(c, model, setup);
            CompareCall(c, model, direction, block, name);
        }
    }
}

TEST_P(ReferenceCipher, SequencesOfCallsMatchTheModelCallByCall) {
    // As an operation runs them: one stream, each call starting where the
    // previous one left the generator and the chain.
    std::mt19937 random(4);
    TCryptLib c(nullptr);
    TReferenceCipher model;
    for (int sequence = 0; sequence < 12; ++sequence) {
        const TModelSetup setup{Word(random), Word(random), Word(random), RandomKey(random), RandomKey(random)};
        StartBoth(c, model, setup);
        const TDirection direction = sequence % 2 == 0 ? TDirection::Encode : TDirection::Decode;
        // A sequence runs as an operation does: a 16-byte check block that is always encoded, then
        // an 8-byte header in the sequence's direction.
        CompareCall(c, model, TDirection::Encode, RandomBytes(random, 16), "check block");
        CompareCall(c, model, direction, RandomBytes(random, 8), "header");
        const int blocks = 1 + static_cast<int>(random() % 5);
        for (int b = 0; b < blocks; ++b) {
            const bool last = b == blocks - 1;
            // Full 32768-byte blocks come first, then a last block of 1 to 32768 bytes.
            const std::int32_t n = last ? static_cast<std::int32_t>(random() % 32768) + 1 : 32768;
            CompareCall(c, model, direction, RandomBytes(random, static_cast<std::size_t>(n)),
                        "sequence " + std::to_string(sequence) + ", block " + std::to_string(b));
        }
        // An empty block must leave the bytes, seed and chain untouched, as the model returns at
        // once for length 0.
        CompareCall(c, model, direction, Bytes{}, "closing empty block");
    }
    // Mixed directions and lengths in one stream.
    const TModelSetup setup{Word(random), Word(random), Word(random), RandomKey(random), RandomKey(random)};
    StartBoth(c, model, setup);
    for (int call = 0; call < 60; ++call) {
        // About one call in three is shorter than 40 bytes, and the rest range from 0 to 32768.
        // Short and full blocks thus interleave with changes of direction.
        const auto n = static_cast<std::int32_t>(random() % 3 == 0 ? random() % 40 : random() % 32769);
        const TDirection direction = random() % 2 == 0 ? TDirection::Encode : TDirection::Decode;
        CompareCall(c, model, direction, RandomBytes(random, static_cast<std::size_t>(n)),
                    "mixed call " + std::to_string(call) + ", length " + std::to_string(n));
    }
}

TEST(ReferenceCipherModel, ModelItselfRoundTrips) {
    // The model is only a safeguard if it is a cipher at all.
    std::mt19937 random(5);
    for (std::int32_t n : {1, 2, 3, 100, 32768}) {
        const Bytes plain = RandomBytes(random, static_cast<std::size_t>(n));
        Bytes bytes = plain;
        TReferenceCipher encoder{Word(random), Word(random), Word(random), RandomKey(random), RandomKey(random)};
        // The decoder copies the encoder's starting state, as a decrypting side rebuilds it from
        // the same keys.
        TReferenceCipher decoder = encoder;
        encoder.Encode(bytes.data(), n);
        decoder.Decode(bytes.data(), n);
        EXPECT_EQ(bytes, plain) << "length " << n;
        // Both sides end in the same state, because decoding draws as many values as encoding and
        // chains on the same cipher bytes.
        EXPECT_EQ(encoder.Seed, decoder.Seed);
        EXPECT_EQ(encoder.KeyB, decoder.KeyB);
    }
}

} // namespace
