#pragma once

#include <algorithm>
#include <cstdint>

namespace vordane::glyph {

// The per-pixel rules of the glyph passes, on pixels of B, G, R, A bytes. Shadow and outline write colour
// already scaled by coverage; the glyph pass divides by the resulting alpha, so the finished image is
// straight alpha. Every result is held to 0..255 before it is stored, never wrapped.

// 0xRRGGBB as B, G, R.
struct CBgr {
    int v[3];
    explicit CBgr(uint32_t rgb)
        : v{static_cast<int>(rgb & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
            static_cast<int>(rgb >> 16 & 0xFF)} {}
};

inline uint8_t Saturate(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// A pixel of straight colour with alpha `a` (glyphs without shadow and outline, lines).
inline void Put(uint8_t* px, const CBgr& c, int a) {
    for (int i = 0; i < 3; ++i) {
        px[i] = Saturate(c.v[i]);
    }
    px[3] = Saturate(a);
}

// A pixel of colour scaled by coverage `a` (the shadow, and the outline without a shadow).
inline void PutScaled(uint8_t* px, const CBgr& c, int a) {
    for (int i = 0; i < 3; ++i) {
        px[i] = Saturate(c.v[i] * a >> 8);
    }
    px[3] = Saturate(a);
}

// The outline mask value `m` laid over the shadow with source-over.
inline void OutlineOver(uint8_t* px, const CBgr& c, int m) {
    for (int i = 0; i < 3; ++i) {
        px[i] = Saturate(c.v[i] * m / 256 + (px[i] * (255 - m) >> 8));
    }
    px[3] = Saturate(m + ((255 - m) * px[3] >> 8));
}

// The glyph of coverage `a` composited over shadow and outline: alpha' = a + (255 - a) x alpha / 256, and
// each channel is the blended colour divided by alpha' / 255 (as a double, truncated). A fully opaque
// result is the glyph colour; a fully transparent one keeps the colour below.
inline void GlyphOver(uint8_t* px, const CBgr& c, int a) {
    const int alpha = a + ((255 - a) * px[3] >> 8);
    if (alpha == 255) {
        for (int i = 0; i < 3; ++i) {
            px[i] = Saturate(c.v[i]);
        }
    } else if (alpha != 0) {
        for (int i = 0; i < 3; ++i) {
            const int blended = (c.v[i] * a >> 8) + (px[i] * (255 - a) >> 8);
            px[i] = Saturate(static_cast<int64_t>(blended / (alpha / 255.0)));
        }
    }
    px[3] = Saturate(alpha);
}

} // namespace vordane::glyph
