/*
 * Turns SDL keyboard and mouse state into the engine's virtual-key array. MapScancode resolves a
 * scancode in layered order: layout letters, then US-position letters or their punctuation, then
 * the sided modifiers, then the NumLock-dependent keypad, then a compile-time position table.
 * CSdlKeySource latches wheel notches and the last motion position from HandleEvent and polls keys
 * and buttons in ReadKeys. It scales cursor and client sizes by the window-to-drawable ratio from
 * PixelScale.
 */
#include "APPLICATION/Sdl/SdlKeySource.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace vordane {
namespace {

// Keys whose virtual-key code depends on the position alone (US codes for digits and punctuation, as
// Windows keeps them for every layout). Letters, modifiers and the keypad are handled beside the table.
struct PositionTable {
    // Indexed by scancode; 0 marks an unmapped key, and every code set below fits in a byte.
    uint8_t codes[SDL_NUM_SCANCODES] = {};
};

constexpr PositionTable MakePositionTable() {
    PositionTable t;
    auto set = [&t](SDL_Scancode sc, int vk) { t.codes[sc] = static_cast<uint8_t>(vk); };
    set(SDL_SCANCODE_0, '0');
    // SDL numbers the scancodes for 1 through 9 consecutively with 0 after them, so 0 is set apart
    // and the loop maps 1 to '1' up to 9 to '9'.
    for (int i = 0; i < 9; ++i) {
        set(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), '1' + i);
    }
    set(SDL_SCANCODE_RETURN, 13);
    set(SDL_SCANCODE_ESCAPE, 27);
    set(SDL_SCANCODE_BACKSPACE, 8);
    set(SDL_SCANCODE_TAB, 9);
    set(SDL_SCANCODE_SPACE, 32);
    set(SDL_SCANCODE_MINUS, 189);
    set(SDL_SCANCODE_EQUALS, 187);
    set(SDL_SCANCODE_LEFTBRACKET, 219);
    set(SDL_SCANCODE_RIGHTBRACKET, 221);
    set(SDL_SCANCODE_BACKSLASH, 220);
    set(SDL_SCANCODE_NONUSHASH, 220);
    set(SDL_SCANCODE_SEMICOLON, 186);
    set(SDL_SCANCODE_APOSTROPHE, 222);
    set(SDL_SCANCODE_GRAVE, 192);
    set(SDL_SCANCODE_COMMA, 188);
    set(SDL_SCANCODE_PERIOD, 190);
    set(SDL_SCANCODE_SLASH, 191);
    set(SDL_SCANCODE_NONUSBACKSLASH, 226);
    set(SDL_SCANCODE_CAPSLOCK, 20);
    // F1-F12 and F13-F24 are separate scancode runs: i = 0 gives F1 112 and F13 124, and i = 11
    // gives F12 123.
    for (int i = 0; i < 12; ++i) {
        set(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), 112 + i);
        set(static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + i), 124 + i); // F13-F24 end at 135
    }
    set(SDL_SCANCODE_PRINTSCREEN, 44);
    set(SDL_SCANCODE_SCROLLLOCK, 145);
    set(SDL_SCANCODE_PAUSE, 19);
    set(SDL_SCANCODE_INSERT, 45);
    set(SDL_SCANCODE_HOME, 36);
    set(SDL_SCANCODE_PAGEUP, 33);
    set(SDL_SCANCODE_DELETE, 46);
    set(SDL_SCANCODE_END, 35);
    set(SDL_SCANCODE_PAGEDOWN, 34);
    set(SDL_SCANCODE_RIGHT, 39);
    set(SDL_SCANCODE_LEFT, 37);
    set(SDL_SCANCODE_DOWN, 40);
    set(SDL_SCANCODE_UP, 38);
    set(SDL_SCANCODE_NUMLOCKCLEAR, 144);
    set(SDL_SCANCODE_KP_DIVIDE, 111);
    set(SDL_SCANCODE_KP_MULTIPLY, 106);
    set(SDL_SCANCODE_KP_MINUS, 109);
    set(SDL_SCANCODE_KP_PLUS, 107);
    set(SDL_SCANCODE_KP_ENTER, 13);
    set(SDL_SCANCODE_APPLICATION, 93);
    set(SDL_SCANCODE_LGUI, 91);
    set(SDL_SCANCODE_RGUI, 92);
    set(SDL_SCANCODE_MUTE, 173);
    set(SDL_SCANCODE_VOLUMEDOWN, 174);
    set(SDL_SCANCODE_VOLUMEUP, 175);
    set(SDL_SCANCODE_AUDIONEXT, 176);
    set(SDL_SCANCODE_AUDIOPREV, 177);
    set(SDL_SCANCODE_AUDIOSTOP, 178);
    set(SDL_SCANCODE_AUDIOPLAY, 179);
    return t;
}

// Built at compile time, so a lookup is one array index.
constexpr PositionTable kPositionTable = MakePositionTable();

// The keypad's ten digits and its decimal point: with NumLock, VK_NUMPAD0-9 and VK_DECIMAL; without,
// the navigation key printed on them (5 is VK_CLEAR).
struct KeypadKey {
    SDL_Scancode scancode;
    uint8_t numLockOn;
    uint8_t numLockOff;
};
// The keypad digits and point are not in the position table; without this list they would map to
// nothing. Example: KP_5 gives 101 with NumLock on and 12 with it off.
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_1, 97, 35},       {SDL_SCANCODE_KP_2, 98, 40},
    {SDL_SCANCODE_KP_3, 99, 34},  {SDL_SCANCODE_KP_4, 100, 37},      {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39}, {SDL_SCANCODE_KP_7, 103, 36},      {SDL_SCANCODE_KP_8, 104, 38},
    {SDL_SCANCODE_KP_9, 105, 33}, {SDL_SCANCODE_KP_PERIOD, 110, 46},
};

// Punctuation a layout puts on a letter position (AZERTY has ',' where US has M), as Windows names it.
int OemCodeForCharacter(int32_t keycode) {
    // Any other character gives 0, which the caller reads as no punctuation.
    switch (keycode) {
    case ';':
        return 186;
    case '=':
        return 187;
    case ',':
        return 188;
    case '-':
        return 189;
    case '.':
        return 190;
    case '/':
        return 191;
    case '`':
        return 192;
    case '[':
        return 219;
    case '\\':
        return 220;
    case ']':
        return 221;
    case '\'':
        return 222;
    default:
        return 0;
    }
}

} // namespace

KeyMapping MapScancode(int scancode, int32_t keycode, bool numLock) {
    KeyMapping m;
    // Out-of-range scancodes return the empty mapping, which guards the table index below.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
        return m;
    }
    const bool letterKeycode = keycode >= 'a' && keycode <= 'z';
    const bool letterPosition = scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
    // A letter keycode counts on a letter position or on a punctuation position, meaning one whose
    // table code is 186 or more. Example: keycode 'm' on the US ';' scancode gives 'A' + 12, the
    // code of 'M'.
    if (letterKeycode && (letterPosition || kPositionTable.codes[scancode] >= 186)) {
        // The layout decides which letter a key is (AZERTY's A sits on the US Q, its M on the US ';').
        m.codes[0] = 'A' + (keycode - 'a');
        return m;
    }
    if (letterPosition) {
        // Example: AZERTY's ',' on the US M position gives 188. A Cyrillic keycode matches no
        // case, so the US Q position still gives 'Q'.
        const int oem = OemCodeForCharacter(keycode);
        // A non-Latin layout keeps the US letter of the position, as Windows does.
        m.codes[0] = oem != 0 ? oem : 'A' + (scancode - SDL_SCANCODE_A);
        return m;
    }
    // Each side of Shift, Control and Alt sets the shared code in codes[0] and its sided code in
    // codes[1].
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
        m.codes[0] = 16, m.codes[1] = 160;
        return m;
    case SDL_SCANCODE_RSHIFT:
        m.codes[0] = 16, m.codes[1] = 161;
        return m;
    case SDL_SCANCODE_LCTRL:
        m.codes[0] = 17, m.codes[1] = 162;
        return m;
    case SDL_SCANCODE_RCTRL:
        m.codes[0] = 17, m.codes[1] = 163;
        return m;
    case SDL_SCANCODE_LALT:
        m.codes[0] = 18, m.codes[1] = 164;
        return m;
    case SDL_SCANCODE_RALT:
        m.codes[0] = 18, m.codes[1] = 165;
        return m;
    default:
        break;
    }
    for (const KeypadKey& k : kKeypad) {
        if (k.scancode == scancode) {
            m.codes[0] = numLock ? k.numLockOn : k.numLockOff;
            return m;
        }
    }
    // Everything else comes from the position table; a 0 there leaves the mapping empty.
    m.codes[0] = kPositionTable.codes[scancode];
    return m;
}

int WheelNotchFromAmount(float preciseY, bool flipped) {
    // Only exactly one notch counts: 0.5 and 2.0 give 0, and a flipped 1.0 gives -1.
    const float y = flipped ? -preciseY : preciseY;
    if (y == 1.0f) {
        return 1;
    }
    if (y == -1.0f) {
        return -1;
    }
    return 0;
}

CSdlKeySource::CSdlKeySource(SDL_Window* window) : window_(window) {}

void CSdlKeySource::HandleEvent(const SDL_Event& event) {
    // With no window the id is 0, and events from other windows are ignored.
    const Uint32 id = window_ ? SDL_GetWindowID(window_) : 0;
    if (event.type == SDL_MOUSEWHEEL && event.wheel.windowID == id) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
        const float amount = event.wheel.preciseY;
#else
        // Before SDL 2.0.18 only whole notches are reported.
        const float amount = static_cast<float>(event.wheel.y);
#endif
        const int notch = WheelNotchFromAmount(amount, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
        // The flags latch until TakeWheel, so several forward notches in one frame read as one
        // forward.
        if (notch > 0) {
            wheel_.forward = true;
        } else if (notch < 0) {
            wheel_.backward = true;
        }
    } else if (event.type == SDL_MOUSEMOTION && event.motion.windowID == id) {
        lastX_ = event.motion.x;
        lastY_ = event.motion.y;
    }
}

void CSdlKeySource::ReadKeys(std::array<bool, kKeyCount>& down) {
    // Cleared first, so keys released since the last call read false.
    down.fill(false);
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    const bool numLock = (SDL_GetModState() & KMOD_NUM) != 0;
    // count bounds SDL's keys array, and SDL_NUM_SCANCODES keeps sc inside MapScancode's range.
    for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
        if (!keys[sc]) {
            continue;
        }
        const KeyMapping m = MapScancode(sc, SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)), numLock);
        for (int code : m.codes) {
            // Codes outside the array are dropped, and 0 means none.
            if (code > 0 && code < kKeyCount) {
                down[code] = true;
            }
        }
    }
    // Mouse buttons are written after the keys and overwrite whatever the keyboard set at those
    // indices. X1 and X2 go to indices 5 and 6.
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    down[kKeyLeftButton] = (buttons & SDL_BUTTON_LMASK) != 0;
    down[kKeyRightButton] = (buttons & SDL_BUTTON_RMASK) != 0;
    down[kKeyMiddleButton] = (buttons & SDL_BUTTON_MMASK) != 0;
    down[5] = (buttons & SDL_BUTTON_X1MASK) != 0;
    down[6] = (buttons & SDL_BUTTON_X2MASK) != 0;
}

WheelNotches CSdlKeySource::TakeWheel() {
    // Returns the latched notches and clears them for the next frame.
    const WheelNotches taken = wheel_;
    wheel_ = WheelNotches{};
    return taken;
}

bool CSdlKeySource::HasFocus() {
    return window_ != nullptr && SDL_GetKeyboardFocus() == window_;
}

bool CSdlKeySource::ButtonsSwapped() {
    return false;
}

void CSdlKeySource::PixelScale(float& sx, float& sy) const {
    sx = sy = 1.0f;
    // Windows without OpenGL keep a factor of 1.
    if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) == 0) {
        return;
    }
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // Example: an 800x600 window with a 1600x1200 drawable gives 2.0 both ways; any zero size
    // keeps 1.
    if (ww > 0 && wh > 0 && dw > 0 && dh > 0) {
        sx = static_cast<float>(dw) / static_cast<float>(ww);
        sy = static_cast<float>(dh) / static_cast<float>(wh);
    }
}

MousePoint CSdlKeySource::Cursor() {
    int x = lastX_;
    int y = lastY_;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window_ && driver != nullptr && std::strcmp(driver, "x11") == 0) {
        // X11 can tell where the cursor is even outside the window; elsewhere the last motion event is
        // the best knowledge there is.
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window_, &wx, &wy);
        // The global position minus the window position gives window coordinates. These go
        // negative or past the window size when the cursor is outside.
        x = gx - wx;
        y = gy - wy;
    }
    float sx = 1.0f, sy = 1.0f;
    PixelScale(sx, sy);
    // floor keeps fractions on the lower pixel: x 401 at scale 1.5 gives 601.5, then 601.
    return MousePoint{static_cast<int32_t>(std::floor(static_cast<float>(x) * sx)),
                      static_cast<int32_t>(std::floor(static_cast<float>(y) * sy))};
}

ClientSize CSdlKeySource::ClientArea() {
    if (!window_) {
        return ClientSize{};
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    float sx = 1.0f, sy = 1.0f;
    PixelScale(sx, sy);
    // The cast drops the fraction.
    return ClientSize{static_cast<int32_t>(static_cast<float>(w) * sx),
                      static_cast<int32_t>(static_cast<float>(h) * sy)};
}

} // namespace vordane
