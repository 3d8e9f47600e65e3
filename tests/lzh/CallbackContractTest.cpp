// What the callbacks see: how often they are called, with which counts, and
// what happens when one of them throws.
#include "Harness.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lzhtest {
namespace {

using Counts = std::vector<std::int32_t>;

class LzhCallbacks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LZHInit()); }
    void TearDown() override { LZHDone(); }
};

TEST_F(LzhCallbacks, EmptyInputReadsOnceAndWritesOnceWithCountZero)
{
    for (auto run : {&RunEncode, &RunDecode}) {
        const TRunLog log = run({}, {});
        EXPECT_EQ(log.ReadCalls, 1);
        EXPECT_EQ(log.WriteCounts, Counts{0});
        EXPECT_TRUE(log.Output.empty());
    }
}

// The fill of the first 18 bytes asks again after the input ended, and so
// does the loop once per further item: 1 delivering + 2 empty reads.
TEST_F(LzhCallbacks, OneByteEncodeAsksTheReadCallbackThreeTimes)
{
    const TRunLog log = RunEncode({0x41});
    EXPECT_EQ(log.ReadCalls, 3);
    EXPECT_EQ(Hex(log.Output), "01 41");
    EXPECT_EQ(log.WriteCounts, Counts{2});
}

// A decode run stops at the first end of the input.
TEST_F(LzhCallbacks, DecodeReadsUntilTheFirstEmptyRead)
{
    const Bytes stream = ReferenceEncode(TextLike(600000, 3));
    const TRunLog log = RunDecode(stream, {.ReadChunk = 100000});
    EXPECT_EQ(log.ReadCalls, static_cast<int>((stream.size() + 99999) / 100000) + 1);
}

struct TWriteCase {
    const char* Name;
    bool Encode;
    Bytes Input;
    Counts ExpectedWrites;
};

// Literal-only inputs of n bytes encode to exactly n + n/8 + 1 bytes, which
// sets the stream length to the byte; decoding a stream of random data gives
// an output of exactly that data's length.
std::vector<TWriteCase> WriteCases()
{
    return {
        {"decode output of exactly one buffer", false, ReferenceEncode(RandomBytes(262144, 1)), {262144, 0}},
        {"decode output one buffer and 1000 bytes", false, ReferenceEncode(RandomBytes(263144, 2)), {262144, 1000}},
        {"decode output of two buffers", false, ReferenceEncode(RandomBytes(524288, 3)), {262144, 262144, 0}},
        {"decode output one byte short of a buffer", false, ReferenceEncode(RandomBytes(262143, 4)), {262143}},
        {"encode stream of exactly one buffer", true, NoRepeatedTriples(233016), {262144, 0}},
        {"encode stream one buffer and 1000 bytes", true, NoRepeatedTriples(233905), {262144, 1000}},
    };
}

TEST_F(LzhCallbacks, WriteCallbackGetsFullBuffersThenOneLastCall)
{
    for (const auto& c : WriteCases()) {
        const TRunLog log = c.Encode ? RunEncode(c.Input) : RunDecode(c.Input);
        EXPECT_EQ(log.WriteCounts, c.ExpectedWrites) << c.Name;
    }
}

TEST_F(LzhCallbacks, NoCallbackAfterLZHDone)
{
    LZHDone();
    CountingReadCalls = 0;
    CountingWriteCalls = 0;
    LZHEncode(&CountingRead, &CountingWrite);
    LZHDecode(&CountingRead, &CountingWrite);
    EXPECT_EQ(CountingReadCalls, 0);
    EXPECT_EQ(CountingWriteCalls, 0);
    LZHDone(); // a second release holds nothing and does nothing
    EXPECT_TRUE(LZHInit());
    LZHEncode(&CountingRead, &CountingWrite);
    EXPECT_EQ(CountingReadCalls, 1);
    EXPECT_EQ(CountingWriteCalls, 1);
}

// Runs in a freshly started copy of this program, where LZHInit has never
// been called.
TEST(LzhBeforeInit, NoCallbackBeforeLZHInit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CountingReadCalls = 0;
            CountingWriteCalls = 0;
            LZHEncode(&CountingRead, &CountingWrite);
            LZHDecode(&CountingRead, &CountingWrite);
            std::exit(CountingReadCalls * 10 + CountingWriteCalls);
        },
        ::testing::ExitedWithCode(0), "");
}

struct TThrowCase {
    const char* Name;
    bool Encode;
    TRunOptions Options;
    const char* Where;
    int Call;
};

const TThrowCase ThrowCases[] = {
    {"encode, first read", true, {.ThrowOnReadCall = 1}, "read", 1},
    {"encode, read in the middle", true, {.ReadChunk = 1000, .ThrowOnReadCall = 300}, "read", 300},
    {"encode, first full write", true, {.ThrowOnWriteCall = 1}, "write", 1},
    {"encode, second full write", true, {.ThrowOnWriteCall = 2}, "write", 2},
    {"encode, last write", true, {.ThrowOnWriteCall = 3}, "write", 3},
    {"decode, first read", false, {.ThrowOnReadCall = 1}, "read", 1},
    {"decode, read in the middle", false, {.ReadChunk = 1000, .ThrowOnReadCall = 100}, "read", 100},
    {"decode, first full write", false, {.ThrowOnWriteCall = 1}, "write", 1},
    {"decode, second full write", false, {.ThrowOnWriteCall = 2}, "write", 2},
};

TEST_F(LzhCallbacks, ExceptionFromACallbackPassesThroughAndTheUnitStaysUsable)
{
    // Data whose stream is over one buffer long, so that both directions
    // write full buffers before their last write.
    const Bytes data = RandomBytes(600000, 11);
    const Bytes stream = ReferenceEncode(data);
    ASSERT_GT(stream.size(), 262144u);

    for (const auto& c : ThrowCases) {
        const Bytes& input = c.Encode ? data : stream;
        bool caught = false;
        try {
            c.Encode ? RunEncode(input, c.Options) : RunDecode(input, c.Options);
        } catch (const TCallbackFailure& failure) {
            caught = true;
            EXPECT_EQ(failure.Where, c.Where) << c.Name;
            EXPECT_EQ(failure.Call, c.Call) << c.Name;
        }
        EXPECT_TRUE(caught) << c.Name;

        // Still ready, and the next run starts afresh.
        EXPECT_TRUE(LZHInit()) << c.Name;
        EXPECT_EQ(FirstDifference(RunEncode(data).Output, stream), "") << c.Name;
        EXPECT_EQ(FirstDifference(RunDecode(stream).Output, data), "") << c.Name;
    }
}

TEST_F(LzhCallbacks, RunsWithinOneInitDoNotInfluenceEachOther)
{
    const Bytes text = TextLike(70000, 1);
    const Bytes records = SortedRecords(70000);
    const Bytes first = RunEncode(text).Output;
    RunEncode(records);
    RunDecode(RandomBytes(5000, 9));
    EXPECT_EQ(FirstDifference(RunEncode(text).Output, first), "");
    EXPECT_EQ(FirstDifference(RunEncode(records).Output, ReferenceEncode(records)), "");
}

} // namespace
} // namespace lzhtest
