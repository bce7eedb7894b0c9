#pragma once

#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vordane {

// Shows the software back end's frames in an SDL window through a streaming texture of the frame's size,
// scaled into the window with bars when the window's shape differs.
class CSdlPresenter : public IFramePresenter {
public:
    ~CSdlPresenter() override;

    // Creates the SDL renderer for the window. Returns true on failure, with SDL's reason in `error`.
    bool Create(SDL_Window* window, int32_t width, int32_t height, std::string& error);
    void Present(const ISurface& frame) override;

private:
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

} // namespace vordane
