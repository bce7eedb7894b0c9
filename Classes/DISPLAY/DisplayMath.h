#pragma once

#include "DISPLAY/FloatToInt.h"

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

} // namespace vordane
