// The block transforms: what each length does to the buffer, the chain value
// and the generator, and that decoding undoes encoding.

#include "ReferenceCipher.h"
#include "TestAccess.h"

#include "cipher/Generator.h"
#include "cipher/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Access = TCryptLibTestAccess;
using Bytes = std::vector<std::uint8_t>;

// The five values that fix the cipher's stream. One struct feeds both the component (Start) and
// the reference model (ModelAt), so the two begin from identical state and their results can be
// compared byte for byte.
struct TStreamState {
    std::uint32_t Seed;
    std::uint32_t KeyB;
    std::uint32_t KeyC;
    std::int32_t MultKey;
    std::int32_t AddKey;
};

// The seed goes into the process-wide GenSeed, not into c. Any draw made between Start and the
// transform under test shifts the stream, so each compared encode or decode is preceded by its own
// Start.
void Start(TCryptLib& c, const TStreamState& s) {
    GenSeed = s.Seed;
    Access::KeyB(c) = s.KeyB;
    Access::KeyC(c) = s.KeyC;
    c.SetMultKey(s.MultKey);
    c.SetAddKey(s.AddKey);
}

// Copies the same state into a TReferenceCipher, so a test can replay the draws and chain updates
// the component is expected to make.
TReferenceCipher ModelAt(const TStreamState& s) {
    TReferenceCipher model;
    model.Seed = s.Seed;
    model.KeyB = s.KeyB;
    model.KeyC = s.KeyC;
    model.MultKey = s.MultKey;
    model.AddKey = s.AddKey;
    return model;
}

// Deterministic input: the same n and seed always give the same block. Only the low 8 bits of each
// mt19937 output are kept. Paired runs therefore start from equal bytes.
Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// A fixed state for tests whose outcome does not depend on particular key values.
const TStreamState SomeState{0x01234567U, 0x89ABCDEFU, 0x0F1E2D3CU, 6007, 1009};

TEST(BlockTransforms, LengthZeroOrBelowChangesNothing) {
    // Zero, minus one and the most negative int32 must all return before touching the bytes, the
    // generator or either key word. Each length runs encode and then decode on a fresh component.
    for (std::int32_t length : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(length);
        TCryptLib c(nullptr);
        Bytes bytes = RandomBytes(16, 1);
        const Bytes before = bytes;
        Start(c, SomeState);
        Access::EncodeBlock(c, bytes.data(), length);
        Access::DecodeBlock(c, bytes.data(), length);
        EXPECT_EQ(bytes, before);
        // An unchanged GenSeed shows that not a single draw was made.
        EXPECT_EQ(GenSeed, SomeState.Seed);
        EXPECT_EQ(Access::KeyB(c), SomeState.KeyB);
        EXPECT_EQ(Access::KeyC(c), SomeState.KeyC);
    }
}

// One byte over MaxBlockLength. Both directions must throw Exception, and the checks that follow
// show the refusal comes before any byte, draw or KeyB change.
TEST(BlockTransforms, LengthAboveTheTableIsRefusedBeforeAnythingChanges) {
    TCryptLib c(nullptr);
    Bytes bytes = RandomBytes(Access::MaxBlockLength + 1, 2);
    const Bytes before = bytes;
    Start(c, SomeState);
    EXPECT_THROW(Access::EncodeBlock(c, bytes.data(), Access::MaxBlockLength + 1), Exception);
    EXPECT_THROW(Access::DecodeBlock(c, bytes.data(), Access::MaxBlockLength + 1), Exception);
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(GenSeed, SomeState.Seed);
    EXPECT_EQ(Access::KeyB(c), SomeState.KeyB);
}

// For one byte, the component must make exactly two draws. The byte is XORed and never moved, and
// the result is checked against the model's replay for seeds at 0, 1, the top bit and the maximum.
TEST(BlockTransforms, LengthOneDrawsTwiceAndOnlyXorsTheByte) {
    TCryptLib c(nullptr);
    for (std::uint32_t seed : {0U, 1U, 0xFFFFFFFFU, 0x80000000U, 123456789U}) {
        SCOPED_TRACE(seed);
        TStreamState state = SomeState;
        state.Seed = seed;
        Start(c, state);
        std::uint8_t byte = 0x5A;
        Access::EncodeBlock(c, &byte, 1);

        // The model starts from the same state and replays the draws in the component's order:
        // first the partner, then the XOR value.
        TReferenceCipher model = ModelAt(state);
        EXPECT_EQ(model.DrawBelow(0), 0U); // the partner: the byte itself
        // The second draw is taken below 255, and its low byte is the mask.
        const auto r = static_cast<std::uint8_t>(model.DrawBelow(255));
        // Enciphered byte = plain XOR folded KeyB XOR drawn mask. With plain 0x5A, a mask r and a
        // folded key f, the result is 0x5A ^ f ^ r.
        const std::uint8_t expected = 0x5A ^ TReferenceCipher::Fold(state.KeyB) ^ r;
        // Chain feeds the enciphered byte into the model's KeyB, so the following EXPECT compares
        // the component's chain value with the model's.
        model.Chain(expected);
        EXPECT_EQ(byte, expected);
        EXPECT_EQ(GenSeed, model.Seed);
        // GenJump(2) advances the starting seed by two generator steps on its own, independently
        // of the model. This confirms exactly two draws per byte.
        EXPECT_EQ(GenSeed, GenJump(2).Apply(seed));
        EXPECT_EQ(Access::KeyB(c), model.KeyB);
    }
}

TEST(BlockTransforms, LengthTwoAlwaysTradesThePlaces) {
    // The first enciphered byte does not depend on the second plain byte, so
    // a change of the second plain byte shows where each enciphered byte went:
    // only the first position changes.
    TCryptLib c(nullptr);
    // 300 seeds, each multiplied by 0x9E3779B9 so they spread over the whole 32-bit range instead
    // of staying below 300.
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        TStreamState state = SomeState;
        state.Seed = seed * 0x9E3779B9U;
        Bytes a{0x11, 0x22};
        Bytes b{0x11, 0x23};
        Start(c, state);
        Access::EncodeBytes(c, a);
        Start(c, state);
        Access::EncodeBytes(c, b);
        // Only the second plain byte differs (0x22 vs 0x23). Equal second ciphertext bytes and
        // different first ones prove the byte built from the second plain byte ended at position
        // 0, so length two always exchanges.
        ASSERT_EQ(a[1], b[1]) << "seed " << state.Seed;
        ASSERT_NE(a[0], b[0]) << "seed " << state.Seed;
    }
}

TEST(BlockTransforms, LastPositionIsNeverDrawnAsAPartner) {
    TCryptLib c(nullptr);
    // Lengths around byte and 15-bit boundaries up to 32768, plus the tiny cases where an
    // off-by-one in the partner range would show most clearly.
    for (std::int32_t n : {1, 2, 3, 4, 17, 255, 256, 32767, 32768}) {
        SCOPED_TRACE(n);
        Bytes bytes = RandomBytes(static_cast<std::size_t>(n), 3);
        Start(c, SomeState);
        Access::EncodeBytes(c, bytes);
        // SwapTable keeps one drawn partner per position after EncodeBytes. The entries are
        // 1-based positions.
        const std::uint16_t* table = Access::SwapTable(c);
        ASSERT_NE(table, nullptr);
        // For n = 1 the single entry must be 1, the byte itself. For n = 17 every entry must lie
        // in 1..16, so position 17 is never drawn as a partner.
        const std::uint16_t highest = n == 1 ? 1 : static_cast<std::uint16_t>(n - 1);
        for (std::int32_t i = 0; i < n; ++i) {
            ASSERT_GE(table[i], 1) << "entry " << i + 1;
            ASSERT_LE(table[i], highest) << "entry " << i + 1;
        }
    }
}

TEST(BlockTransforms, ChangedLastPlainByteMovesToAnEarlierPosition) {
    // The last enciphered byte feeds no other byte of its block and stays in
    // place until its own exchange, which sends it to an earlier position.
    TCryptLib c(nullptr);
    // Lengths from the smallest that can exchange up to a full 32768-byte block, each with 20
    // seeds and its own random block.
    for (std::int32_t n : {2, 3, 10, 1000, 32768}) {
        for (std::uint32_t seed = 0; seed < 20; ++seed) {
            TStreamState state = SomeState;
            state.Seed = seed;
            Bytes a = RandomBytes(static_cast<std::size_t>(n), seed);
            Bytes b = a;
            // Only the top bit of the last plain byte is flipped, so any difference in the
            // ciphertext traces back to that one byte.
            b.back() ^= 0x80;
            Start(c, state);
            Access::EncodeBytes(c, a);
            Start(c, state);
            Access::EncodeBytes(c, b);
            std::vector<std::size_t> differing;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (a[i] != b[i]) {
                    differing.push_back(i);
                }
            }
            // Exactly one ciphertext position differs: the last byte feeds no other byte. That
            // position is before the end, because its own exchange moved it.
            ASSERT_EQ(differing.size(), 1U) << "n " << n << " seed " << seed;
            ASSERT_LT(differing[0], a.size() - 1) << "n " << n << " seed " << seed;
        }
    }
}

TEST(BlockTransforms, EqualEncipheredBytesComeOutEqualWhateverTheExchanges) {
    // The plain block is chosen so that the XOR pass gives n equal bytes; the
    // exchanges must then leave all of them as they are.
    TCryptLib c(nullptr);
    for (std::int32_t n : {1, 2, 3, 100, 32768}) {
        for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xA5}, std::uint8_t{0xFF}}) {
            SCOPED_TRACE(std::to_string(n) + " bytes of " + std::to_string(value));
            // The model, not the component, builds the plain block, so the component's EncodeBytes
            // is checked against an independent inverse.
            TReferenceCipher model = ModelAt(SomeState);
            // Deciphering equal bytes: their exchanges change nothing, so
            // this yields the plain block whose XOR pass gives `value` throughout.
            Bytes bytes(static_cast<std::size_t>(n), value);
            // Decoding n copies of value with the model gives the plain block whose XOR pass
            // yields value in every position.
            model.Decode(bytes.data(), n);
            Start(c, SomeState);
            Access::EncodeBytes(c, bytes);
            // Whatever partners are drawn, exchanging equal bytes leaves n copies of value. Any
            // change here would come from the XOR pass.
            EXPECT_EQ(bytes, Bytes(static_cast<std::size_t>(n), value));
        }
    }
}

// A named multiplier and addend pair for the generator, used to run the round trip under different
// key pairs.
struct TKeyPair {
    const char* Name;
    std::int32_t MultKey;
    std::int32_t AddKey;
};

// The component defaults, the window pair, negative values, the int32 extremes and an even
// multiplier (65536). The round trip must hold for all of them.
const TKeyPair KeyPairs[] = {
    {"component defaults", DefaultMultKey, DefaultAddKey},
    {"window pair", WindowMultKey, WindowAddKey},
    {"both negative", -7, -123456},
    {"negative multiplier", -6007, 1009},
    {"negative addend", 6007, -1009},
    {"extremes", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max() - 1},
    {"even multiplier", 65536, 1},
};

TEST(BlockTransforms, DecodingUndoesEncodingForEveryLengthClass) {
    TCryptLib c(nullptr);
    for (const TKeyPair& keys : KeyPairs) {
        // 0 and 1 hit the trivial cases, 2 the forced exchange, and 3 the first general case.
        // 32767 and 32768 sit at the top of the block table.
        for (std::int32_t n : {0, 1, 2, 3, 32767, 32768}) {
            SCOPED_TRACE(std::string(keys.Name) + ", length " + std::to_string(n));
            // The seed depends on n, so each length draws from a different point in the stream.
            const TStreamState state{0xC0FFEE00U + static_cast<std::uint32_t>(n), 0x13572468U, 0xFEDCBA98U,
                                     keys.MultKey, keys.AddKey};
            // Plain data seeded with n + 7 differs per length. For n = 0 the vector is empty.
            const Bytes plain = RandomBytes(static_cast<std::size_t>(n), static_cast<std::uint32_t>(n) + 7);
            Bytes bytes = plain;
            Start(c, state);
            Access::EncodeBytes(c, bytes);
            const std::uint32_t seedAfterEncode = GenSeed;
            const std::uint32_t keyBAfterEncode = Access::KeyB(c);
            // Encoding n bytes advances the generator by exactly 2n steps, two per byte as in the
            // one-byte test. For n = 32768 that is 65536 steps.
            EXPECT_EQ(seedAfterEncode, GenJump(2 * static_cast<std::uint32_t>(n)).Apply(state.Seed));
            // Lengths 0 to 2 are left out of the change check. Length 0 never changes the block.
            if (n >= 3) {
                EXPECT_NE(bytes, plain);
            }

            // Decoding starts from the encoder's starting state. It must restore the plain bytes
            // and end at the same seed and KeyB as encoding did, since both directions consume the
            // same stream.
            Start(c, state);
            Access::DecodeBytes(c, bytes);
            EXPECT_EQ(bytes, plain);
            EXPECT_EQ(GenSeed, seedAfterEncode);
            EXPECT_EQ(Access::KeyB(c), keyBAfterEncode);
        }
    }
}

TEST(BlockTransforms, CallsWithMatchingLengthsFormOneStream) {
    // Check block, header and body blocks as an operation makes them.
    const std::vector<std::int32_t> lengths = {16, 8, 32768, 32768, 12345, 0};
    // 16 + 8 + 32768 + 32768 + 12345 = 77905 bytes, exactly the sum of the lengths.
    Bytes plain = RandomBytes(16 + 8 + 32768 + 32768 + 12345, 11);
    TCryptLib c(nullptr);
    const TStreamState state{0x2468ACE0U, 0x11111111U, 0x22222222U, WindowMultKey, WindowAddKey};

    Bytes bytes = plain;
    Start(c, state);
    std::size_t offset = 0;
    for (std::int32_t n : lengths) {
        // Each call continues the stream where the previous one ended, because GenSeed and KeyB
        // carry over between calls on the same component.
        Access::EncodeBlock(c, bytes.data() + offset, n);
        offset += static_cast<std::size_t>(n);
    }
    const std::uint32_t seedAfter = GenSeed;
    const std::uint32_t keyBAfter = Access::KeyB(c);
    const Bytes enciphered = bytes;

    Start(c, state);
    offset = 0;
    // The same cuts in the same order, from the same start, must reproduce the plain bytes and the
    // final seed and chain value.
    for (std::int32_t n : lengths) {
        Access::DecodeBlock(c, bytes.data() + offset, n);
        offset += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(bytes, plain);
    EXPECT_EQ(GenSeed, seedAfter);
    EXPECT_EQ(Access::KeyB(c), keyBAfter);

    // Cut at other places, the same bytes no longer decipher.
    bytes = enciphered;
    Start(c, state);
    offset = 0;
    // Same total (16 + 8 + 32767 + 32768 + 12346 = 77905), but the boundaries move from the third
    // block on.
    for (std::int32_t n : {16, 8, 32767, 32768, 12346}) {
        Access::DecodeBlock(c, bytes.data() + offset, n);
        offset += static_cast<std::size_t>(n);
    }
    // The first two blocks keep their lengths, so their 24 bytes still decipher.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), Bytes(plain.begin(), plain.begin() + 24));
    // From byte 24 on, the shifted cuts draw partners and masks for the wrong positions, so the
    // rest no longer matches.
    EXPECT_NE(Bytes(bytes.begin() + 24, bytes.end()), Bytes(plain.begin() + 24, plain.end()));
}

// The swap table is made by the first transform and survives later calls. ReleaseBlockTables frees
// it and sets it to null, and the next transform builds it again.
TEST(BlockTransforms, TablesAreKeptBetweenCallsUntilReleased) {
    TCryptLib c(nullptr);
    Bytes bytes = RandomBytes(100, 5);
    Start(c, SomeState);
    Access::EncodeBytes(c, bytes);
    const std::uint16_t* table = Access::SwapTable(c);
    ASSERT_NE(table, nullptr);
    Access::DecodeBytes(c, bytes);
    // Decoding after encoding reuses the very same table pointer rather than allocating a new one.
    EXPECT_EQ(Access::SwapTable(c), table);
    Access::ReleaseBlockTables(c);
    EXPECT_EQ(Access::SwapTable(c), nullptr);
    // And made again when needed.
    Access::EncodeBytes(c, bytes);
    EXPECT_NE(Access::SwapTable(c), nullptr);
}

} // namespace
