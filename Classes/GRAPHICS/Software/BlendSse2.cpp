// The SSE2 blend loops: four pixels per vector. The kernels are in BlendSimd.h.

#include "GRAPHICS/Software/BlendKernels.h"

#if defined(__x86_64__)

#include "GRAPHICS/Software/BlendSimd.h"
#include "GRAPHICS/Surface.h"

#include <emmintrin.h>

namespace vordane {
namespace {

// The instruction set that BlendSimd.h's loops are built over for 128-bit vectors: four 4-byte
// pixels per vector, each operation one SSE2 intrinsic.
struct CSse2 {
    using V = __m128i;
    static constexpr size_t kPixels = 4;
    static V Zero() { return _mm_setzero_si128(); }
    static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V Set32(int v) { return _mm_set1_epi32(v); }
    static V Set16(int16_t v) { return _mm_set1_epi16(v); }
    static V Or(V x, V y) { return _mm_or_si128(x, y); }
    static V And(V x, V y) { return _mm_and_si128(x, y); }
    static V AndNot(V x, V y) { return _mm_andnot_si128(x, y); } // ~x & y
    static V Lo(V v) { return _mm_unpacklo_epi8(v, Zero()); }
    static V Hi(V v) { return _mm_unpackhi_epi8(v, Zero()); }
    template <int N> static V Srl16(V v) { return _mm_srli_epi16(v, N); }
    template <int N> static V Sll16(V v) { return _mm_slli_epi16(v, N); }
    static V MulLo16(V x, V y) { return _mm_mullo_epi16(x, y); }
    static V MulHi16(V x, V y) { return _mm_mulhi_epi16(x, y); }
    static V Add16(V x, V y) { return _mm_add_epi16(x, y); }
    static V Sub16(V x, V y) { return _mm_sub_epi16(x, y); }
    static V PackUs16(V x, V y) { return _mm_packus_epi16(x, y); }
    static V AddSat8(V x, V y) { return _mm_adds_epu8(x, y); }
    static V CmpEq32(V x, V y) { return _mm_cmpeq_epi32(x, y); }
    // movemask gives one bit per byte, so 0xFFFF means all sixteen bytes of the mask are set, i.e.
    // all four pixels matched.
    static bool AllSet(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
    // Each pixel's alpha byte in its B, G and R bytes, 0 in its fourth byte.
    static V SpreadAlpha(V s) {
        // Shifting each 32-bit pixel right by 24 leaves its alpha alone in the low byte; the two
        // shifted copies put it in the next two bytes. So (10, 20, 30, 200) becomes (200, 200,
        // 200, 0).
        const V a = _mm_srli_epi32(s, 24);
        return _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_slli_epi32(a, 16));
    }
};

// Colour key with grey sources: sixteen grey bytes become four vectors of (g, g, g, g) pixels, and so do
// their key matches.
size_t ColourKey1(int a, uint32_t key, const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count) {
    using V = __m128i;
    const V keyVector = _mm_set1_epi8(static_cast<char>(key));
    // Opacity in the B, G and R bytes and 0 in the fourth, so Lerp keeps the destination's fourth
    // byte; a = 128 gives 0x00808080.
    const V colourOpacity = _mm_set1_epi32(a * 0x010101);
    const V fourth = simd::FourthBytes<CSse2>();
    size_t i = 0;
    // One 16-byte load holds sixteen grey pixels, which fill 64 destination bytes.
    for (; i + 16 <= count; i += 16) {
        const V g = CSse2::Load(src + i);
        const V keyed = key <= 255 ? _mm_cmpeq_epi8(g, keyVector) : CSse2::Zero();
        if (CSse2::AllSet(keyed)) {
            continue;
        }
        // Unpacking a vector with itself doubles each byte: g2[0] holds pixels 0..7 as byte pairs,
        // g2[1] pixels 8..15. The 16-bit unpack below doubles them again, into four (g, g, g, g)
        // pixels per vector.
        const V g2[2] = {_mm_unpacklo_epi8(g, g), _mm_unpackhi_epi8(g, g)};
        const V k2[2] = {_mm_unpacklo_epi8(keyed, keyed), _mm_unpackhi_epi8(keyed, keyed)};
        for (int half = 0; half < 2; ++half) {
            const V g4[2] = {_mm_unpacklo_epi16(g2[half], g2[half]), _mm_unpackhi_epi16(g2[half], g2[half])};
            const V k4[2] = {_mm_unpacklo_epi16(k2[half], k2[half]), _mm_unpackhi_epi16(k2[half], k2[half])};
            for (int quarter = 0; quarter < 2; ++quarter) {
                uint8_t* p = dst + (i + half * 8 + quarter * 4) * 4;
                const V d = CSse2::Load(p);
                const V r = a == 255 ? g4[quarter]
                                     : simd::PerHalf<CSse2>(g4[quarter], d, colourOpacity, simd::Lerp<CSse2>);
                // The fourth byte is always kept from d, as the scalar loop writes only three
                // channels.
                CSse2::Store(p, simd::Select<CSse2>(_mm_or_si128(k4[quarter], fourth), d, r));
            }
        }
    }
    return i;
}

// The opaque copy: whole pixels up to the destination's next 16-byte boundary, then 64 bytes per step with
// aligned stores. Returns how many pixels it did.
size_t Copy(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count) {
    const size_t misalignment = reinterpret_cast<uintptr_t>(dst) % 16;
    // If the destination is not a multiple of 4 bytes off a 16-byte boundary, no whole pixel
    // reaches one, so the whole row goes to the scalar copy. Example: 4 bytes off gives (16 - 4) %
    // 16 / 4 = 3 head pixels.
    size_t i = misalignment % 4 == 0 ? (16 - misalignment) % 16 / 4 : count;
    i = i < count ? i : count;
    if (i > 0) {
        // Normal mode, format 1 and opacity 255 pick OpaqueCopy, so the head copies all four bytes
        // too.
        BlendRowScalar(kLayerNormal, kFormatRgb, 255, 0, src, dst, i);
    }
    for (; i + 16 <= count; i += 16) {
        const __m128i v0 = CSse2::Load(src + i * 4), v1 = CSse2::Load(src + i * 4 + 16);
        const __m128i v2 = CSse2::Load(src + i * 4 + 32), v3 = CSse2::Load(src + i * 4 + 48);
        // The head makes dst + i * 4 16-byte aligned, which these stores require; the loads stay
        // unaligned.
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i * 4), v0);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16), v1);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 32), v2);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 48), v3);
    }
    return i;
}

} // namespace

void BlendRowSse2(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                  uint8_t* destination, size_t count) {
    size_t done = 0;
    size_t step = 4;
    if (mode == kLayerNormal && sourceFormat == kFormatRgb && a == 255) {
        done = Copy(source, destination, count);
    } else if (mode == kLayerColourKey && sourceFormat == kFormatGrey) {
        done = ColourKey1(a, colourKey, source, destination, count);
        // Grey sources advance one byte per pixel, so the tail's source offset below is done * 1.
        step = 1;
    } else {
        // For grey sources outside colour-key mode this returns 0, and the scalar tail then draws
        // nothing.
        done = simd::BlendRowVector<CSse2>(mode, sourceFormat, a, colourKey, source, destination, count);
    }
    // The pixels left over after the last whole vector go one at a time to the scalar loop.
    if (done < count) {
        BlendRowScalar(mode, sourceFormat, a, colourKey, source + done * step, destination + done * 4,
                       count - done);
    }
}

} // namespace vordane

#endif
