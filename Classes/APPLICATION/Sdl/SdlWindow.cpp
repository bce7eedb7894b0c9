/*
 * Owns one SDL window and the video subsystem reference it took. Create must succeed before the
 * size and display queries, which pass window_ to SDL directly.
 */
#include "APPLICATION/Sdl/SdlWindow.h"

#include <SDL.h>

namespace vordane {

CSdlWindow::~CSdlWindow() {
    if (window_) {
        SDL_DestroyWindow(window_);
    }
    // initialised_ is set only after SDL_InitSubSystem succeeds, so each successful init is
    // matched by one quit, even when window creation failed.
    if (initialised_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool CSdlWindow::Create(int width, int height, const Style& style, std::string& error) {
    // The window class the window manager sees; the desktop's screen saver is not held off.
    SDL_SetHint("SDL_VIDEO_X11_WMCLASS", "Vordane");
    SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", "Vordane");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return true;
    }
    initialised_ = true;
    // A zero side takes display 0's usable size. If that query fails, the side stays 0 and goes to
    // SDL_CreateWindow as is.
    if (width == 0 || height == 0) {
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            width = width == 0 ? usable.w : width;
            height = height == 0 ? usable.h : height;
        }
    }
    // Created hidden, and shown only after creation succeeds.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // frameless wins: a style that is both frameless and resizable gets no sizing frame.
    if (style.frameless) {
        flags |= SDL_WINDOW_BORDERLESS;
    } else if (style.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        return true;
    }
    SDL_ShowWindow(window_);
    return false;
}

int CSdlWindow::ClientWidth() const {
    int w = 0;
    SDL_GetWindowSize(window_, &w, nullptr);
    return w;
}

bool CSdlWindow::IsFullScreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

int CSdlWindow::ClientHeight() const {
    int h = 0;
    SDL_GetWindowSize(window_, nullptr, &h);
    return h;
}

bool CSdlWindow::FitsDesktop(int width, int height) const {
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        // An unknown display or unknown bounds count as fitting.
        return true;
    }
    return width <= usable.w && height <= usable.h;
}

void CSdlWindow::FixSize() {
    SDL_SetWindowResizable(window_, SDL_FALSE);
}

} // namespace vordane
