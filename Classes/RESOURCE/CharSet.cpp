#include "RESOURCE/CharSet.h"

#include <bit>

namespace vordane {

bool IsLeadByte(uint8_t b, int kind) {
    switch (kind) {
    case kCharsetShiftJis:
        // 0x81-0x9F and 0xE0-0xFC in one unsigned comparison.
        return static_cast<uint8_t>((b ^ 0x20) - 0xA1) <= 59;
    case kCharsetEucJp:
        return (b >= 0xA1 && b <= 0xF4) || b == 0x8E;
    case kCharsetUtf8:
        return (b & 0x80) != 0;
    default:
        return false;
    }
}

int CharTrail(uint8_t b, int kind) {
    if (!IsLeadByte(b, kind)) {
        return 0;
    }
    if (kind == kCharsetUtf8) {
        // Leading one bits minus one: a continuation byte reports 0, 0xFF reports 7.
        return std::countl_one(b) - 1;
    }
    return 1;
}

size_t CharLen(const char* p, const char* end, int kind) {
    if (p >= end) {
        return 0;
    }
    size_t len = 1 + static_cast<size_t>(CharTrail(static_cast<uint8_t>(*p), kind));
    size_t left = static_cast<size_t>(end - p);
    return len < left ? len : left;
}

} // namespace vordane
