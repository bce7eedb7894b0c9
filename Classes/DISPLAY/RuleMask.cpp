/*
 * Builds the mask of a rule transition: RuleMaskTable evaluates RuleMaskValue once for each of the
 * 256 grey levels at one progress and vague, and ComputeRuleMask maps every rule pixel through
 * that table into the mask surface.
 */
#include "DISPLAY/RuleMask.h"

#include <cstddef>

namespace vordane {

std::array<uint8_t, 256> RuleMaskTable(int32_t progress, int32_t vague) {
    std::array<uint8_t, 256> table{};
    for (int32_t level = 0; level < 256; ++level) {
        table[static_cast<size_t>(level)] = RuleMaskValue(level, progress, vague);
    }
    return table;
}

bool ComputeRuleMask(const ISurface& rule, ISurface& mask, int32_t progress, int32_t vague) {
    const int32_t width = mask.GetWidth();
    const int32_t height = mask.GetHeight();
    if (rule.GetFormat() != kFormatGrey || mask.GetFormat() != kFormatGrey || rule.GetWidth() != width ||
        rule.GetHeight() != height || width <= 0 || height <= 0) {
        return false;
    }
    // Every check comes before the mask is locked or written, so each false return leaves the mask
    // as it was.
    if (rule.GetRow(0) == nullptr || static_cast<const ISurface&>(mask).GetRow(0) == nullptr) {
        return false;
    }
    // Building the table once costs 256 evaluations; after that each pixel is one lookup, about
    // two million of them on a 1920x1080 mask.
    const std::array<uint8_t, 256> table = RuleMaskTable(progress, vague);
    // Nothing in the loop returns early, so Unlock always follows Lock.
    mask.Lock();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = rule.GetRow(y);
        uint8_t* out = mask.GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            // A byte indexes the 256-entry table, so any rule value is in range.
            out[x] = table[in[x]];
        }
    }
    mask.Unlock();
    return true;
}

} // namespace vordane
