#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace vordane {

// The timing of a frame animation: frames keyed by their start time in milliseconds, an empty entry
// under time T as the loop marker (at T the animation starts again from 0), and the clock value at which
// the current cycle began. Copyable, so a page copy keeps the frames and the phase.
template <class Frame> class TAnimationFrames {
public:
    using FrameMap = std::map<int32_t, std::shared_ptr<Frame>>;

    // Starts again at `nowMs` with `first` as the only frame, under time 0.
    void Init(std::shared_ptr<Frame> first, uint32_t nowMs) {
        startMs_ = nowMs;
        frames_.clear();
        frames_[0] = std::move(first);
    }

    // Stores a frame (or, when empty, the loop marker) under `timeMs`, replacing what was there.
    void AddFrame(std::shared_ptr<Frame> frame, int32_t timeMs) { frames_[timeMs] = std::move(frame); }

    // The frame to show at clock value `nowMs`, or null when nothing is shown. Moves the cycle start
    // forward past every whole cycle that has passed.
    //
    // Times are compared as the unsigned elapsed milliseconds against the key read as unsigned, so a
    // negative key lies beyond every elapsed time and the animation holds its first frame. Past the
    // last key, with no loop marker, nothing is shown. Long pauses skip whole cycles in one step rather
    // than one cycle at a time, and a loop marker at 0 (a cycle of no length) shows nothing.
    Frame* Select(uint32_t nowMs) {
        // Each restart leaves less than half the elapsed time, so this runs at most 33 times.
        for (;;) {
            const uint32_t elapsed = nowMs - startMs_;
            int32_t previous = 0;
            bool restarted = false;
            for (const auto& [time, frame] : frames_) {
                const uint32_t at = static_cast<uint32_t>(time);
                if (elapsed < at) {
                    return FrameAt(previous);
                }
                if (!frame) {
                    if (at == 0) {
                        return nullptr;
                    }
                    startMs_ += elapsed / at * at;
                    restarted = true;
                    break;
                }
                previous = time;
            }
            if (!restarted) {
                return nullptr;
            }
        }
    }

    // Milliseconds from `nowMs` until Select gives another answer, after a Select at the same `nowMs`;
    // empty when the answer never changes again (past the last key without a loop marker, or a cycle of
    // no length).
    std::optional<uint32_t> TimeToNextChange(uint32_t nowMs) const {
        const uint32_t elapsed = nowMs - startMs_;
        for (const auto& [time, frame] : frames_) {
            const uint32_t at = static_cast<uint32_t>(time);
            if (elapsed < at) {
                return at - elapsed;
            }
            if (!frame) {
                return std::nullopt; // Select stopped at a loop marker at 0
            }
        }
        return std::nullopt;
    }

    const FrameMap& Frames() const { return frames_; }
    uint32_t StartMs() const { return startMs_; }

private:
    // The frame under `time`; null when there is none or the entry is the loop marker.
    Frame* FrameAt(int32_t time) const {
        auto it = frames_.find(time);
        return it == frames_.end() ? nullptr : it->second.get();
    }

    FrameMap frames_;
    uint32_t startMs_ = 0;
};

} // namespace vordane
