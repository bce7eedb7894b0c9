#pragma once

#include <cstddef>
#include <cstdint>

namespace vordane {

class ISurface;

// Layer modes.
constexpr int kLayerNormal = 0;
constexpr int kLayerAdd = 1;
constexpr int kLayerMultiply = 2;
constexpr int kLayerColourKey = 3;
constexpr int kLayerScreen = 4;

// The layer opacity a blend uses: floor(opacity + 0.5), clamped to 0..255 so that overshooting tweens
// (300) draw like 255 instead of wrapping bytes. NaN counts as 0.
int BlendOpacity(double opacity);

// Blends n source pixels into n destination pixels (4 bytes each, B, G, R, X) with the integer rules of
// the software back end. `sourceFormat` 1 or 2 means 4 source bytes per pixel, 0 one grey byte (drawn only
// in colour-key mode). Only B, G and R of the destination change, except the opaque copy (normal mode,
// format 1, a = 255), which copies all four bytes. `opacity` must be 0..255 (see BlendOpacity); modes
// other than 0..4 draw nothing.
void BlendRow(int mode, int sourceFormat, int opacity, uint32_t colourKey, const uint8_t* source,
              uint8_t* destination, size_t count);

// Blends the width x height area of `source` whose top-left is (sx, sy) into `target` at (dx, dy), clipped
// to both surfaces (parts outside either are skipped). The target must have 4 bytes per pixel; it is
// locked once for the whole blit.
void BlendSurface(ISurface& target, int32_t dx, int32_t dy, const ISurface& source, int32_t sx, int32_t sy,
                  int32_t width, int32_t height, int mode, int opacity, uint32_t colourKey);

} // namespace vordane
