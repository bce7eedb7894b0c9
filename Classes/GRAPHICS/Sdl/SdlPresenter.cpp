#include "GRAPHICS/Sdl/SdlPresenter.h"

#include <SDL.h>

#include <algorithm>

namespace vordane {

bool CSdlPresenter::Create(SDL_Window* window, std::string& error) {
    // Left to itself SDL would back the window surface with an SDL renderer, which under X11 is OpenGL:
    // the whole driver stack would be loaded to show a memory image.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window)) {
        error = std::string("cannot present frames in the window: ") + SDL_GetError();
        return true;
    }
    window_ = window;
    return false;
}

void CSdlPresenter::Present(const ISurface& frame) {
    const uint8_t* pixels = frame.GetRow(0);
    if (!pixels || frame.GetBytesPerPixel() != 4) {
        return;
    }
    // The surface is made again after the window's size changed (the old one is then invalid), in the
    // format of the window system's visual.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        return;
    }
    const int width = std::min(surface->w, frame.GetWidth());
    const int height = std::min(surface->h, frame.GetHeight());
    if (width <= 0 || height <= 0) {
        return;
    }
    const bool larger = surface->w > width || surface->h > height;
    if (larger) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    if (SDL_LockSurface(surface) != 0) {
        return;
    }
    // B, G, R and an unused byte: a little-endian 0x..RRGGBB word. The fourth byte is not alpha on screen.
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_XRGB8888, pixels, frame.GetPitch(),
                      surface->format->format, surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface);
    const SDL_Rect area{0, 0, larger ? surface->w : width, larger ? surface->h : height};
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
}

} // namespace vordane
