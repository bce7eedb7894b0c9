// The AVX2 blend loops: eight pixels per vector. The kernels are in BlendSimd.h. This file alone is built
// with -mavx2 (CMakeLists.txt); it shares no function with the rest of the program (everything but the
// entry point has internal linkage, and no library header is included), and BlendRow calls it only when
// the processor has AVX2.

#include "GRAPHICS/Software/BlendKernels.h"

#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "BlendAvx2.cpp must be built with -mavx2"
#endif

#include "GRAPHICS/Software/BlendSimd.h"

#include <immintrin.h>

namespace vordane {
namespace {

struct CAvx2 {
    using V = __m256i;
    static constexpr size_t kPixels = 8;
    static V Zero() { return _mm256_setzero_si256(); }
    static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V Set32(int v) { return _mm256_set1_epi32(v); }
    static V Set16(int16_t v) { return _mm256_set1_epi16(v); }
    static V Or(V x, V y) { return _mm256_or_si256(x, y); }
    static V And(V x, V y) { return _mm256_and_si256(x, y); }
    static V AndNot(V x, V y) { return _mm256_andnot_si256(x, y); } // ~x & y
    static V Lo(V v) { return _mm256_unpacklo_epi8(v, Zero()); }
    static V Hi(V v) { return _mm256_unpackhi_epi8(v, Zero()); }
    template <int N> static V Srl16(V v) { return _mm256_srli_epi16(v, N); }
    template <int N> static V Sll16(V v) { return _mm256_slli_epi16(v, N); }
    static V MulLo16(V x, V y) { return _mm256_mullo_epi16(x, y); }
    static V MulHi16(V x, V y) { return _mm256_mulhi_epi16(x, y); }
    static V Add16(V x, V y) { return _mm256_add_epi16(x, y); }
    static V Sub16(V x, V y) { return _mm256_sub_epi16(x, y); }
    static V PackUs16(V x, V y) { return _mm256_packus_epi16(x, y); }
    static V AddSat8(V x, V y) { return _mm256_adds_epu8(x, y); }
    static V CmpEq32(V x, V y) { return _mm256_cmpeq_epi32(x, y); }
    static bool AllSet(V mask) { return _mm256_movemask_epi8(mask) == -1; }
    // Each pixel's alpha byte in its B, G and R bytes, 0 in its fourth byte (index -1 gives 0).
    static V SpreadAlpha(V s) {
        const V spread = _mm256_setr_epi8(3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1, //
                                          3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1);
        return _mm256_shuffle_epi8(s, spread);
    }
};

} // namespace

void BlendRowAvx2(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                  uint8_t* destination, size_t count) {
    // A 32-byte store that straddles two cache lines costs about two, so the first pixels, up to the
    // destination's next 32-byte boundary, go to the SSE2 loop. (Grey sources are all left to it.)
    if (mode == kLayerNormal && sourceFormat == 1 && a == 255) {
        // The opaque copy only moves memory; 16-byte stores measured faster here than 32-byte ones.
        BlendRowSse2(mode, sourceFormat, a, colourKey, source, destination, count);
        return;
    }
    const size_t step = sourceFormat == 0 ? 1 : 4;
    const size_t misalignment = reinterpret_cast<uintptr_t>(destination) % 32;
    size_t head = misalignment % 4 == 0 ? (32 - misalignment) % 32 / 4 : 0;
    head = head < count ? head : count;
    if (head > 0) {
        BlendRowSse2(mode, sourceFormat, a, colourKey, source, destination, head);
    }
    source += head * step;
    destination += head * 4;
    count -= head;
    const size_t done =
        simd::BlendRowVector<CAvx2>(mode, sourceFormat, a, colourKey, source, destination, count);
    if (done < count) {
        BlendRowSse2(mode, sourceFormat, a, colourKey, source + done * step, destination + done * 4,
                     count - done);
    }
}

} // namespace vordane

#endif
