#pragma once

#include <string>

struct SDL_Window;

namespace vordane {

// The game window on SDL: one top-level window with a client area of the logical screen size.
class CSdlWindow {
public:
    struct Style {
        bool frameless = false; // a popup window without frame
        bool resizable = false; // a sizing frame with a maximise box
    };

    CSdlWindow() = default;
    ~CSdlWindow();
    CSdlWindow(const CSdlWindow&) = delete;
    CSdlWindow& operator=(const CSdlWindow&) = delete;

    // Creates the window centred with the given client size (0 takes the desktop's usable size).
    // Returns true on failure and fills `error`.
    bool Create(int width, int height, const Style& style, std::string& error);

    SDL_Window* Handle() const { return window_; }
    int ClientWidth() const;
    int ClientHeight() const;
    bool IsFullScreen() const;
    // True when a client area of this size fits the usable part of the window's display (true when the
    // display cannot tell).
    bool FitsDesktop(int width, int height) const;
    // No sizing frame and no maximise box: for back ends that draw at one fixed size.
    void FixSize();

private:
    SDL_Window* window_ = nullptr;
    bool initialised_ = false;
};

} // namespace vordane
