#include "DISPLAY/TweenQueue.h"

#include <vector>

namespace vordane {
namespace {

// Counts the queue as busy for the lifetime of the guard.
class BusyGuard {
public:
    explicit BusyGuard(int& busy) : busy_(busy) { ++busy_; }
    ~BusyGuard() { --busy_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    int& busy_;
};

} // namespace

void CTweenQueue::Append(std::unique_ptr<ITween> tween) {
    if (tween) {
        entries_.push_back(Entry{std::move(tween), false});
    }
}

size_t CTweenQueue::PendingCount() const {
    size_t n = 0;
    for (const Entry& e : entries_) {
        n += e.done ? 0 : 1;
    }
    return n;
}

bool CTweenQueue::Advance(int64_t now) {
    if (ended_) {
        return true;
    }
    {
        BusyGuard guard(busy_);
        for (size_t i = 0; i < entries_.size() && !ended_; ++i) {
            Entry& entry = entries_[i];
            if (entry.done) {
                continue;
            }
            if (!entry.tween->Advance(now)) {
                break;
            }
            // Ended: the next member starts with the same time, in this frame.
            entry.done = true;
        }
        if (PendingCount() == 0) {
            ended_ = true;
        }
    }
    DeleteDone();
    return ended_;
}

void CTweenQueue::Stop() {
    EndAll(false);
}

void CTweenQueue::Complete() {
    EndAll(true);
}

void CTweenQueue::EndAll(bool complete) {
    if (ended_) {
        return;
    }
    // Marked first: an action that stops or completes the queue again finds it ended and does nothing.
    ended_ = true;
    {
        BusyGuard guard(busy_);
        for (size_t i = 0; i < entries_.size(); ++i) {
            Entry& entry = entries_[i];
            if (entry.done) {
                continue;
            }
            entry.done = true;
            if (complete) {
                entry.tween->Complete();
            } else {
                entry.tween->Stop();
            }
        }
    }
    DeleteDone();
}

void CTweenQueue::DeleteDone() {
    if (busy_ > 0) {
        return;
    }
    // Taken out of the queue before they are destroyed: a destructor that reaches back into the queue
    // sees a consistent list.
    std::vector<std::unique_ptr<ITween>> dead;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->done) {
            dead.push_back(std::move(it->tween));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vordane
