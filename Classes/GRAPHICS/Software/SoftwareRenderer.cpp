#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <cstring>

namespace vordane {

CSoftwareRenderer::CSoftwareRenderer(int32_t width, int32_t height,
                                     std::unique_ptr<IFramePresenter> presenter)
    : width_(width), height_(height), presenter_(std::move(presenter)) {}

CSoftwareRenderer::~CSoftwareRenderer() = default;

int CSoftwareRenderer::Init(void*) {
    target_ = nullptr;
    return backBuffer_.Init(width_, height_, kFormatRgba, 0) ? 1 : 0;
}

void CSoftwareRenderer::RenderEnd() {
    if (presenter_) {
        presenter_->Present(backBuffer_);
    }
}

void CSoftwareRenderer::Clear() {
    target_ = nullptr;
    backBuffer_.Clear();
}

void CSoftwareRenderer::Capture(ISurface& surface) {
    if (surface.Init(backBuffer_.GetWidth(), backBuffer_.GetHeight(), kFormatRgb, 0)) {
        return;
    }
    surface.Lock();
    for (int32_t y = 0; y < backBuffer_.GetHeight(); ++y) {
        const uint8_t* from = static_cast<const CSurface&>(backBuffer_).GetRow(y);
        uint8_t* to = surface.GetRow(y);
        if (!from || !to) {
            break;
        }
        // The fourth byte is unused in format 1; 0xFF makes captures of every back end comparable.
        for (int32_t x = 0; x < backBuffer_.GetWidth(); ++x) {
            std::memcpy(to + x * 4, from + x * 4, 3);
            to[x * 4 + 3] = 0xFF;
        }
    }
    surface.Unlock();
}

} // namespace vordane
