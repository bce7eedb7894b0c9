/*
 * Chooses among graphics back ends and forwards the renderer interface to the chosen one.
 * AddBackEnd fills three parallel vectors, so each index names one renderer together with its
 * layer and surface factories. Init must come after the back ends are added: it picks the first
 * renderer whose own Init succeeds and stores that index in active_. Every forwarding call and
 * factory getter goes through active_, and while it is -1 they do nothing or return 0 or null.
 */
#include "GRAPHICS/GraphicRenderer.h"

#include <algorithm>

namespace vordane {

CGraphicRenderer::~CGraphicRenderer() = default;

bool CGraphicRenderer::AddBackEnd(std::shared_ptr<IGraphicRenderer> renderer,
                                  std::unique_ptr<ILayerFactory> layerFactory,
                                  std::unique_ptr<ISurfaceFactory> surfaceFactory) {
    if (!renderer || !layerFactory || !surfaceFactory) {
        return true;
    }
    // A renderer that is already listed is not added again. Its two new factories are dropped when
    // the call returns.
    if (std::find(renderers_.begin(), renderers_.end(), renderer) != renderers_.end()) {
        return false;
    }
    // All three vectors grow together, so the index in active_ is valid for each of them.
    renderers_.push_back(std::move(renderer));
    layerFactories_.push_back(std::move(layerFactory));
    surfaceFactories_.push_back(std::move(surfaceFactory));
    return false;
}

int CGraphicRenderer::Init(void* window) {
    // Candidates are tried in order; one that fails (no GL context, say) is skipped, and the software back
    // end, added last, is the last resort.
    active_ = -1;
    for (size_t i = 0; i < renderers_.size(); ++i) {
        // The first success wins, and later candidates are never initialised.
        if (renderers_[i]->Init(window) == 0) {
            active_ = static_cast<int>(i);
            return 0;
        }
    }
    // No candidate started, or none was added; active_ stays -1 and every call becomes a no-op.
    return 1;
}

IGraphicRenderer* CGraphicRenderer::Active() const {
    // Returns a raw pointer for internal forwarding; GetActiveRenderer hands out shared ownership
    // of the same object.
    return active_ < 0 ? nullptr : renderers_[static_cast<size_t>(active_)].get();
}

void CGraphicRenderer::RenderStart() {
    if (auto* r = Active()) {
        r->RenderStart();
    }
}

void CGraphicRenderer::RenderEnd() {
    if (auto* r = Active()) {
        r->RenderEnd();
    }
}

void CGraphicRenderer::Clear() {
    if (auto* r = Active()) {
        r->Clear();
    }
}

int32_t CGraphicRenderer::GetWidth() const {
    auto* r = Active();
    return r ? r->GetWidth() : 0;
}

int32_t CGraphicRenderer::GetHeight() const {
    auto* r = Active();
    return r ? r->GetHeight() : 0;
}

ISurface* CGraphicRenderer::GetRenderTarget() {
    auto* r = Active();
    return r ? r->GetRenderTarget() : nullptr;
}

void CGraphicRenderer::SetRenderTarget(ISurface* surface) {
    if (auto* r = Active()) {
        r->SetRenderTarget(surface);
    }
}

void CGraphicRenderer::Capture(ISurface& surface) {
    if (auto* r = Active()) {
        r->Capture(surface);
    }
}

std::shared_ptr<IGraphicRenderer> CGraphicRenderer::GetActiveRenderer() const {
    return active_ < 0 ? nullptr : renderers_[static_cast<size_t>(active_)];
}

ILayerFactory* CGraphicRenderer::GetLayerFactory() const {
    return active_ < 0 ? nullptr : layerFactories_[static_cast<size_t>(active_)].get();
}

ISurfaceFactory* CGraphicRenderer::GetSurfaceFactory() const {
    return active_ < 0 ? nullptr : surfaceFactories_[static_cast<size_t>(active_)].get();
}

} // namespace vordane
