#pragma once

#include <cstdint>

namespace vordane {

// A local calendar date and time, as the wall clock shows it.
struct LocalDateTime {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0; // 0-59
    int second = 0; // 0-60
};

// The millisecond clock every timed part of the engine reads. The value wraps at 2^32 like a 32-bit
// millisecond counter, so times are compared only through their difference (TimeDiff), never with <.
class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t NowMs() = 0;
    virtual LocalDateTime LocalTime() = 0;
};

// Blocks the calling thread for whole milliseconds.
class ISleeper {
public:
    virtual ~ISleeper() = default;
    virtual void Sleep(uint32_t ms) = 0;
};

// The process-wide millisecond timer: the clock and the sleeper that go with it.
class ITimer : public IClock, public ISleeper {};

// Signed distance from b to a on the wrapping millisecond (or tick) circle: positive when a is later.
inline int32_t TimeDiff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

} // namespace vordane
