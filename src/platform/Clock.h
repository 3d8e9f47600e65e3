#pragma once
// The UTC clock: the time of day that seeds the generator, with a seam
// through which a test fixes the time.

#include <cstdint>
#include <functional>

struct TTimeOfDay {
    int Hour = 0;        // 0..23
    int Minute = 0;      // 0..59
    int Second = 0;      // 0..59
    int Millisecond = 0; // 0..999
};

// The current time of day in UTC, millisecond resolution.
TTimeOfDay UtcTimeOfDay();

// The UTC time of day of a moment given as seconds and nanoseconds since
// 1970-01-01 00:00 UTC (what clock_gettime reports).
TTimeOfDay TimeOfDayAt(std::int64_t seconds, long nanoseconds);

// Tests only: while set, UtcTimeOfDay returns what the function returns.
// Pass an empty function to return to the real clock.
void SetClockForTesting(std::function<TTimeOfDay()> clock);
