// The unit's tuned encoder and decoder against the plain step-by-step ones:
// byte for byte on many inputs, pair positions included.
#include "Harness.h"
#include "TestData.h"

#include <gtest/gtest.h>

namespace lzhtest {
namespace {

class LzhAgainstReference : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LZHInit()); }
    void TearDown() override { LZHDone(); }

    static void ExpectSameStream(const Bytes& input, const std::string& what)
    {
        const Bytes expected = ReferenceEncode(input);
        EXPECT_EQ(FirstDifference(RunEncode(input).Output, expected), "") << what;
    }
};

TEST_F(LzhAgainstReference, RandomData)
{
    for (std::uint64_t seed = 1; seed <= 12; ++seed)
        ExpectSameStream(RandomBytes(1000 * seed * seed, seed), "seed " + std::to_string(seed));
}

TEST_F(LzhAgainstReference, TextLikeData)
{
    for (std::size_t size : {100u, 5000u, 70000u, 262145u, 1000000u})
        ExpectSameStream(TextLike(size, size), "size " + std::to_string(size));
}

TEST_F(LzhAgainstReference, LongRuns)
{
    for (std::uint64_t seed = 1; seed <= 6; ++seed)
        ExpectSameStream(LongRuns(50000 * seed, seed), "seed " + std::to_string(seed));
}

// Ascending keys: deep chains, restructured at depth 30 over and over.
TEST_F(LzhAgainstReference, SortedRecordsThatTriggerTheRestructuring)
{
    for (std::uint32_t counterBytes : {1u, 2u, 3u}) {
        for (std::size_t size : {252u, 4000u, 70000u, 600000u}) {
            const Bytes input = SortedRecords(size, counterBytes);
            TReferenceStats stats;
            ReferenceEncode(input, &stats);
            ASSERT_GT(stats.Splays, 0u) << "fixture must reach depth 30";
            ExpectSameStream(input, "counter bytes " + std::to_string(counterBytes) + ", size " +
                                        std::to_string(size));
        }
    }
}

// Sizes on either side of the buffer and ring boundaries, with a mix of
// kinds in one input so that trees of every shape meet.
TEST_F(LzhAgainstReference, MixedDataAcrossBoundaries)
{
    for (std::size_t size : {18u, 19u, 4078u, 4096u, 4114u, 262143u, 262144u, 262145u, 524289u}) {
        Bytes input;
        std::uint64_t seed = size;
        while (input.size() < size) {
            const Bytes part = (seed % 4 == 0)   ? RandomBytes(3000, seed)
                               : (seed % 4 == 1) ? TextLike(9000, seed)
                               : (seed % 4 == 2) ? LongRuns(5000, seed)
                                                 : SortedRecords(7000, 1 + seed % 3);
            input.insert(input.end(), part.begin(), part.end());
            ++seed;
        }
        input.resize(size);
        ExpectSameStream(input, "size " + std::to_string(size));
    }
}

// Any bytes are a stream: the tuned decoder must expand random streams (pairs
// everywhere, overlapping copies, positions never written, cut pairs at the
// end) exactly as the plain one does.
TEST_F(LzhAgainstReference, DecoderOnArbitraryStreams)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        TRandom random(seed);
        Bytes stream = RandomBytes(1 + random.Below(120000), seed);
        // Some streams mostly literals, some mostly pairs, some short pairs.
        for (std::size_t i = 0; i < stream.size(); i += 1 + random.Below(17)) {
            if (seed % 3 == 1)
                stream[i] |= 0xF0;
            else if (seed % 3 == 2)
                stream[i] &= 0x0F;
        }
        EXPECT_EQ(FirstDifference(RunDecode(stream, {.ReadChunk = 1 + random.Below(300000)}).Output,
                                  ReferenceDecode(stream)),
                  "")
            << "seed " << seed;
    }
}

} // namespace
} // namespace lzhtest
