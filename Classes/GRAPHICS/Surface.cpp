/*
 * Implements the memory surface: pixels live in one calloc'd block freed with std::free, and every
 * change goes through Bump, which raises the generation, marks the screen changed and records the
 * changed rectangle. Write locks nest; the outermost Unlock reports either the whole surface or
 * the box of the MarkDirty calls made inside the lock.
 */
#include "GRAPHICS/Surface.h"

#include "GRAPHICS/ScreenRevision.h"
#include "GRAPHICS/SurfaceLimits.h"

#include <cstdlib>
#include <cstring>

namespace vordane {

void CSurface::FreeDeleter::operator()(uint8_t* p) const {
    std::free(p);
}

bool CSurface::Init(int32_t width, int32_t height, int32_t format, int32_t usage) {
    // Clearing the size and lock state first means each failure path below leaves a surface with
    // no pixels and zero size.
    pixels_.reset();
    width_ = 0;
    height_ = 0;
    usage_ = usage;
    lockDepth_ = 0;
    narrowed_ = false;
    if (format != kFormatGrey && format != kFormatRgb && format != kFormatRgba) {
        // A failed Init returns true but still bumps the generation, so caches of the old pixels
        // see the change; format_ keeps its previous value here.
        Bump({});
        return true;
    }
    format_ = format;
    // RGB takes 4 bytes per pixel like RGBA; for example, a 100x50 RGB surface needs 20000 bytes.
    auto bytes = CheckedImageBytes(width, height, format == kFormatGrey ? 1 : 4);
    if (!bytes) {
        Bump({});
        return true;
    }
    // A zero-sized surface allocates nothing yet succeeds, and GetRow returns null for it.
    if (*bytes > 0) {
        // Fresh pixels are zero: a surface that is never filled shows black (and goldens stay stable).
        pixels_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(*bytes), 1)));
        if (!pixels_) {
            Bump({});
            return true;
        }
    }
    width_ = width;
    height_ = height;
    Bump({0, 0, width_, height_});
    return false;
}

uint64_t CSurface::GetByteSize() const {
    return static_cast<uint64_t>(GetBytesPerPixel()) * static_cast<uint64_t>(width_) *
           static_cast<uint64_t>(height_);
}

void CSurface::Lock() {
    // Only the outermost Lock starts a fresh dirty region; nested locks add to the same one.
    if (lockDepth_++ == 0) {
        narrowed_ = false;
        pendingDirty_ = {};
    }
}

void CSurface::Unlock() {
    // An Unlock with no lock held does nothing and bumps nothing.
    if (lockDepth_ == 0) {
        return;
    }
    if (--lockDepth_ == 0) {
        Bump(narrowed_ ? pendingDirty_ : CPixelRect{0, 0, width_, height_});
    }
}

void CSurface::MarkDirty(const CPixelRect& rect) {
    CPixelRect r = CPixelRect::Intersect(rect, {0, 0, width_, height_});
    // The first MarkDirty since Lock replaces the default whole-surface region; later ones grow a
    // bounding box, so 0,0 size 10x10 followed by 20,5 size 5x5 gives 0,0 size 25x10.
    if (!narrowed_ || pendingDirty_.Empty()) {
        pendingDirty_ = r;
    } else if (!r.Empty()) {
        // Union of the two as a bounding box.
        int64_t l = std::min(pendingDirty_.left, r.left);
        int64_t t = std::min(pendingDirty_.top, r.top);
        int64_t right = std::max(pendingDirty_.Right(), r.Right());
        int64_t bottom = std::max(pendingDirty_.Bottom(), r.Bottom());
        pendingDirty_ = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(right - l),
                         static_cast<int32_t>(bottom - t)};
    }
    narrowed_ = true;
}

void CSurface::Bump(const CPixelRect& rect) {
    ++generation_;
    MarkScreenChanged();
    lastChange_ = rect;
}

uint8_t* CSurface::GetRow(int32_t y) {
    if (!pixels_ || y < 0 || y >= height_) {
        return nullptr;
    }
    return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(GetPitch());
}

const uint8_t* CSurface::GetRow(int32_t y) const {
    if (!pixels_ || y < 0 || y >= height_) {
        return nullptr;
    }
    return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(GetPitch());
}

bool CSurface::TryGetPixel(int32_t x, int32_t y, uint32_t& value) const {
    const uint8_t* row = GetRow(y);
    if (!row || x < 0 || x >= width_) {
        return false;
    }
    if (format_ == kFormatGrey) {
        value = row[x];
    } else {
        const uint8_t* p = row + static_cast<size_t>(x) * 4;
        // The four stored bytes B, G, R, A are read low byte first, which gives 0xAARRGGBB.
        value = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    return true;
}

uint32_t CSurface::GetPixel(int32_t x, int32_t y) const {
    uint32_t value = 0;
    return TryGetPixel(x, y, value) ? value : 0xFFFFFFFFu;
}

void CSurface::Fill(uint32_t value) {
    if (!pixels_) {
        // Without pixels, Fill still bumps the generation, with an empty rectangle.
        Bump({});
        return;
    }
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (format_ == kFormatGrey) {
        std::memset(pixels_.get(), static_cast<int>(value & 0xFF), count);
    } else {
        // Splitting the value low byte first stores 0xAARRGGBB as B, G, R, A, the layout
        // TryGetPixel reads back.
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        uint8_t* p = pixels_.get();
        for (size_t i = 0; i < count; ++i, p += 4) {
            std::memcpy(p, bytes, 4);
        }
    }
    Bump({0, 0, width_, height_});
}

void CSurface::Clear() {
    if (pixels_) {
        std::memset(pixels_.get(), 0, GetByteSize());
    }
    Bump({0, 0, width_, height_});
}

} // namespace vordane
