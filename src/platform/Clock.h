#pragma once
// The UTC clock: the time of day that seeds the generator, with a seam
// through which a test fixes the time.

#include <functional>

struct TTimeOfDay {
    int Hour = 0;        // 0..23
    int Minute = 0;      // 0..59
    int Second = 0;      // 0..59
    int Millisecond = 0; // 0..999
};

// The current time of day in UTC, millisecond resolution.
TTimeOfDay UtcTimeOfDay();

// Tests only: while set, UtcTimeOfDay returns what the function returns.
// Pass an empty function to return to the real clock.
void SetClockForTesting(std::function<TTimeOfDay()> clock);
