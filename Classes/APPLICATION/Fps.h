#pragma once

#include "APPLICATION/Clock.h"

#include <cstdint>

namespace vordane {

// The frame limiter. It paces frames at `rate` per second with whole-millisecond sleeps, keeps the
// sub-millisecond remainder as a carry in ticks of 1/1024 ms (so 60 Hz does not drift), marks a frame
// late when the schedule is behind (late frames are updated but not drawn), and restarts the schedule
// after a stall of a second or more instead of racing to catch up. Unlimited mode (fast-forward) runs
// every frame at once.
class CFps {
public:
    // rate 0 means 60 frames per second.
    CFps(IClock& clock, ISleeper& sleeper, uint32_t rate = 60);

    // Restarts the schedule; a non-zero rate also replaces the stored rate.
    void Reset(uint32_t rate);
    // Called at the start of every frame: sleeps until the frame is due and stores the frame time.
    void Wait();
    bool IsLate() const { return late_; }
    void SetUnlimited(bool unlimited);
    bool IsUnlimited() const { return unlimited_; }
    // The millisecond time read by the last Wait: the frame time for the rest of the frame.
    uint32_t Now() const { return lastMs_; }

    // Fast-forward follows the Control key: its press edge lifts the limit, and any frame in which it is
    // not held restores it (a release missed while the window had no focus cannot leave it on).
    void FollowFastForwardKey(bool downEdge, bool down);

    uint32_t Rate() const { return rate_; }
    int32_t Period() const { return period_; }
    int32_t Carry() const { return carry_; }

    // Bounds of the carry, far from the 32-bit wrap: a lag beyond about 17 minutes is forgotten.
    static constexpr int32_t kCarryFloor = -(int32_t{1} << 30);
    static constexpr int32_t kCarryCeiling = int32_t{1} << 30;

private:
    void StoreCarry(int64_t carry);

    IClock& clock_;
    ISleeper& sleeper_;
    uint32_t rate_;
    int32_t period_;
    uint32_t lastMs_ = 0;
    uint32_t frameStartMs_ = 0; // the frame start in ticks is this shifted left by 10
    bool started_ = false;
    int32_t carry_ = 0;
    bool late_ = false;
    bool unlimited_ = false;
};

} // namespace vordane
