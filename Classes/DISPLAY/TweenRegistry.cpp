#include "DISPLAY/TweenRegistry.h"

#include "APPLICATION/Clock.h"

#include <utility>
#include <vector>

namespace vordane {
namespace {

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

CTweenRegistry::~CTweenRegistry() {
    Clear();
}

CTweenRegistry::Key CTweenRegistry::Register(std::unique_ptr<ITween> tween) {
    const Key key = nextKey_++;
    if (tween) {
        entries_.emplace(key, Entry{std::move(tween), false});
    }
    return key;
}

int64_t CTweenRegistry::Widen(uint32_t clockMs) {
    if (!clockStarted_) {
        clockStarted_ = true;
        now_ = clockMs;
    } else {
        // A clock that steps back holds the time still rather than running it backwards.
        const int32_t step = TimeDiff(clockMs, lastClock_);
        if (step > 0) {
            now_ += step;
        }
    }
    lastClock_ = clockMs;
    return now_;
}

void CTweenRegistry::AdvanceAll(uint32_t clockMs) {
    const int64_t now = Widen(clockMs);
    // Keys only grow, so "registered before this pass" is "below the next key as the pass starts".
    const Key limit = nextKey_;
    {
        BusyGuard guard(busy_);
        // No entry is erased while busy, and map insertions keep iterators valid.
        for (auto it = entries_.begin(); it != entries_.end() && it->first < limit; ++it) {
            Entry& entry = it->second;
            if (entry.ended) {
                continue;
            }
            if (entry.tween->Advance(now)) {
                entry.ended = true;
            }
        }
    }
    DeleteEnded();
}

void CTweenRegistry::Stop(Key key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.ended) {
        return;
    }
    it->second.ended = true;
    {
        BusyGuard guard(busy_);
        it->second.tween->Stop();
    }
    DeleteEnded();
}

void CTweenRegistry::Complete(Key key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.ended) {
        return;
    }
    // Marked first, so the completion action sees the tween as no longer running.
    it->second.ended = true;
    {
        BusyGuard guard(busy_);
        it->second.tween->Complete();
    }
    DeleteEnded();
}

bool CTweenRegistry::IsRunning(Key key) const {
    return Find(key) != nullptr;
}

ITween* CTweenRegistry::Find(Key key) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.ended) {
        return nullptr;
    }
    return it->second.tween.get();
}

size_t CTweenRegistry::RunningCount() const {
    size_t n = 0;
    for (const auto& [key, entry] : entries_) {
        n += entry.ended ? 0 : 1;
    }
    return n;
}

void CTweenRegistry::Clear() {
    for (auto& [key, entry] : entries_) {
        entry.ended = true;
    }
    DeleteEnded();
}

void CTweenRegistry::DeleteEnded() {
    if (busy_ > 0) {
        return;
    }
    BusyGuard guard(busy_);
    // Destroying a tween may destroy what its actions captured, and that may reach back here (a layer
    // that stops its tweens as it dies): take the entries out first, destroy them afterwards, and go
    // round again for whatever those destructors ended.
    for (;;) {
        std::vector<std::unique_ptr<ITween>> dead;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.ended) {
                dead.push_back(std::move(it->second.tween));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        if (dead.empty()) {
            return;
        }
    }
}

} // namespace vordane
