#pragma once

#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace vordane {

// Shows the software back end's frames in an SDL window through the window's surface: a memory image that
// SDL hands to the window system itself, so no graphics driver (OpenGL and what it loads) is involved.
// The frame lies at the window's top-left corner, where mouse positions are read; a larger window shows
// black around it. Only the changed rectangles are converted and handed to the window system, except
// after the window was shown, exposed or resized (its surface may then be new, or the window system may
// have lost the picture): the next frame is shown whole.
class CSdlPresenter : public IFramePresenter {
public:
    // Takes the window's surface. Returns true on failure, with SDL's reason in `error`.
    bool Create(SDL_Window* window, std::string& error);
    ~CSdlPresenter() override;
    void Present(const ISurface& frame, const std::vector<CPixelRect>& changed) override;

private:
    static int WatchEvent(void* presenter, SDL_Event* event);

    SDL_Window* window_ = nullptr;
    uint32_t windowId_ = 0;
    bool whole_ = true; // the window does not hold the frames presented so far
};

} // namespace vordane
