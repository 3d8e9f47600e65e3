// Key setup: the three key words cut from the password, the check block, the
// salt drawn from the clock and the seed left for the cipher.

#include "ClockGuard.h"
#include "ReferenceCipher.h"
#include "TestAccess.h"

#include "cipher/Generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Access = TCryptLibTestAccess;
using Bytes = std::vector<std::uint8_t>;

// Every test here fixes the clock, so the salt drawn from it gives the same results on every run.
const TTimeOfDay Noon{12, 0, 0, 0};

// `count` draws below 255 from `seed`, made with the model's own generator.
Bytes DrawsFrom(std::uint32_t seed, int count) {
    // The expected draws come from the model's generator, not the component's, so they do not
    // depend on the code under test.
    TReferenceCipher model;
    model.Seed = seed;
    Bytes draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(static_cast<std::uint8_t>(model.DrawBelow(255)));
    }
    return draws;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    // The caller must keep from + count within the vector, since nothing here checks the bounds.
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

struct TKeyWordsCase {
    const char* Name;
    std::string Password;
    std::uint32_t KeyA, KeyB, KeyC;
};

// Each key word takes four password bytes in little-endian order, and missing bytes count as zero.
// A piece ends at its first zero byte, so "ab\0defgh" keeps only "ab" in the first word while the
// second still reads "efgh".
const TKeyWordsCase KeyWordsCases[] = {
    {"empty", "", 0, 0, 0},
    {"one character", "a", 0x61, 0, 0},
    {"four characters", "abcd", 0x64636261, 0, 0},
    {"five characters", "abcde", 0x64636261, 0x65, 0},
    {"eight characters", "abcdefgh", 0x64636261, 0x68676665, 0},
    {"nine characters", "abcdefghi", 0x64636261, 0x68676665, 0x69},
    {"twelve characters", "abcdefghijkl", 0x64636261, 0x68676665, 0x6C6B6A69},
    {"six digits", "314159", 0x31343133, 0x3935, 0},
    {"high bytes are unsigned", "\xFF\xFE\xFD\xFC\x80", 0xFCFDFEFF, 0x80, 0},
    {"zero byte ends the first piece only", std::string("ab\0defgh", 8), 0x6261, 0x68676665, 0},
    {"zero byte first in its piece", std::string("abcd\0fghijkl", 12), 0x64636261, 0, 0x6C6B6A69},
    {"zero byte last in its piece", std::string("abcdefghijk\0", 12), 0x64636261, 0x68676665, 0x6B6A69},
    {"characters after a zero byte in the piece count as zero", std::string("a\0\xFF\xFF", 4), 0x61, 0, 0},
};

TEST(MakeKeys, CutsThreeLittleEndianWordsFromThePassword) {
    TFixedClock clock(Noon);
    for (const TKeyWordsCase& kc : KeyWordsCases) {
        SCOPED_TRACE(kc.Name);
        TCryptLib c(nullptr);
        c.SetPassword(kc.Password);
        // MakeKeys sets the generator itself, so the loop needs no reset between cases.
        Access::MakeKeys(c);
        EXPECT_EQ(Access::KeyA(c), kc.KeyA);
        EXPECT_EQ(Access::KeyB(c), kc.KeyB);
        EXPECT_EQ(Access::KeyC(c), kc.KeyC);
        // The cipher's draws start from the first word.
        EXPECT_EQ(GenSeed, kc.KeyA);
    }
}

TEST(MakeKeys, CheckBlockTakesFourDrawsFromEachOfTheFirstTwoWordsAndEightFromTheThird) {
    TFixedClock clock(Noon);
    for (const TKeyWordsCase& kc : KeyWordsCases) {
        SCOPED_TRACE(kc.Name);
        TCryptLib c(nullptr);
        c.SetPassword(kc.Password);
        Access::MakeKeys(c);
        const Bytes block = Access::CheckBlockBytes(c);
        // Each piece restarts the sequence from its own key word: bytes 0 to 3 are the first four
        // draws from KeyA, 4 to 7 from KeyB, and 8 to 15 the first eight from KeyC.
        EXPECT_EQ(Slice(block, 0, 4), DrawsFrom(kc.KeyA, 4));
        EXPECT_EQ(Slice(block, 4, 4), DrawsFrom(kc.KeyB, 4));
        EXPECT_EQ(Slice(block, 8, 8), DrawsFrom(kc.KeyC, 8));
    }
}

TEST(MakeKeys, EmptyPasswordGivesThreeEqualPiecesOfTheSequenceFromZero) {
    TFixedClock clock(Noon);
    TCryptLib c(nullptr);
    c.SetPassword("");
    Access::MakeKeys(c);
    const Bytes block = Access::CheckBlockBytes(c);
    // An empty password makes all three words 0, so each piece starts at seed 0, whose draws
    // GeneratorTest fixes as 0, 8, 219, 51, 69, 171.
    const Bytes fromZero{0, 8, 219, 51};
    EXPECT_EQ(Slice(block, 0, 4), fromZero);
    EXPECT_EQ(Slice(block, 4, 4), fromZero);
    EXPECT_EQ(Slice(block, 8, 4), fromZero);
    // The third piece is eight bytes long, so its last two bytes are the fifth and sixth draws of
    // that sequence.
    EXPECT_EQ(Slice(block, 12, 2), (Bytes{69, 171}));
}

TEST(MakeKeys, ShortPasswordsGiveEqualSecondAndThirdPieces) {
    TFixedClock clock(Noon);
    // Up to four characters fill only KeyA and leave KeyB and KeyC at 0, so those two pieces
    // match. KeyA is nonzero here, so the first piece differs.
    for (const char* password : {"1", "12", "123", "1234"}) {
        SCOPED_TRACE(password);
        TCryptLib c(nullptr);
        c.SetPassword(password);
        Access::MakeKeys(c);
        const Bytes block = Access::CheckBlockBytes(c);
        EXPECT_EQ(Slice(block, 4, 4), Slice(block, 8, 4));
        EXPECT_NE(Slice(block, 0, 4), Slice(block, 4, 4));
    }
}

TEST(MakeKeys, SaltIsTheFirstDrawAfterClockSeeding) {
    // 01:02:03.004 is 3723004 ms after midnight.
    TFixedClock clock({1, 2, 3, 4});
    TCryptLib c(nullptr);
    c.SetPassword("secret");
    Access::MakeKeys(c);
    TReferenceCipher model;
    // 01:02:03.004 is 1 * 3600000 + 2 * 60000 + 3 * 1000 + 4 = 3723004. The salt is one draw below
    // 2^32 - 2 from that seed.
    model.Seed = 3723004;
    EXPECT_EQ(Access::Salt(c), model.DrawBelow(4294967294U));
}

TEST(MakeKeys, SameTimeGivesSameSaltAndOtherTimesOnlyAnotherSalt) {
    TFixedClock clock(Noon);
    TCryptLib c(nullptr);
    c.SetPassword("pass word");
    const std::vector<TTimeOfDay> times = {{0, 0, 0, 0}, {12, 0, 0, 0}, {12, 0, 0, 1}, {23, 59, 59, 999}};
    std::vector<std::uint32_t> salts;
    Bytes firstBlock;
    std::uint32_t firstKeys[3] = {};
    for (const TTimeOfDay& t : times) {
        clock.Set(t);
        // What the generator held before does not matter.
        GenSeed = static_cast<std::uint32_t>(salts.size()) * 0x9E3779B9U;
        Access::MakeKeys(c);
        const std::uint32_t keys[3] = {Access::KeyA(c), Access::KeyB(c), Access::KeyC(c)};
        if (salts.empty()) {
            firstBlock = Access::CheckBlockBytes(c);
            std::copy(keys, keys + 3, firstKeys);
        } else {
            // The check block and key words depend only on the password, so they must match the
            // first round at every time.
            EXPECT_EQ(Access::CheckBlockBytes(c), firstBlock);
            EXPECT_TRUE(std::equal(keys, keys + 3, firstKeys));
            for (std::uint32_t earlier : salts) {
                EXPECT_NE(Access::Salt(c), earlier);
            }
        }
        // After key setup the generator is left at KeyA, whatever seed the clock gave for the
        // salt.
        EXPECT_EQ(GenSeed, Access::KeyA(c));
        salts.push_back(Access::Salt(c));
    }
    // Going back to the first time must repeat the first salt, showing that it follows the clock
    // alone.
    clock.Set(times[0]);
    Access::MakeKeys(c);
    EXPECT_EQ(Access::Salt(c), salts[0]);
}

TEST(MakeKeys, EachCallMakesAFreshCheckBlock) {
    TFixedClock clock(Noon);
    TCryptLib c(nullptr);
    c.SetPassword("one");
    Access::MakeKeys(c);
    const Bytes first = Access::CheckBlockBytes(c);
    c.SetPassword("two");
    Access::MakeKeys(c);
    EXPECT_NE(Access::CheckBlockBytes(c), first);
    c.SetPassword("one");
    Access::MakeKeys(c);
    // Setting the first password again reproduces its block, so nothing from the previous call's
    // block carries over.
    EXPECT_EQ(Access::CheckBlockBytes(c), first);
}

} // namespace
