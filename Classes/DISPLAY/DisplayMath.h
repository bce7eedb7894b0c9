#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vordane {

// Clamps a 64-bit intermediate (sums of positions and sizes, percent products) into int32.
constexpr int32_t SaturateInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// The one float-to-int conversion of the display code: truncates toward zero, saturates values outside
// int32 and turns NaN into the caller's fallback, so no conversion is ever undefined.
inline int32_t TruncateToInt32(double value, int32_t nanFallback) {
    if (std::isnan(value)) {
        return nanFallback;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

} // namespace vordane
