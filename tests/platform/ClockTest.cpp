/*
 * Checks the UTC time-of-day helpers: TimeOfDayAt turns seconds and nanoseconds since the epoch
 * into hour, minute, second and millisecond, and UtcTimeOfDay must agree with std::time.
 * SetClockForTesting replaces the clock until an empty function is passed.
 */
#include "platform/Clock.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

struct MomentCase {
    std::int64_t Seconds;
    long Nanoseconds;
    TTimeOfDay Expected;
};

// 1700000000 s is 2023-11-14 22:13:20 UTC; 951782400 is 2000-02-29 00:00 UTC.
const MomentCase kMoments[] = {
    {0, 0, {0, 0, 0, 0}},
    {86399, 999999999, {23, 59, 59, 999}},
    {86400, 1000000, {0, 0, 0, 1}},
    {1700000000, 123456789, {22, 13, 20, 123}},
    {951782400 + 3600 + 61, 500000000, {1, 1, 1, 500}},
};

// Milliseconds are cut, not rounded: 999999999 ns gives 999, and 86400 s starts a new day at
// 00:00:00.
TEST(Clock, MomentsGiveUtcTimeOfDay) {
    for (const auto& c : kMoments) {
        const TTimeOfDay t = TimeOfDayAt(c.Seconds, c.Nanoseconds);
        EXPECT_EQ(t.Hour, c.Expected.Hour) << c.Seconds;
        EXPECT_EQ(t.Minute, c.Expected.Minute) << c.Seconds;
        EXPECT_EQ(t.Second, c.Expected.Second) << c.Seconds;
        EXPECT_EQ(t.Millisecond, c.Expected.Millisecond) << c.Seconds;
    }
}

TEST(Clock, RealClockAgreesWithSystemTime) {
    const std::time_t before = std::time(nullptr);
    const TTimeOfDay t = UtcTimeOfDay();
    const std::time_t after = std::time(nullptr);
    // A time_t modulo 86400 is the seconds since UTC midnight, and the helper's result must fall
    // between the readings taken just before and just after it.
    const long low = static_cast<long>(before % 86400);
    const long high = static_cast<long>(after % 86400);
    // If the day rolled over between the two readings, the range wraps and no bound holds.
    if (low > high) {
        GTEST_SKIP() << "midnight UTC passed during the test";
    }
    const long seconds = t.Hour * 3600L + t.Minute * 60L + t.Second;
    EXPECT_GE(seconds, low);
    EXPECT_LE(seconds, high);
    EXPECT_GE(t.Millisecond, 0);
    EXPECT_LE(t.Millisecond, 999);
}

TEST(Clock, TestSeamFixesTheTimeUntilCleared) {
    SetClockForTesting([] { return TTimeOfDay{12, 34, 56, 789}; });
    const TTimeOfDay fixed = UtcTimeOfDay();
    // Clearing right after the read keeps the fixed clock from reaching the checks below and later
    // tests in the process.
    SetClockForTesting({});
    EXPECT_EQ(fixed.Hour, 12);
    EXPECT_EQ(fixed.Minute, 34);
    EXPECT_EQ(fixed.Second, 56);
    EXPECT_EQ(fixed.Millisecond, 789);

    // Cleared: back to the system clock.
    const std::time_t before = std::time(nullptr);
    const TTimeOfDay real = UtcTimeOfDay();
    const std::time_t after = std::time(nullptr);
    const long seconds = real.Hour * 3600L + real.Minute * 60L + real.Second;
    // Uses the same bounds as above, checked only when midnight did not pass in between.
    if (before % 86400 <= after % 86400) {
        EXPECT_GE(seconds, before % 86400);
        EXPECT_LE(seconds, after % 86400);
    }
}

} // namespace
