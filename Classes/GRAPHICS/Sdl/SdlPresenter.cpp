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
    windowId_ = SDL_GetWindowID(window);
    SDL_AddEventWatch(&CSdlPresenter::WatchEvent, this);
    return false;
}

CSdlPresenter::~CSdlPresenter() {
    if (window_) {
        SDL_DelEventWatch(&CSdlPresenter::WatchEvent, this);
    }
}

int CSdlPresenter::WatchEvent(void* presenter, SDL_Event* event) {
    auto* self = static_cast<CSdlPresenter*>(presenter);
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == self->windowId_) {
        switch (event->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            self->whole_ = true;
            break;
        default:
            break;
        }
    }
    return 0;
}

void CSdlPresenter::Present(const ISurface& frame, const std::vector<CPixelRect>& changed) {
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
    // A window that lost the picture, or a new surface, gets the whole frame, and black around it when
    // larger.
    const bool whole = whole_;
    const bool larger = surface->w > width || surface->h > height;
    if (whole && larger) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    std::vector<SDL_Rect> areas;
    const CPixelRect inside{0, 0, width, height};
    if (whole) {
        areas.push_back({0, 0, width, height});
    } else {
        for (const CPixelRect& rect : changed) {
            const CPixelRect r = CPixelRect::Intersect(rect, inside);
            if (!r.Empty()) {
                areas.push_back({r.left, r.top, r.width, r.height});
            }
        }
    }
    if (areas.empty()) {
        return;
    }
    if (SDL_LockSurface(surface) != 0) {
        return;
    }
    // B, G, R and an unused byte: a little-endian 0x..RRGGBB word. The fourth byte is not alpha on screen.
    const int bytes = surface->format->BytesPerPixel;
    for (const SDL_Rect& a : areas) {
        SDL_ConvertPixels(a.w, a.h, SDL_PIXELFORMAT_XRGB8888, pixels + a.y * frame.GetPitch() + a.x * 4,
                          frame.GetPitch(), surface->format->format,
                          static_cast<uint8_t*>(surface->pixels) + a.y * surface->pitch + a.x * bytes,
                          surface->pitch);
    }
    SDL_UnlockSurface(surface);
    if (whole && larger) {
        areas.assign(1, {0, 0, surface->w, surface->h});
    }
    SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
    whole_ = false;
}

} // namespace vordane
