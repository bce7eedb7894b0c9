/*
 * Pulls the mixer from millisecond timestamps, in blocks of at most kBlockFrames, exactly the
 * frames due since the first call, handing each block to the optional sink.
 */
#include "SOUND/MixerClock.h"

#include <algorithm>

namespace vordane {

CMixerClock::CMixerClock(int32_t rate, Pull pull, Sink sink)
    : rate_(rate), pull_(std::move(pull)), sink_(std::move(sink)), block_(kBlockFrames * 2) {}

void CMixerClock::Advance(uint32_t nowMs) {
    // The first call only sets the reference time and pulls nothing.
    if (!started_) {
        started_ = true;
        last_ = nowMs;
        return;
    }
    // The unsigned difference is the time passed also across the 32-bit wrap.
    elapsedMs_ += static_cast<uint32_t>(nowMs - last_);
    last_ = nowMs;
    // Derived from the total elapsed time, so rounding never accumulates: at 44100 Hz, 10 ms then
    // 10 ms more make 441 then 882 frames due.
    const int64_t due = elapsedMs_ * rate_ / 1000;
    while (pulled_ < due) {
        const size_t frames = static_cast<size_t>(std::min<int64_t>(due - pulled_, kBlockFrames));
        pull_(block_.data(), frames);
        if (sink_) {
            sink_(block_.data(), frames);
        }
        pulled_ += static_cast<int64_t>(frames);
    }
}

} // namespace vordane
