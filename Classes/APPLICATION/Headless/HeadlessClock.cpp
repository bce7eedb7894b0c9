/*
 * Implements the virtual timer. Milliseconds are the tick count shifted right by 10, the calendar
 * comes from the ticks since construction, and sleeping does nothing.
 */
#include "APPLICATION/Headless/HeadlessClock.h"

#include <ctime>

namespace vordane {

CHeadlessClock::CHeadlessClock(uint32_t period, uint64_t startTicks)
    : period_(period), startTicks_(startTicks), ticks_(startTicks) {}

uint32_t CHeadlessClock::NowMs() {
    // 64-bit ticks, so the millisecond value wraps at 2^32 ms like the real one and not at 2^22.
    return static_cast<uint32_t>(ticks_ >> 10);
}

LocalDateTime CHeadlessClock::LocalTime() {
    constexpr std::time_t kBase = 946684800; // 2000-01-01 00:00:00 UTC
    // Counts from startTicks_, not from zero. For example, 61440000 elapsed ticks are 60000 ms, or
    // 60 s, which gives 00:01:00 on the base day. gmtime_r breaks the time into UTC fields.
    const uint64_t elapsedSeconds = ((ticks_ - startTicks_) >> 10) / 1000;
    std::time_t when = kBase + static_cast<std::time_t>(elapsedSeconds);
    std::tm parts{};
    LocalDateTime result;
    if (gmtime_r(&when, &parts) == nullptr) {
        return result;
    }
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

void CHeadlessClock::Sleep(uint32_t) {}

} // namespace vordane
