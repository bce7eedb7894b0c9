#pragma once

// The row loops behind BlendRow, one per instruction set. BlendRow picks one; the tests run each of them
// against the scalar transcription. Arguments as BlendRow's, except that `a` must already be 0..255.

#include <cstddef>
#include <cstdint>

namespace vordane {

// Plain C++, one pixel at a time; every machine runs it, and the vector loops use it for their tails.
void BlendRowScalar(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                    uint8_t* destination, size_t count);

#if defined(__x86_64__)
// SSE2 (part of every x86-64 processor), four pixels at a time.
void BlendRowSse2(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                  uint8_t* destination, size_t count);

// AVX2, eight pixels at a time; only for processors where HasAvx2() is true.
void BlendRowAvx2(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                  uint8_t* destination, size_t count);
bool HasAvx2();
#endif

} // namespace vordane
