/*
 * Gives the UTC time of day, either from clock_gettime or, while a test function is set, from that
 * function; the mutex guards that function, which one thread may swap while another reads the
 * clock.
 */
#include "platform/Clock.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace {

std::mutex ClockMutex;
std::function<TTimeOfDay()> TestClock;

} // namespace

TTimeOfDay TimeOfDayAt(std::int64_t seconds, long nanoseconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    TTimeOfDay result;
    // If the conversion fails, the result stays all zeros, which is midnight.
    if (::gmtime_r(&t, &parts) == nullptr) {
        return result;
    }
    result.Hour = parts.tm_hour;
    result.Minute = parts.tm_min;
    // gmtime_r never reports a leap second for POSIX time, but keep the range.
    result.Second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    // Truncates toward zero, so 999,999,999 ns gives 999.
    result.Millisecond = static_cast<int>(nanoseconds / 1000000);
    return result;
}

TTimeOfDay UtcTimeOfDay() {
    {
        std::lock_guard<std::mutex> lock(ClockMutex);
        // The test function runs with the lock held, so it must not call SetClockForTesting.
        if (TestClock) {
            return TestClock();
        }
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return TimeOfDayAt(now.tv_sec, now.tv_nsec);
}

void SetClockForTesting(std::function<TTimeOfDay()> clock) {
    std::lock_guard<std::mutex> lock(ClockMutex);
    TestClock = std::move(clock);
}
