/*
 * Tests the SDL key source's mapping functions and its event handling without a window.
 * MapScancode turns an SDL scancode, the layout's keycode and the NumLock state into two key
 * codes. WheelNotchFromAmount turns a wheel amount into a notch of -1, 0 or 1. CSdlKeySource keeps
 * the notches from wheel events until TakeWheel collects them.
 */
#include "APPLICATION/Sdl/SdlKeySource.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace vordane {
namespace {

// Letters follow the layout's keycode, so the AZERTY A on the US Q scancode gives 65. A non-Latin
// keycode falls back to the scancode's US position, and the digit row keeps its digits whatever
// symbol it types. Modifiers give a shared code and then a side-specific one. Keypad keys turn
// into navigation codes with NumLock off, and unmapped or out-of-table scancodes give 0 for both
// codes.
TEST(SdlKeySourceTest, ScancodeTable) {
    struct Row {
        const char* name;
        int scancode;
        int32_t keycode;
        bool numLock;
        int first;
        int second;
    } rows[] = {
        {"US A", SDL_SCANCODE_A, SDLK_a, false, 65, 0},
        {"AZERTY A sits on the US Q", SDL_SCANCODE_Q, SDLK_a, false, 65, 0},
        {"AZERTY Q sits on the US A", SDL_SCANCODE_A, SDLK_q, false, 81, 0},
        {"AZERTY M sits on the US semicolon", SDL_SCANCODE_SEMICOLON, SDLK_m, false, 77, 0},
        {"AZERTY comma sits on the US M", SDL_SCANCODE_M, SDLK_COMMA, false, 188, 0},
        {"Cyrillic letter keeps the US position", SDL_SCANCODE_F, 0x0430, false, 70, 0},
        {"AZERTY digit row stays digits", SDL_SCANCODE_1, SDLK_AMPERSAND, false, 49, 0},
        {"zero", SDL_SCANCODE_0, SDLK_0, false, 48, 0},
        {"semicolon position on US", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, false, 186, 0},
        {"left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, 16, 160},
        {"right Shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, 16, 161},
        {"left Control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, 17, 162},
        {"right Control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, false, 17, 163},
        {"left Alt", SDL_SCANCODE_LALT, SDLK_LALT, false, 18, 164},
        {"right Alt", SDL_SCANCODE_RALT, SDLK_RALT, false, 18, 165},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, false, 13, 0},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, false, 13, 0},
        {"keypad 1, NumLock on", SDL_SCANCODE_KP_1, SDLK_KP_1, true, 97, 0},
        {"keypad 1, NumLock off is End", SDL_SCANCODE_KP_1, SDLK_KP_1, false, 35, 0},
        {"keypad 0, NumLock on", SDL_SCANCODE_KP_0, SDLK_KP_0, true, 96, 0},
        {"keypad 0, NumLock off is Insert", SDL_SCANCODE_KP_0, SDLK_KP_0, false, 45, 0},
        {"keypad 5, NumLock off is Clear", SDL_SCANCODE_KP_5, SDLK_KP_5, false, 12, 0},
        {"keypad 8, NumLock off is Up", SDL_SCANCODE_KP_8, SDLK_KP_8, false, 38, 0},
        {"keypad point, NumLock on", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, 110, 0},
        {"keypad point, NumLock off is Delete", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, 46, 0},
        {"keypad divide ignores NumLock", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, false, 111, 0},
        {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, 27, 0},
        {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, false, 32, 0},
        {"Up arrow", SDL_SCANCODE_UP, SDLK_UP, false, 38, 0},
        {"Down arrow", SDL_SCANCODE_DOWN, SDLK_DOWN, false, 40, 0},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, false, 112, 0},
        {"F24 is the last before the wheel codes", SDL_SCANCODE_F24, SDLK_F24, false, 135, 0},
        {"unmapped keypad 00", SDL_SCANCODE_KP_00, SDLK_KP_00, false, 0, 0},
        {"negative scancode", -1, 0, false, 0, 0},
        {"scancode past the table", SDL_NUM_SCANCODES + 5, 0, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KeyMapping m = MapScancode(row.scancode, row.keycode, row.numLock);
        EXPECT_EQ(m.codes[0], row.first);
        EXPECT_EQ(m.codes[1], row.second);
    }
}

// Every scancode is tried with no keycode, Latin, punctuation and Cyrillic keycodes under both
// NumLock states. Each code must stay within 0 to 255 and never be 136 or 137, the codes CInput
// answers for wheel notches; F24 maps to 135, just below them.
TEST(SdlKeySourceTest, NothingMapsToTheWheelCodes) {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        for (int32_t keycode : {0, int32_t{SDLK_a}, int32_t{SDLK_z}, int32_t{SDLK_COMMA}, int32_t{0x0430}}) {
            for (bool numLock : {false, true}) {
                const KeyMapping m = MapScancode(sc, keycode, numLock);
                for (int code : m.codes) {
                    EXPECT_TRUE(code >= 0 && code < 256) << sc;
                    EXPECT_NE(code, 136) << sc;
                    EXPECT_NE(code, 137) << sc;
                }
            }
        }
    }
}

// Only an amount of exactly one notch counts: 0.99, 0.25, 2.0 and -2.0 all give 0, and flipped
// inverts the sign.
TEST(SdlKeySourceTest, WheelNotchTable) {
    struct Row {
        const char* name;
        float amount;
        bool flipped;
        int notch;
    } rows[] = {
        {"one notch forward", 1.0f, false, 1},
        {"one notch backward", -1.0f, false, -1},
        {"flipped forward reads backward", 1.0f, true, -1},
        {"flipped backward reads forward", -1.0f, true, 1},
        {"high-resolution step", 0.25f, false, 0},
        {"two notches merged", 2.0f, false, 0},
        {"two notches merged backward", -2.0f, false, 0},
        {"nothing", 0.0f, false, 0},
        {"almost one", 0.99f, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WheelNotchFromAmount(row.amount, row.flipped), row.notch);
    }
}

TEST(SdlKeySourceTest, WheelEventsBecomeNotchesUntilTaken) {
    CSdlKeySource source(nullptr);
    // Builds a wheel event carrying the whole-step y and, on SDL 2.0.18 or later where the field
    // exists, the precise amount.
    auto wheel = [](float precise, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
#if SDL_VERSION_ATLEAST(2, 0, 18)
        e.wheel.preciseY = precise;
#endif
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        return e;
    };
    source.HandleEvent(wheel(1.0f, 1));
    WheelNotches taken = source.TakeWheel();
    EXPECT_TRUE(taken.forward);
    EXPECT_FALSE(taken.backward);
    taken = source.TakeWheel();
    EXPECT_FALSE(taken.forward);

    // Neither the merged two-notch event nor the quarter step leaves a notch, so the next
    // TakeWheel reads empty in both directions.
    source.HandleEvent(wheel(2.0f, 2));
    source.HandleEvent(wheel(0.25f, 0));
    taken = source.TakeWheel();
    EXPECT_FALSE(taken.forward);
    EXPECT_FALSE(taken.backward);

    source.HandleEvent(wheel(-1.0f, -1));
    taken = source.TakeWheel();
    EXPECT_FALSE(taken.forward);
    EXPECT_TRUE(taken.backward);
}

// With a null window the source reports no focus, unswapped buttons and a client area of zero
// width.
TEST(SdlKeySourceTest, WithoutWindowNothingIsInFront) {
    CSdlKeySource source(nullptr);
    EXPECT_FALSE(source.HasFocus());
    EXPECT_FALSE(source.ButtonsSwapped());
    EXPECT_EQ(source.ClientArea().width, 0);
}

} // namespace
} // namespace vordane
