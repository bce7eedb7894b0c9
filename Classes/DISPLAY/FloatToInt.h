#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vordane {

// Converts a double to an integer type by truncation toward zero, as a C cast does, but saturating at
// the type's limits instead of being undefined out of range; NaN gives `nanValue`. Every double the
// display code turns into an integer (tween values, scaled positions) goes through here.
template <class Int> Int SaturatingTruncate(double value, Int nanValue = Int{}) {
    static_assert(std::is_integral_v<Int>);
    if (std::isnan(value)) {
        return nanValue;
    }
    // Both limits are exact in double: the maximum plus one and the minimum are powers of two (or 0).
    constexpr double kUpper = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    constexpr double kLower = static_cast<double>(std::numeric_limits<Int>::min());
    if (value >= kUpper) {
        return std::numeric_limits<Int>::max();
    }
    if (value <= kLower - 1.0) {
        return std::numeric_limits<Int>::min();
    }
    return static_cast<Int>(value);
}

inline int32_t TruncateToInt32(double value, int32_t nanValue = 0) {
    return SaturatingTruncate<int32_t>(value, nanValue);
}

} // namespace vordane
