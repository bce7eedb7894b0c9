#pragma once

#include "GRAPHICS/Surface.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace vordane {

// The mask value of a rule transition for one rule pixel of grey level `level` (0-255): 255 where the
// new page shows fully (level <= progress - vague), 0 where the old page still shows (level >=
// progress + vague), and between them floor((hi - level) * k) with hi = progress + vague and the float
// k = 256 / (2 * vague). Dark rule pixels change first. The edge positions are 64-bit (255 + vague does
// not overflow); k exists only for vague > 0, so vague 0 (and a negative vague, whose edge then lies at
// progress + |vague|) gives a hard edge; float rounding of a huge vague may reach 256, which is held at
// 255 instead of wrapping to 0 in a byte.
inline uint8_t RuleMaskValue(int32_t level, int32_t progress, int32_t vague) {
    const int64_t lo = static_cast<int64_t>(progress) - vague;
    const int64_t hi = static_cast<int64_t>(progress) + vague;
    if (level <= lo) {
        return 255;
    }
    if (level >= hi) {
        return 0;
    }
    // Reached only with vague > 0, where lo < level < hi.
    const float k = 256.0f / static_cast<float>(2 * static_cast<int64_t>(vague));
    const float value = std::floor(static_cast<float>(hi - level) * k);
    return value >= 255.0f ? 255 : value <= 0.0f ? 0 : static_cast<uint8_t>(value);
}

// The 256 mask values of one progress and vague, one per rule level: the same bytes as RuleMaskValue.
std::array<uint8_t, 256> RuleMaskTable(int32_t progress, int32_t vague);

// Writes the mask of a rule transition for the current progress: each mask pixel gets the value of the
// rule pixel at the same place, through the table above (one lookup per pixel). Both surfaces must be
// format 0 (8-bit grey) with pixel rows and the same width and height; the loop covers the mask's own
// size. Returns true when the mask was written; false, with the mask untouched, when a surface does not
// fit those conditions.
bool ComputeRuleMask(const ISurface& rule, ISurface& mask, int32_t progress, int32_t vague);

} // namespace vordane
