#pragma once

#include <cstdint>
#include <optional>

namespace vordane {

// The one set of size limits for pixel memory: surfaces, decoders, glyphs and GPU textures all check
// against these before allocating. 16384 is also the texture size limit of the GL back end.
constexpr int32_t kMaxSurfaceSide = 16384;
constexpr uint64_t kMaxSurfaceBytes = 512ull * 1024 * 1024;

// Bytes of a width x height image with `bytesPerPixel`, or nothing when a side is negative or above
// kMaxSurfaceSide, or the total is above kMaxSurfaceBytes. Computed in 64 bits, so it cannot wrap.
inline std::optional<uint64_t> CheckedImageBytes(int64_t width, int64_t height, int64_t bytesPerPixel) {
    if (width < 0 || height < 0 || bytesPerPixel <= 0 || width > kMaxSurfaceSide ||
        height > kMaxSurfaceSide) {
        return std::nullopt;
    }
    uint64_t bytes =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(bytesPerPixel);
    if (bytes > kMaxSurfaceBytes) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vordane
