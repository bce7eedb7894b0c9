#pragma once

#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vordane {

// A presenter that copies the rectangles it is given into a window-sized buffer, as the window surface's
// update does, and counts the bytes presented.
class CCopyingPresenter : public IFramePresenter {
public:
    CCopyingPresenter(int width, int height)
        : width_(width), window_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {}
    void Present(const ISurface& frame, const std::vector<CPixelRect>& changed) override {
        for (const CPixelRect& r : changed) {
            for (int y = r.top; y < r.top + r.height; ++y) {
                std::memcpy(&window_[(static_cast<size_t>(y) * width_ + r.left) * 4],
                            frame.GetRow(y) + r.left * 4, static_cast<size_t>(r.width) * 4);
            }
            bytes += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height) * 4;
        }
    }
    uint64_t bytes = 0;

private:
    size_t width_;
    std::vector<uint8_t> window_;
};

} // namespace vordane
