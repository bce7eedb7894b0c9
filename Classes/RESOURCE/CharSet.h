#pragma once

#include <cstddef>
#include <cstdint>

namespace vordane {

// Character-set kinds of engine text. Engine text is bytes in one of these sets.
enum : int {
    kCharsetShiftJis = 0,
    kCharsetEucJp = 1,
    kCharsetUtf8 = 2,
};

// The one lead-byte test: whether `b` starts a multi-byte character in `kind`.
bool IsLeadByte(uint8_t b, int kind);

// Trail bytes that follow `b` when it is a lead byte in `kind`; 0 for a single byte.
int CharTrail(uint8_t b, int kind);

// Length of the character at `p`: the lead byte and its trail bytes, clamped to `end`, so a scanner
// can never step past its text. Returns 0 only when `p >= end`.
size_t CharLen(const char* p, const char* end, int kind);

} // namespace vordane
