// Encode and decode of many kinds and lengths of data, with read callbacks
// that hand over different amounts per call: the stream must not depend on
// how the input arrives, and must expand to the input again.
#include "Harness.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <functional>

namespace lzhtest {
namespace {

struct TKind {
    const char* Name;
    std::function<Bytes(std::size_t)> Make;
};

const TKind Kinds[] = {
    {"Random", [](std::size_t n) { return RandomBytes(n, n + 1); }},
    {"Text", [](std::size_t n) { return TextLike(n, n + 2); }},
    {"Runs", [](std::size_t n) { return LongRuns(n, n + 3); }},
    {"SortedRecords", [](std::size_t n) { return SortedRecords(n); }},
};

// Around the lookahead (18), the ring (4096) and the buffers (262144), and a
// few megabytes that cross many buffer boundaries.
const std::size_t Lengths[] = {0, 1, 17, 18, 19, 4095, 4096, 4097, 262143, 262144, 262145, 3 * 1048576 + 5};

const std::size_t Chunks[] = {1, 7, 1000, 262144};

class LzhRoundTrip : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {
protected:
    void SetUp() override { ASSERT_TRUE(LZHInit()); }
    void TearDown() override { LZHDone(); }
};

TEST_P(LzhRoundTrip, SameStreamForEveryReadSizeAndBackAgain)
{
    const TKind& kind = Kinds[std::get<0>(GetParam())];
    const std::size_t length = std::get<1>(GetParam());
    const Bytes input = kind.Make(length);
    ASSERT_EQ(input.size(), length);

    const Bytes stream = RunEncode(input).Output;
    EXPECT_LE(stream.size(), length + length / 8 + 1);
    for (std::size_t chunk : Chunks) {
        const TRunLog encoded = RunEncode(input, {.ReadChunk = chunk});
        EXPECT_EQ(FirstDifference(encoded.Output, stream), "") << "encode, read size " << chunk;
        const TRunLog decoded = RunDecode(stream, {.ReadChunk = chunk});
        EXPECT_EQ(FirstDifference(decoded.Output, input), "") << "decode, read size " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Lzh, LzhRoundTrip,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(Kinds))),
                                            ::testing::ValuesIn(Lengths)),
                         [](const auto& testInfo) {
                             return std::string(Kinds[std::get<0>(testInfo.param)].Name) + "_" +
                                    std::to_string(std::get<1>(testInfo.param));
                         });

class LzhBound : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LZHInit()); }
    void TearDown() override { LZHDone(); }
};

// Without any match of 3 or more every byte is a literal: n bytes, one flag
// byte per 8 items, and a lone flag byte when n is a multiple of 8.
TEST_F(LzhBound, InputWithoutMatchesTakesExactlyTheBound)
{
    for (std::size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 255u, 4096u, 100001u}) {
        const Bytes input = NoRepeatedTriples(n);
        const Bytes stream = RunEncode(input).Output;
        EXPECT_EQ(stream.size(), n + n / 8 + 1) << "n = " << n;
        const TParsedStream parsed = ParseStream(stream);
        EXPECT_EQ(parsed.Items.size(), n) << "n = " << n;
        EXPECT_EQ(parsed.EndsWithEmptyGroup, n % 8 == 0) << "n = " << n;
    }
}

TEST_F(LzhBound, NoInputEncodesLongerThanTheBound)
{
    // Random data with a few short repeats: pairs of length 3 cost two bytes
    // for three, so nothing can push the stream past the all-literal size.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        TRandom random(seed);
        const std::size_t n = 1 + random.Below(20000);
        Bytes input = RandomBytes(n, seed);
        for (std::size_t i = 3; i + 3 < n; i += 1 + random.Below(40))
            std::copy_n(input.begin() + random.Below(static_cast<std::uint32_t>(i - 2)), 3, input.begin() + i);
        EXPECT_LE(RunEncode(input).Output.size(), n + n / 8 + 1) << "seed " << seed;
    }
}

} // namespace
} // namespace lzhtest
