#include "GRAPHICS/Sdl/SdlPresenter.h"

#include <SDL.h>

namespace vordane {

CSdlPresenter::~CSdlPresenter() {
    if (texture_) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
    }
}

bool CSdlPresenter::Create(SDL_Window* window, int32_t width, int32_t height, std::string& error) {
    // Without a real display (the offscreen and dummy drivers) there is nothing to accelerate, and the
    // GL drivers such a run would load are only a cost.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool displayless =
        driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (!displayless) {
        renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    } else {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!renderer_) {
        renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        error = std::string("cannot present frames in the window: ") + SDL_GetError();
        return true;
    }
    // B, G, R, A bytes are a little-endian 0xAARRGGBB word. The fourth byte is not alpha on screen.
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture_) {
        error = std::string("cannot create the frame texture: ") + SDL_GetError();
        return true;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    // The window may be resized: SDL keeps the frame's proportions and maps mouse positions back to it.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    width_ = width;
    height_ = height;
    return false;
}

void CSdlPresenter::Present(const ISurface& frame) {
    if (frame.GetWidth() != width_ || frame.GetHeight() != height_ || frame.GetBytesPerPixel() != 4) {
        return;
    }
    const uint8_t* pixels = frame.GetRow(0);
    if (!pixels) {
        return;
    }
    SDL_UpdateTexture(texture_, nullptr, pixels, frame.GetPitch());
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

} // namespace vordane
