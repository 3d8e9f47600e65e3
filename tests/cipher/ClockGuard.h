#pragma once
// Fixes the UTC clock for the life of a test and returns it to the real clock
// afterwards, also when the test fails.

#include "platform/Clock.h"

class TFixedClock {
public:
    explicit TFixedClock(TTimeOfDay time) { Set(time); }
    ~TFixedClock() { SetClockForTesting({}); }
    TFixedClock(const TFixedClock&) = delete;
    TFixedClock& operator=(const TFixedClock&) = delete;

    void Set(TTimeOfDay time) {
        SetClockForTesting([time] { return time; });
    }
};
