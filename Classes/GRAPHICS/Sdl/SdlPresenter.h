#pragma once

#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <string>
#include <vector>

struct SDL_Window;

namespace vordane {

// Shows the software back end's frames in an SDL window through the window's surface: a memory image that
// SDL hands to the window system itself, so no graphics driver (OpenGL and what it loads) is involved.
// The frame lies at the window's top-left corner, where mouse positions are read; a larger window shows
// black around it. Only the changed rectangles are converted and handed to the window system, except
// for the first frame in a new window surface (after a size change), which is shown whole.
class CSdlPresenter : public IFramePresenter {
public:
    // Takes the window's surface. Returns true on failure, with SDL's reason in `error`.
    bool Create(SDL_Window* window, std::string& error);
    void Present(const ISurface& frame, const std::vector<CPixelRect>& changed) override;

private:
    SDL_Window* window_ = nullptr;
    const void* shown_ = nullptr; // the window surface that holds the frames presented so far
};

} // namespace vordane
