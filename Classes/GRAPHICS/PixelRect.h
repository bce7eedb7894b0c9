#pragma once

#include <algorithm>
#include <cstdint>

namespace vordane {

// A rectangle of pixels given by its corner and size (the size may be 0: empty). Used for dirty regions,
// clip rectangles and blit areas inside the graphics code; arithmetic is done in 64 bits so that
// hostile sizes cannot wrap.
struct CPixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    int64_t Right() const { return int64_t{left} + width; } // exclusive
    int64_t Bottom() const { return int64_t{top} + height; }

    // The common part of two rectangles; empty (all zero) when they do not overlap.
    static CPixelRect Intersect(const CPixelRect& a, const CPixelRect& b) {
        if (a.Empty() || b.Empty()) {
            return {};
        }
        int64_t l = std::max<int64_t>(a.left, b.left);
        int64_t t = std::max<int64_t>(a.top, b.top);
        int64_t r = std::min(a.Right(), b.Right());
        int64_t btm = std::min(a.Bottom(), b.Bottom());
        if (r <= l || btm <= t) {
            return {};
        }
        return {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
                static_cast<int32_t>(btm - t)};
    }
    // True when `inner` lies wholly inside this rectangle (an empty one always does).
    bool Contains(const CPixelRect& inner) const {
        return inner.Empty() || (inner.left >= left && inner.top >= top && inner.Right() <= Right() &&
                                 inner.Bottom() <= Bottom());
    }
    bool operator==(const CPixelRect&) const = default;
};

} // namespace vordane
