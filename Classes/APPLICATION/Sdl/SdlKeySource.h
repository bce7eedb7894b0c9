#pragma once

#include "APPLICATION/KeySource.h"

#include <array>
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace vordane {

// Keyboard and mouse state of the game window on SDL, mapped to the engine's virtual-key codes.
// The run loop hands every drained event to HandleEvent (wheel notches, the last cursor position);
// ReadKeys then reads SDL's keyboard and button state once per frame.
class CSdlKeySource : public IKeySource {
public:
    explicit CSdlKeySource(SDL_Window* window);

    void HandleEvent(const SDL_Event& event);

    void ReadKeys(std::array<bool, kKeyCount>& down) override;
    WheelNotches TakeWheel() override;
    bool HasFocus() override;
    // Always false: the desktop applies a left-handed setting before SDL sees the buttons, so the
    // primary button already arrives as the left one; swapping again would undo the user's choice.
    bool ButtonsSwapped() override;
    MousePoint Cursor() override;
    ClientSize ClientArea() override;

private:
    // Factor from window coordinates to drawable pixels (above 1 on high-density displays).
    void PixelScale(float& sx, float& sy) const;

    SDL_Window* window_;
    WheelNotches wheel_;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

// The virtual-key codes one pressed scancode sets: letters follow the layout (from the keycode), digits
// and punctuation keep their US position, Shift/Control/Alt set the generic and the sided code, and the
// keypad gives digits only with NumLock on. Unmapped scancodes set nothing.
struct KeyMapping {
    int codes[2] = {0, 0}; // 0 = none
};
KeyMapping MapScancode(int scancode, int32_t keycode, bool numLock);

// One wheel notch from a wheel event's vertical amount: +1 forward (away from the user), -1 backward,
// 0 for anything but exactly one notch (high-resolution steps, several notches merged into one event).
int WheelNotchFromAmount(float preciseY, bool flipped);

} // namespace vordane
