/*
 * Parses numbers with ASCII-only rules, independent of locale. ScanNumber handles white space,
 * sign, prefix and digits, recording a magnitude capped just above a limit. Saturate clamps that
 * to int32 for the atoi and strtol forms, while the strtoul form negates modulo 2^32.
 */
#include "RESOURCE/Numbers.h"

#include <limits>

namespace vordane {
namespace {

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A letter at or beyond the base gives -1, e.g. 'a' in base 10.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'z') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
        v = c - 'A' + 10;
    }
    return v >= 0 && v < base ? v : -1;
}

struct Scan {
    bool negative = false;
    bool overflow = false; // magnitude above `limit`
    uint64_t magnitude = 0;
    size_t end = 0;        // bytes consumed; 0 when no digit was read
};

// The common part of the C conversions: white space, sign, optional 0x for base 16, digits.
// Accumulation stops growing at `limit + 1` so it can never wrap.
Scan ScanNumber(std::string_view t, int base, uint64_t limit) {
    Scan s;
    size_t i = 0;
    while (i < t.size() && IsAsciiSpace(t[i])) {
        ++i;
    }
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        s.negative = t[i] == '-';
        ++i;
    }
    // "0x" is skipped only before a hex digit, so "0xg" reads as 0 with 1 byte consumed.
    if (base == 16 && i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') &&
        i + 2 < t.size() && DigitValue(t[i + 2], 16) >= 0) {
        i += 2;
    }
    size_t digitsStart = i;
    while (i < t.size()) {
        int d = DigitValue(t[i], base);
        if (d < 0) {
            break;
        }
        if (!s.overflow) {
            s.magnitude = s.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            // After the flag is set, accumulation stops; magnitude is at most 2^32 before each
            // step, so times 16 plus 15 still fits in 64 bits.
            if (s.magnitude > limit) {
                s.overflow = true;
            }
        }
        ++i;
    }
    // E.g. "  -" reads no digit: consumed is 0, the sign is dropped and the value is 0.
    s.end = i > digitsStart ? i : 0;
    if (s.end == 0) {
        s.negative = false;
        s.magnitude = 0;
    }
    return s;
}

int32_t Saturate(const Scan& s) {
    constexpr uint64_t kMaxPositive = std::numeric_limits<int32_t>::max();
    if (s.negative) {
        // "-2147483648" has magnitude 2^31 and converts exactly; "-2147483649" saturates to
        // INT32_MIN.
        if (s.overflow || s.magnitude > kMaxPositive + 1) {
            return std::numeric_limits<int32_t>::min();
        }
        return static_cast<int32_t>(-static_cast<int64_t>(s.magnitude));
    }
    if (s.overflow || s.magnitude > kMaxPositive) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(s.magnitude);
}

} // namespace

int32_t AtoiWin32(std::string_view text) {
    // A limit of 2^32 lies beyond both int32 bounds, so Saturate sees every out-of-range value.
    return Saturate(ScanNumber(text, 10, uint64_t{1} << 32));
}

int32_t StrtolWin32(std::string_view text, int base, size_t* consumed) {
    Scan s = ScanNumber(text, base, uint64_t{1} << 32);
    if (consumed) {
        *consumed = s.end;
    }
    return Saturate(s);
}

uint32_t StrtoulWin32(std::string_view text, int base, size_t* consumed) {
    // Any magnitude above 0xFFFFFFFF is flagged, a negative one included: "-4294967296" gives
    // 0xFFFFFFFF.
    Scan s = ScanNumber(text, base, std::numeric_limits<uint32_t>::max());
    if (consumed) {
        *consumed = s.end;
    }
    if (s.overflow) {
        return std::numeric_limits<uint32_t>::max();
    }
    uint32_t v = static_cast<uint32_t>(s.magnitude);
    // E.g. "-1" gives 0xFFFFFFFF and "-4294967295" gives 1.
    return s.negative ? 0u - v : v;
}

} // namespace vordane
