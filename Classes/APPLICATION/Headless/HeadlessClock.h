#pragma once

#include "APPLICATION/Clock.h"

namespace vordane {

// The virtual timer of headless runs. It counts ticks of 1/1024 ms and moves only when the player
// advances it by one frame period, so frame k starts at floor(period * k / 1024) ms after the start and
// every run is reproducible. It never sleeps: a headless frame is never early and never late.
class CHeadlessClock : public ITimer {
public:
    // period: ticks per frame (1024000 / 60 = 17066 for 60 frames per second).
    explicit CHeadlessClock(uint32_t period = kDefaultPeriod, uint64_t startTicks = 0);

    uint32_t NowMs() override;
    // A fixed calendar (2000-01-01 00:00:00) plus the virtual time elapsed, so captures do not depend on
    // the day a test runs.
    LocalDateTime LocalTime() override;
    // Does nothing: virtual time advances by frames only.
    void Sleep(uint32_t ms) override;

    void AdvanceFrame() { ticks_ += period_; }
    uint64_t Ticks() const { return ticks_; }

    static constexpr uint32_t kDefaultPeriod = 1024000 / 60;

private:
    uint32_t period_;
    uint64_t startTicks_;
    uint64_t ticks_;
};

} // namespace vordane
