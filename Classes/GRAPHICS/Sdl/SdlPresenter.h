#pragma once

#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <string>

struct SDL_Window;

namespace vordane {

// Shows the software back end's frames in an SDL window through the window's surface: a memory image that
// SDL hands to the window system itself, so no graphics driver (OpenGL and what it loads) is involved.
// The frame lies at the window's top-left corner, where mouse positions are read; a larger window shows
// black around it.
class CSdlPresenter : public IFramePresenter {
public:
    // Takes the window's surface. Returns true on failure, with SDL's reason in `error`.
    bool Create(SDL_Window* window, std::string& error);
    void Present(const ISurface& frame) override;

private:
    SDL_Window* window_ = nullptr;
};

} // namespace vordane
