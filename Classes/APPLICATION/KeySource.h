#pragma once

#include <array>
#include <cstdint>

namespace vordane {

// Virtual-key codes the engine names.
enum : int {
    kKeyLeftButton = 1,
    kKeyRightButton = 2,
    kKeyMiddleButton = 4,
    kKeyReturn = 13,
    kKeyShift = 16,
    kKeyControl = 17,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyUp = 38,
    kKeyDown = 40,
    kKeyWheelForward = 136,  // pseudo-key: one wheel notch away from the user
    kKeyWheelBackward = 137, // pseudo-key: one wheel notch towards the user
};

constexpr int kKeyCount = 256;

struct MousePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MousePoint&) const = default;
};

struct ClientSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Wheel notches seen since the last frame.
struct WheelNotches {
    bool forward = false;
    bool backward = false;
};

// Where the input object reads the platform's keyboard and mouse state, once per frame.
class IKeySource {
public:
    virtual ~IKeySource() = default;
    // The down state of every virtual-key code, mouse buttons included (1 left, 2 right, 4 middle,
    // 5 and 6 the extra buttons). Codes 136 and 137 are never set: the wheel comes from TakeWheel.
    virtual void ReadKeys(std::array<bool, kKeyCount>& down) = 0;
    // Wheel notches since the previous call; taking them clears them.
    virtual WheelNotches TakeWheel() = 0;
    // The game window is the foreground window.
    virtual bool HasFocus() = 0;
    // The system has the primary and secondary buttons swapped.
    virtual bool ButtonsSwapped() = 0;
    // The cursor in client-area pixels (it may lie outside the client area).
    virtual MousePoint Cursor() = 0;
    // The size of the client area in the same pixels.
    virtual ClientSize ClientArea() = 0;
};

} // namespace vordane
