/*
 * Keeps one state per virtual-key code and advances it once per frame from an IKeySource, so all
 * queries within a frame agree. Update reads every key's down flag and steps it through down edge,
 * held, repeating and up edge, then posts wheel notches as pseudo-keys that it never steps itself;
 * the down queries clear them when they answer true. The cursor is read on first use and cached
 * until the next Update or SetSource, then converted with the scale and offset. Each query goes
 * first through QueryIndex, which checks focus, the client area for the two main buttons, and
 * button swapping.
 */
#include "APPLICATION/Input.h"

#include "APPLICATION/Clock.h"

#include <cmath>
#include <limits>

namespace vordane {
namespace {

bool IsWheelKey(int index) {
    return index == kKeyWheelForward || index == kKeyWheelBackward;
}

// floor((c - offset) * scale + 0.5) in single precision, as the engine computes it; a result outside
// the 32-bit range (a degenerate scale) is clamped instead of converted out of range.
int32_t ToLogical(int32_t client, float offset, float scale) {
    // Example: client 101, offset 20, scale 0.5 gives 81 * 0.5 + 0.5 = 41, floor 41. Client 100
    // gives 40.5, floor 40, so halves round up.
    const float value = std::floor((static_cast<float>(client) - offset) * scale + 0.5f);
    if (std::isnan(value)) {
        return 0;
    }
    // static_cast<float>(INT32_MAX) rounds up to 2^31, which does not fit int32_t, hence >= rather
    // than >.
    if (value <= static_cast<float>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

} // namespace

CInput::CInput() = default;

CInput::CInput(std::unique_ptr<IKeySource> source) : source_(std::move(source)) {}

CInput::~CInput() = default;

void CInput::SetSource(std::unique_ptr<IKeySource> source) {
    source_ = std::move(source);
    // The cached cursor came from the old source, so it is read again on the next query.
    positionValid_ = false;
}

int CInput::KeyIndex(double key) {
    // Scripts and Lua hand in any number; only a finite value that truncates into 0-255 names a key.
    if (!std::isfinite(key)) {
        return -1;
    }
    // Example: 65.9 names key 65 and 255.7 names 255, while 256 and -1 name none. -0.5 truncates
    // to -0.0, which is not below 0, so it names key 0.
    const double truncated = std::trunc(key);
    if (truncated < 0.0 || truncated > kKeyCount - 1) {
        return -1;
    }
    return static_cast<int>(truncated);
}

void CInput::Update(uint32_t now) {
    // Keys the source does not set read as up.
    std::array<bool, kKeyCount> down{};
    if (source_) {
        source_->ReadKeys(down);
    }
    for (int key = 0; key < kKeyCount; ++key) {
        if (IsWheelKey(key)) {
            continue;
        }
        State& state = states_[key];
        if (down[key]) {
            // A key found down after being up or just released starts a new press, and its time is
            // recorded for the repeat delay.
            if (state == kUp || state == kUpEdge) {
                state = kDownEdge;
                pressTimes_[key] = now;
            } else {
                // Wrap-safe: a press just before the 32-bit wrap does not repeat at once after it.
                state = TimeDiff(now, pressTimes_[key]) > repeatDelay_ ? kRepeating : kHeld;
            }
        } else {
            // A release reads as kUpEdge for exactly one frame, then kUp.
            state = (state == kDownEdge || state == kHeld || state == kRepeating) ? kUpEdge : kUp;
        }
    }
    // Invalidating after the step means the cursor is sampled at most once per frame, on first
    // use.
    positionValid_ = false;
    // Wheel notches arrive between frames, like the window messages that carry them.
    if (source_) {
        const WheelNotches wheel = source_->TakeWheel();
        if (wheel.forward) {
            PostWheel(true);
        }
        if (wheel.backward) {
            PostWheel(false);
        }
    }
}

int CInput::PostWheel(bool forward) {
    const int key = forward ? kKeyWheelForward : kKeyWheelBackward;
    // The notch stays kDownEdge across frames until a down query consumes it, because Update skips
    // wheel codes. Two notches before a query still read as one.
    states_[key] = kDownEdge;
    return key;
}

void CInput::SamplePosition() {
    if (positionValid_) {
        return;
    }
    // Without a source the cursor reads as (0, 0).
    client_ = source_ ? source_->Cursor() : MousePoint{};
    logical_.x = ToLogical(client_.x, offsetX_, scale_);
    logical_.y = ToLogical(client_.y, offsetY_, scale_);
    positionValid_ = true;
}

MousePoint CInput::GetMousePoint() {
    SamplePosition();
    return logical_;
}

MousePoint CInput::GetClientMousePoint() {
    SamplePosition();
    return client_;
}

bool CInput::IsMouseInClient() {
    if (!source_) {
        return false;
    }
    SamplePosition();
    const ClientSize size = source_->ClientArea();
    // Example: in a 640x480 client, x = 640 is inside and x = -1 is not.
    return client_.x >= 0 && client_.y >= 0 && client_.x <= size.width && client_.y <= size.height;
}

int CInput::QueryIndex(double key) {
    int index = KeyIndex(key);
    if (index < 0 || !source_ || !source_->HasFocus()) {
        return -1;
    }
    // Only the left and right buttons need the cursor in the client area; the middle button does
    // not.
    if (index == kKeyLeftButton || index == kKeyRightButton) {
        if (!IsMouseInClient()) {
            return -1;
        }
        if (source_->ButtonsSwapped()) {
            // When the system swaps the buttons, a query for the left button reads the right
            // button's state, and the other way round.
            index = index == kKeyLeftButton ? kKeyRightButton : kKeyLeftButton;
        }
    }
    return index;
}

bool CInput::Consume(int index, bool answer) {
    // A wheel notch is reported once: the query that sees it takes it.
    if (answer && IsWheelKey(index)) {
        states_[index] = kUp;
    }
    return answer;
}

bool CInput::IsDownEdge(double key) {
    const int index = QueryIndex(key);
    return index >= 0 && Consume(index, states_[index] == kDownEdge);
}

bool CInput::IsUpEdge(double key) {
    const int index = QueryIndex(key);
    // IsUpEdge does not consume. Wheel codes never reach kUpEdge, so they answer false here.
    return index >= 0 && states_[index] == kUpEdge;
}

bool CInput::IsDown(double key) {
    const int index = QueryIndex(key);
    if (index < 0) {
        return false;
    }
    const State state = states_[index];
    return Consume(index, state == kDownEdge || state == kHeld || state == kRepeating);
}

bool CInput::IsPush(double key) {
    const int index = QueryIndex(key);
    if (index < 0) {
        return false;
    }
    const State state = states_[index];
    // kHeld is excluded, so a held key pushes on its first frame and then on every frame once it
    // repeats.
    return Consume(index, state == kDownEdge || state == kRepeating);
}

CInput::State CInput::StateOf(double key) const {
    const int index = KeyIndex(key);
    // Unlike the queries, StateOf ignores focus, the client area and button swapping, and never
    // consumes a wheel notch.
    return index < 0 ? kUp : states_[index];
}

} // namespace vordane
