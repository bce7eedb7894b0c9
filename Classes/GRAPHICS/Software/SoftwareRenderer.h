#pragma once

#include "GRAPHICS/GraphicRenderer.h"
#include "GRAPHICS/Software/Damage.h"
#include "GRAPHICS/Surface.h"

#include <memory>
#include <vector>

namespace vordane {

// Shows a finished frame (in an SDL window's surface); headless runs have none.
class IFramePresenter {
public:
    virtual ~IFramePresenter() = default;
    // `frame` is the whole picture; only the pixels inside `changed` (disjoint rectangles inside the frame)
    // differ from the frame presented before.
    virtual void Present(const ISurface& frame, const std::vector<CPixelRect>& changed) = 0;
};

// The software back end's device: a format-2 memory back buffer of a fixed output size that every layer
// blends into with integer arithmetic, handed to a presenter at the end of each frame.
//
// A frame's blits into the back buffer are recorded between RenderStart and RenderEnd and compared with
// the previous frame's: RenderEnd draws them only inside the damage, the areas where the two frames' blits
// differ, and presents only it. The back buffer then holds the pixels a full redraw would give. A clear,
// a frame whose pixels depend on the picture under it, or DamageAll make the damage the whole screen.
class CSoftwareRenderer : public IGraphicRenderer {
public:
    CSoftwareRenderer(int32_t width, int32_t height, std::unique_ptr<IFramePresenter> presenter = nullptr);
    ~CSoftwareRenderer() override;

    // Allocates the back buffer; the window is the presenter's business. 0 on success.
    int Init(void* window) override;
    void RenderStart() override;
    void RenderEnd() override;
    void Clear() override;
    int32_t GetWidth() const override { return backBuffer_.GetWidth(); }
    int32_t GetHeight() const override { return backBuffer_.GetHeight(); }
    ISurface* GetRenderTarget() override { return target_ ? target_ : &backBuffer_; }
    void SetRenderTarget(ISurface* surface) override { target_ = surface; }
    void Capture(ISurface& surface) override;

    ISurface& GetBackBuffer() { return backBuffer_; }

    // The next frame draws and presents the whole screen (after the window system lost the picture).
    void DamageAll() { damageAll_ = true; }
    // Off: every frame draws and presents the whole screen (the reference the damage is checked against).
    void SetDamageLimited(bool limited) { damageLimited_ = limited; }
    // The damage of the last frame drawn.
    const CDamageRegion& GetDamage() const { return damage_; }

private:
    int32_t width_;
    int32_t height_;
    std::unique_ptr<IFramePresenter> presenter_;
    CSurface backBuffer_;
    ISurface* target_ = nullptr;
    bool recording_ = false;
    bool damageLimited_ = true;
    bool damageAll_ = true;
    std::vector<CBlit> blits_;    // the frame being recorded
    std::vector<CBlit> previous_; // the frame on screen; its sources stay alive, so none is taken for another
    CDamageRegion damage_;
};

} // namespace vordane
