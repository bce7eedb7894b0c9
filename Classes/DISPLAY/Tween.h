#pragma once

#include "DISPLAY/Easing.h"
#include "DISPLAY/FloatToInt.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vordane {

// A running change over time. Times are the tween registry's widened milliseconds: a 64-bit count that
// never wraps, so schedules far in the future or just across the 32-bit clock's wrap stay ordered.
class ITween {
public:
    virtual ~ITween() = default;
    // Moves to time `now`; true when the tween has ended and may be deleted.
    virtual bool Advance(int64_t now) = 0;
    // Ends at once where it is: no final value, no completion action.
    virtual void Stop() = 0;
    // Ends at once: sets the final value and runs the completion action.
    virtual void Complete() = 0;
    virtual bool IsEnded() const = 0;
};

// A tween of one value of type T along an easing curve, with delay, repeats and back-and-forth runs.
// The target is reached only through the setter, which reports whether the target still exists: a
// setter made by WeakSetter holds a weak_ptr, so a tween never keeps its target alive and never writes
// to a destroyed one. A gone target ends the tween as Stop does.
template <class T> class TTween final : public ITween {
public:
    // Receives each new value; returns false when the target no longer exists.
    using Setter = std::function<bool(T)>;
    using Action = std::function<void()>;

    // A negative duration counts as 0 (it would end at the first frame either way). A negative delay
    // starts the run in the past.
    TTween(Setter setter, double from, double to, int32_t durationMs, int32_t delayMs = 0)
        : setter_(std::move(setter)), from_(from), to_(to), duration_(durationMs < 0 ? 0 : durationMs),
          delay_(delayMs) {}

    void SetEase(int32_t ease) { ease_ = ease; }
    void SetAmplitude(double amplitude) { amplitude_ = amplitude; }
    void SetPeriod(double period) { period_ = period; }
    // Further runs from the start; any negative number runs forever.
    void SetRepeat(int32_t repeat) { repeat_ = repeat; }
    // Further runs backwards and forwards; any negative number runs forever.
    void SetYoyo(int32_t yoyo) { yoyo_ = yoyo; }
    // Runs once when the tween ends normally or through Complete.
    void SetCompletionAction(Action action) { completion_ = std::move(action); }
    // Runs once when the tween ends without completing: Stop, or its target gone. A wait that a tween
    // owns ends here, so stopping the tween can never leave the script waiting forever.
    void SetStopAction(Action action) { stopped_ = std::move(action); }

    int32_t Ease() const { return ease_; }
    double From() const { return from_; }
    double To() const { return to_; }
    bool IsReversed() const { return reversed_; }
    int32_t Repeat() const { return repeat_; }
    int32_t Yoyo() const { return yoyo_; }
    bool IsEnded() const override { return ended_; }

    bool Advance(int64_t now) override {
        if (ended_) {
            return true;
        }
        if (!started_) {
            started_ = true;
            start_ = now + delay_;
            end_ = start_ + duration_;
        }
        double value;
        if (start_ >= now) {
            value = from_;
        } else if (now < end_) {
            value = vordane::Ease(ease_, static_cast<double>(now - start_), from_, to_ - from_,
                                  static_cast<double>(end_ - start_), amplitude_, period_);
        } else {
            value = to_;
        }
        if (!Apply(value) || ended_) {
            return true;
        }
        // A run ends when the value equals its end value, also when an ease touches it early.
        if (value != to_) {
            return false;
        }
        const int64_t length = end_ - start_;
        if (repeat_ != 0) {
            start_ = end_;
            end_ += length;
            if (repeat_ > 0) {
                --repeat_;
            }
            return false;
        }
        if (yoyo_ != 0) {
            std::swap(from_, to_);
            start_ = end_;
            end_ += length;
            reversed_ = !reversed_;
            if (yoyo_ > 0) {
                --yoyo_;
            }
            return false;
        }
        Finish(true);
        return true;
    }

    void Stop() override {
        if (!ended_) {
            Finish(false);
        }
    }

    // Sets the end value the tween was created with (its `from` while a back-and-forth run is reversed).
    void Complete() override {
        if (ended_) {
            return;
        }
        if (!Apply(reversed_ ? from_ : to_) || ended_) {
            return;
        }
        Finish(true);
    }

private:
    // Hands the value to the target; false (and the tween stopped) when the target is gone.
    bool Apply(double value) {
        if (!setter_) {
            return true;
        }
        T converted;
        if constexpr (std::is_integral_v<T>) {
            converted = SaturatingTruncate<T>(value, SaturatingTruncate<T>(from_));
        } else {
            converted = static_cast<T>(value);
        }
        if (!setter_(converted)) {
            Stop();
            return false;
        }
        return true;
    }

    // Marks the tween ended and runs the matching action, which is taken out first: whatever the action
    // does (delete this tween's target, stop or complete other tweens), no action can run a second time
    // and nothing of this object is touched after it.
    void Finish(bool completed) {
        ended_ = true;
        Action action = std::move(completed ? completion_ : stopped_);
        completion_ = nullptr;
        stopped_ = nullptr;
        if (action) {
            action();
        }
    }

    Setter setter_;
    int32_t ease_ = kEaseLinear;
    double amplitude_ = 0.0;
    double period_ = 0.0;
    double from_;
    double to_;
    int32_t duration_;
    int32_t delay_;
    bool started_ = false;
    int64_t start_ = 0;
    int64_t end_ = 0;
    int32_t repeat_ = 0;
    int32_t yoyo_ = 0;
    bool reversed_ = false;
    Action completion_;
    Action stopped_;
    bool ended_ = false;
};

// A setter that calls `method` (e.g. &IDisplayObject::SetLeft) on the target while it exists.
template <class T, class Object, class Method>
typename TTween<T>::Setter WeakSetter(std::weak_ptr<Object> target, Method method) {
    return [target = std::move(target), method](T value) {
        std::shared_ptr<Object> object = target.lock();
        if (!object) {
            return false;
        }
        std::invoke(method, *object, value);
        return true;
    };
}

} // namespace vordane
