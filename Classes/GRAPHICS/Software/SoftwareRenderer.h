#pragma once

#include "GRAPHICS/GraphicRenderer.h"
#include "GRAPHICS/Surface.h"

#include <memory>

namespace vordane {

// Shows a finished frame (in an SDL window's surface); headless runs have none.
class IFramePresenter {
public:
    virtual ~IFramePresenter() = default;
    virtual void Present(const ISurface& frame) = 0;
};

// The software back end's device: a format-2 memory back buffer of a fixed output size that every layer
// blends into with integer arithmetic, handed to a presenter at the end of each frame.
class CSoftwareRenderer : public IGraphicRenderer {
public:
    CSoftwareRenderer(int32_t width, int32_t height, std::unique_ptr<IFramePresenter> presenter = nullptr);
    ~CSoftwareRenderer() override;

    // Allocates the back buffer; the window is the presenter's business. 0 on success.
    int Init(void* window) override;
    void RenderStart() override {}
    void RenderEnd() override;
    void Clear() override;
    int32_t GetWidth() const override { return backBuffer_.GetWidth(); }
    int32_t GetHeight() const override { return backBuffer_.GetHeight(); }
    ISurface* GetRenderTarget() override { return target_ ? target_ : &backBuffer_; }
    void SetRenderTarget(ISurface* surface) override { target_ = surface; }
    void Capture(ISurface& surface) override;

    ISurface& GetBackBuffer() { return backBuffer_; }

private:
    int32_t width_;
    int32_t height_;
    std::unique_ptr<IFramePresenter> presenter_;
    CSurface backBuffer_;
    ISurface* target_ = nullptr;
};

} // namespace vordane
