#pragma once

#include "GRAPHICS/PixelRect.h"

#include <cstdint>
#include <memory>

namespace vordane {

// Pixel formats of a surface.
constexpr int32_t kFormatGrey = 0; // one byte per pixel
constexpr int32_t kFormatRgb = 1;  // B, G, R, unused
constexpr int32_t kFormatRgba = 2; // B, G, R, A

// Usage flag bit 0: the surface is a render target (meaningful only to back ends that distinguish it).
constexpr int32_t kUsageRenderTarget = 1;

// A rectangle of pixels in one of the three formats. Every change (Init, Fill, Clear, a write lock) bumps
// a 64-bit generation, so caches of derived data (GPU textures, transformed images) can tell when to
// rebuild. Const access is a read-only view and bumps nothing.
class ISurface {
public:
    virtual ~ISurface() = default;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // (Re)allocates zeroed pixels. Returns true on failure (unknown format, a size out of limits, or a
    // back-end failure); the surface then has no pixels.
    virtual bool Init(int32_t width, int32_t height, int32_t format, int32_t usage) = 0;
    virtual int32_t GetFormat() const = 0;
    virtual int32_t GetUsage() const = 0;
    virtual int32_t GetBytesPerPixel() const = 0;
    virtual int32_t GetPitch() const = 0;
    // Bytes per pixel x width x height: what the image cache counts.
    virtual uint64_t GetByteSize() const = 0;
    // Write access to the rows; the matching Unlock bumps the generation.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The first byte of row y; null without pixels or outside rows 0..height-1.
    virtual uint8_t* GetRow(int32_t y) = 0;
    virtual const uint8_t* GetRow(int32_t y) const = 0;
    // The pixel at (x, y) as 0xAARRGGBB (format 0: the grey byte); 0xFFFFFFFF (-1) when unavailable.
    virtual uint32_t GetPixel(int32_t x, int32_t y) const = 0;
    // The same with "unavailable" told apart from an opaque white pixel: false outside the image.
    virtual bool TryGetPixel(int32_t x, int32_t y, uint32_t& value) const = 0;
    // Stores the value into every pixel (the low byte for format 0).
    virtual void Fill(uint32_t value) = 0;
    // Sets every byte to 0.
    virtual void Clear() = 0;

    // Narrows the region the current write lock changed (the whole surface by default).
    virtual void MarkDirty(const CPixelRect& rect) = 0;
    virtual uint64_t GetGeneration() const = 0;
    // The region changed by the latest generation step.
    virtual CPixelRect GetLastChange() const = 0;
};

// The memory surface: rows top to bottom without padding, pitch = width x bytes per pixel.
class CSurface : public ISurface {
public:
    CSurface() = default;
    ~CSurface() override = default;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    bool Init(int32_t width, int32_t height, int32_t format, int32_t usage) override;
    int32_t GetFormat() const override { return format_; }
    int32_t GetUsage() const override { return usage_; }
    int32_t GetBytesPerPixel() const override { return format_ == kFormatGrey ? 1 : 4; }
    int32_t GetPitch() const override { return width_ * GetBytesPerPixel(); }
    uint64_t GetByteSize() const override;
    void Lock() override;
    void Unlock() override;
    uint8_t* GetRow(int32_t y) override;
    const uint8_t* GetRow(int32_t y) const override;
    uint32_t GetPixel(int32_t x, int32_t y) const override;
    bool TryGetPixel(int32_t x, int32_t y, uint32_t& value) const override;
    void Fill(uint32_t value) override;
    void Clear() override;
    void MarkDirty(const CPixelRect& rect) override;
    uint64_t GetGeneration() const override { return generation_; }
    CPixelRect GetLastChange() const override { return lastChange_; }

private:
    void Bump(const CPixelRect& rect);

    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeDeleter> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t format_ = kFormatRgba;
    int32_t usage_ = 0;
    uint64_t generation_ = 0;
    CPixelRect lastChange_;
    int lockDepth_ = 0;
    bool narrowed_ = false;
    CPixelRect pendingDirty_;
};

} // namespace vordane
