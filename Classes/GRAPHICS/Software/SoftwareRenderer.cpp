#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <cstring>

namespace vordane {

CSoftwareRenderer::CSoftwareRenderer(int32_t width, int32_t height,
                                     std::unique_ptr<IFramePresenter> presenter)
    : width_(width), height_(height), presenter_(std::move(presenter)) {}

CSoftwareRenderer::~CSoftwareRenderer() = default;

int CSoftwareRenderer::Init(void*) {
    target_ = nullptr;
    damageAll_ = true;
    previous_.clear();
    damage_.SetScreen(width_, height_);
    return backBuffer_.Init(width_, height_, kFormatRgba, 0) ? 1 : 0;
}

void CSoftwareRenderer::RenderStart() {
    blits_.clear();
    BeginBlitRecord(backBuffer_, blits_);
    recording_ = true;
}

void CSoftwareRenderer::RenderEnd() {
    if (!recording_) {
        return;
    }
    EndBlitRecord();
    recording_ = false;
    damage_.Clear();
    // Outside the damage the frame's blits are those of the frame on screen, which they gave; drawn again
    // they give it once more unless they read the picture under them without covering it first.
    const bool unrecorded = TakeUnrecordedBlit(backBuffer_);
    if (!damageLimited_ || damageAll_ || unrecorded ||
        !BlitsRepeatable(blits_, backBuffer_.GetWidth(), backBuffer_.GetHeight())) {
        damage_.AddAll();
    } else {
        AddChangedBlits(previous_, blits_, damage_);
    }
    damageAll_ = false;
    for (const CBlit& blit : blits_) {
        for (const CPixelRect& rect : damage_.Rects()) {
            blit.Run(backBuffer_, rect);
        }
    }
    previous_.swap(blits_);
    blits_.clear();
    if (presenter_) {
        presenter_->Present(backBuffer_, damage_.Rects());
    }
}

void CSoftwareRenderer::Clear() {
    target_ = nullptr;
    backBuffer_.Clear();
    // Blits recorded before the clear are gone; the whole screen changed.
    blits_.clear();
    damageAll_ = true;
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
