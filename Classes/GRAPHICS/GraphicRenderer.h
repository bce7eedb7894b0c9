#pragma once

#include "GRAPHICS/SurfaceFactory.h"

#include <memory>
#include <vector>

namespace vordane {

// A back end's device: presents frames in the window, knows the output size and can redirect drawing
// into a render-target surface. The window handle is the back end's own (an SDL window, or null when
// headless).
class IGraphicRenderer {
public:
    virtual ~IGraphicRenderer() = default;
    // Creates the device for the window; 0 on success, non-zero on failure.
    virtual int Init(void* window) = 0;
    virtual void RenderStart() = 0;
    virtual void RenderEnd() = 0;
    // Returns drawing to the back buffer and fills it with black.
    virtual void Clear() = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual ISurface* GetRenderTarget() = 0;
    // Redirects drawing into `surface`; null returns to the back buffer.
    virtual void SetRenderTarget(ISurface* surface) = 0;
    // Copies the current output into `surface` (Init to the output size, format 1, usage 0).
    virtual void Capture(ISurface& surface) = 0;
};

// The back-end chooser: candidates in order of preference, the first whose Init succeeds is active, and
// every operation forwards to it (doing nothing, returning 0 or null, while none is active).
class CGraphicRenderer : public IGraphicRenderer {
public:
    CGraphicRenderer() = default;
    ~CGraphicRenderer() override;

    int Init(void* window) override;
    void RenderStart() override;
    void RenderEnd() override;
    void Clear() override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    ISurface* GetRenderTarget() override;
    void SetRenderTarget(ISurface* surface) override;
    void Capture(ISurface& surface) override;

    // Appends a candidate. Returns true when the renderer or a factory is missing; returns false without
    // adding when the renderer is already listed.
    bool AddBackEnd(std::shared_ptr<IGraphicRenderer> renderer, std::unique_ptr<ILayerFactory> layerFactory,
                    std::unique_ptr<ISurfaceFactory> surfaceFactory);
    int GetActiveIndex() const { return active_; }
    std::shared_ptr<IGraphicRenderer> GetActiveRenderer() const;
    ILayerFactory* GetLayerFactory() const;
    ISurfaceFactory* GetSurfaceFactory() const;

private:
    IGraphicRenderer* Active() const;

    std::vector<std::shared_ptr<IGraphicRenderer>> renderers_;
    std::vector<std::unique_ptr<ILayerFactory>> layerFactories_;
    std::vector<std::unique_ptr<ISurfaceFactory>> surfaceFactories_;
    int active_ = -1;
};

} // namespace vordane
