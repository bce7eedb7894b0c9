#pragma once

#include "DISPLAY/Tween.h"

#include <cstddef>
#include <deque>
#include <memory>

namespace vordane {

// Tweens played one after another: the first runs until it ends, and the next one starts in the same
// frame. Ended members are only marked while the queue is inside one of its own operations and are
// deleted when the outermost one returns, so a completion action that stops or completes the queue
// (for example by deleting the layer the queue animates) never deletes a tween under its own call.
class CTweenQueue final : public ITween {
public:
    CTweenQueue() = default;
    CTweenQueue(const CTweenQueue&) = delete;
    CTweenQueue& operator=(const CTweenQueue&) = delete;

    // Adds a tween at the end; null is ignored.
    void Append(std::unique_ptr<ITween> tween);
    // Members that have not ended yet.
    size_t PendingCount() const;

    bool Advance(int64_t now) override;
    void Stop() override;
    void Complete() override;
    bool IsEnded() const override { return ended_; }

private:
    struct Entry {
        std::unique_ptr<ITween> tween;
        bool done = false;
    };
    // Stops or completes every member that has not ended, in order.
    void EndAll(bool complete);
    void DeleteDone();

    // Entries are addressed by index: Append may run inside a member's action, and a deque keeps
    // references, not iterators, across push_back.
    std::deque<Entry> entries_;
    int busy_ = 0;
    bool ended_ = false;
};

} // namespace vordane
