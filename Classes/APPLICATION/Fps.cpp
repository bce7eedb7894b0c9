/*
 * Implements the frame limiter's scheduling in ticks of 1/1024 ms. Each Wait measures the ticks
 * since the last frame start and compares them with the period plus the carried remainder. It then
 * restarts the schedule, marks the frame late, returns at once, or sleeps whole milliseconds and
 * carries what the sleep missed.
 */
#include "APPLICATION/Fps.h"

#include <algorithm>

namespace vordane {
namespace {

constexpr uint32_t kDefaultRate = 60;
constexpr int64_t kTicksPerMs = 1024;
// A frame start more than this many ticks ago (about one second) restarts the schedule.
constexpr int64_t kStallTicks = 1023999;

} // namespace

CFps::CFps(IClock& clock, ISleeper& sleeper, uint32_t rate)
    : clock_(clock), sleeper_(sleeper), rate_(rate == 0 ? kDefaultRate : rate), period_(0) {
    Reset(rate_);
}

void CFps::Reset(uint32_t rate) {
    if (rate != 0) {
        rate_ = rate;
    }
    // At 60 Hz the period is 1024000 / 60 = 17066 ticks, about 16.67 ms. Reset also leaves
    // unlimited mode.
    period_ = static_cast<int32_t>(1024000 / rate_);
    started_ = false;
    carry_ = 0;
    late_ = false;
    unlimited_ = false;
}

void CFps::SetUnlimited(bool unlimited) {
    unlimited_ = unlimited;
    started_ = false;
}

void CFps::FollowFastForwardKey(bool downEdge, bool down) {
    if (downEdge) {
        SetUnlimited(true);
    } else if (!down && unlimited_) {
        SetUnlimited(false);
    }
}

void CFps::StoreCarry(int64_t carry) {
    carry_ = static_cast<int32_t>(std::clamp<int64_t>(carry, kCarryFloor, kCarryCeiling));
}

void CFps::Wait() {
    const uint32_t now = clock_.NowMs();
    lastMs_ = now;
    if (unlimited_) {
        started_ = false;
        late_ = false;
        return;
    }
    if (!started_) {
        frameStartMs_ = now;
        started_ = true;
        late_ = false;
        return;
    }
    // Elapsed time in 64 bits from the wrapping millisecond difference: no overflow however long ago.
    const int64_t elapsed = int64_t{static_cast<uint32_t>(now - frameStartMs_)} * kTicksPerMs;
    // kStallTicks + 1 is exactly 1000 ms in ticks, so a gap of 1000 ms or more restarts the
    // schedule. Reset(0) keeps the rate and drops the carry.
    if (elapsed > kStallTicks) {
        Reset(0);
        frameStartMs_ = now;
        started_ = true;
        late_ = false;
        return;
    }
    // Example at 60 Hz with no carry: 5 ms elapsed are 5120 ticks, leaving 11946. That sleeps
    // 11946 >> 10 = 11 ms. If the clock then reads 11 ms later, the carry is 11946 - 11264 = 682
    // ticks, added to the next frame's budget.
    const int64_t remaining = int64_t{period_} + carry_ - elapsed;
    // A negative carry shortens the following frames until the schedule catches up.
    if (remaining < 0) {
        frameStartMs_ = now;
        StoreCarry(remaining);
        late_ = true;
        return;
    }
    // Less than one millisecond left cannot be slept, so it is carried instead.
    if (remaining < kTicksPerMs) {
        frameStartMs_ = now;
        StoreCarry(remaining);
        late_ = false;
        return;
    }
    sleeper_.Sleep(static_cast<uint32_t>(remaining >> 10));
    const uint32_t after = clock_.NowMs();
    lastMs_ = after;
    frameStartMs_ = after;
    StoreCarry(remaining - int64_t{static_cast<uint32_t>(after - now)} * kTicksPerMs);
    late_ = false;
}

} // namespace vordane
