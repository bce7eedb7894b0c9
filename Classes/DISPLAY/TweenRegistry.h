#pragma once

#include "DISPLAY/Tween.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace vordane {

// The process-wide table of running tweens, advanced first in every frame. Keys come from a counter
// and are never reused. Entries are only marked while the registry is inside one of its operations and
// are deleted when the outermost one returns, so completion actions may stop, complete, look up or
// register tweens, or destroy the layer that owns them, without invalidating anything in use.
class CTweenRegistry {
public:
    using Key = uint64_t;

    CTweenRegistry() = default;
    // Deletes every tween without running its actions.
    ~CTweenRegistry();
    CTweenRegistry(const CTweenRegistry&) = delete;
    CTweenRegistry& operator=(const CTweenRegistry&) = delete;

    // Takes the tween; it is first advanced by the next AdvanceAll that starts after this call.
    Key Register(std::unique_ptr<ITween> tween);

    // Advances every tween registered before this pass, in key order, to the clock value `clockMs`.
    void AdvanceAll(uint32_t clockMs);

    // Ends the tween where it is (no completion action). Nothing when the key is not running.
    void Stop(Key key);
    // Ends the tween at its end value and runs its completion action. Nothing when not running.
    void Complete(Key key);
    // Registered and not ended.
    bool IsRunning(Key key) const;
    // The running tween under `key`, or null.
    ITween* Find(Key key) const;
    size_t RunningCount() const;
    // Deletes every tween without running its actions (the end of the program).
    void Clear();

    // The widened time of the last pass: the 32-bit clock made into a count that never wraps.
    int64_t Now() const { return now_; }

private:
    struct Entry {
        std::unique_ptr<ITween> tween;
        bool ended = false;
    };
    int64_t Widen(uint32_t clockMs);
    void DeleteEnded();

    std::map<Key, Entry> entries_;
    Key nextKey_ = 1;
    int busy_ = 0;
    bool clockStarted_ = false;
    uint32_t lastClock_ = 0;
    int64_t now_ = 0;
};

} // namespace vordane
