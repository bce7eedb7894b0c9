// SSE2 blend loops: four pixels per 16-byte vector, the channels widened to 16-bit lanes two pixels at a
// time. Every formula is the integer rule of the scalar loops, rewritten only where the rewrite is exact:
//   d + ((s - d) * w >> 8) == (d * (256 - w) + s * w) >> 8   (256 d is a multiple of 256, so the floor
//                                                            moves across it; the sum stays below 65536)
//   x * w >> 8 for signed x                == mulhi(x << 7, w << 1)   (the high half of x * w * 256)
//   x * y / 256 for x, y >= 0             == x * y >> 8
//   sat(v)                                 == unsigned saturation when packing to bytes
// The tests compare these loops with the scalar transcription over every (s, d, A).

#include "GRAPHICS/Software/BlendKernels.h"

#if defined(__x86_64__)

#include "GRAPHICS/Software/Blend.h"
#include "GRAPHICS/Surface.h"

#include <emmintrin.h>

namespace vordane {
namespace {

using V = __m128i;

inline V Zero() {
    return _mm_setzero_si128();
}
inline V Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const V*>(p));
}
inline void Store(uint8_t* p, V v) {
    _mm_storeu_si128(reinterpret_cast<V*>(p), v);
}

// The 16-bit lanes of pixels 0-1 (Lo) and 2-3 (Hi).
inline V Lo(V v) {
    return _mm_unpacklo_epi8(v, Zero());
}
inline V Hi(V v) {
    return _mm_unpackhi_epi8(v, Zero());
}

// The fourth byte of every pixel set, the colour bytes clear.
inline V FourthBytes() {
    return _mm_set1_epi32(static_cast<int>(0xFF000000u));
}

// Each pixel's alpha byte copied into its B, G and R bytes, 0 in its fourth byte: weighted by it, the
// fourth channel keeps the destination byte.
inline V SpreadAlpha(V s) {
    const V a = _mm_srli_epi32(s, 24);
    return _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_slli_epi32(a, 16));
}

// Bytes where `keep` is set come from d, the others from r.
inline V Select(V keep, V d, V r) {
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
}

// x * w >> 8 per lane, for 0 <= x * w < 65536.
inline V MulShr(V x, V w) {
    return _mm_srli_epi16(_mm_mullo_epi16(x, w), 8);
}

// x * w >> 8 (floor) per lane, for x in -256..255 and w in 0..255: x * 128 and w * 2 fit in signed 16 bits,
// and the high half of their product is floor(x * w * 256 / 65536).
inline V MulShrSigned(V x, V w) {
    return _mm_mulhi_epi16(_mm_slli_epi16(x, 7), _mm_slli_epi16(w, 1));
}

// d + ((s - d) * w >> 8), as (d * (256 - w) + s * w) >> 8.
inline V Lerp(V s, V d, V w) {
    const V rest = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, rest), _mm_mullo_epi16(s, w)), 8);
}

// f applied to the lanes of both pixel pairs, packed back to bytes with unsigned saturation.
template <class F> inline V PerPair(V s, V d, V w, F f) {
    return _mm_packus_epi16(f(Lo(s), Lo(d), Lo(w)), f(Hi(s), Hi(d), Hi(w)));
}

// The kernels: a pixel operation on four pixels, given source s and destination d. `Alpha` kernels weight
// by the source alpha and leave pixels with alpha 0 unchanged; `Full` ones are for opacity 255.
// In each, the weight w is 0 in the fourth byte, so that channel keeps the destination, or the result is
// selected against the destination at the end.

template <bool Alpha, bool Full> struct CNormal {
    V a; // see RunMode
    V operator()(V s, V d) const {
        if constexpr (Alpha && Full) {
            return PerPair(s, d, SpreadAlpha(s), Lerp);
        } else if constexpr (Alpha) {
            return PerPair(s, d, SpreadAlpha(s), [this](V s16, V d16, V w) {
                const V t = MulShrSigned(_mm_sub_epi16(s16, d16), a);
                return _mm_add_epi16(d16, MulShrSigned(t, w));
            });
        } else {
            return PerPair(s, d, a, Lerp);
        }
    }
};

template <bool Alpha, bool Full> struct CAdd {
    V a;
    V operator()(V s, V d) const {
        if constexpr (Alpha && Full) {
            return _mm_adds_epu8(d,
                                 PerPair(s, d, SpreadAlpha(s), [](V s16, V, V w) { return MulShr(s16, w); }));
        } else if constexpr (Alpha) {
            return _mm_adds_epu8(d, PerPair(s, d, SpreadAlpha(s),
                                            [this](V s16, V, V w) { return MulShr(MulShr(s16, a), w); }));
        } else if constexpr (Full) {
            return _mm_adds_epu8(d, _mm_andnot_si128(FourthBytes(), s));
        } else {
            return _mm_adds_epu8(d, PerPair(s, d, a, [](V s16, V, V w) { return MulShr(s16, w); }));
        }
    }
};

template <bool Alpha, bool Full> struct CMultiply {
    V a;
    V operator()(V s, V d) const {
        const V white = _mm_set1_epi16(255);
        V r;
        if constexpr (Alpha && Full) {
            r = PerPair(s, d, SpreadAlpha(s), [white](V s16, V d16, V w) {
                return MulShr(d16, _mm_sub_epi16(white, MulShr(_mm_sub_epi16(white, s16), w)));
            });
        } else if constexpr (Alpha) {
            r = PerPair(s, d, SpreadAlpha(s), [this, white](V s16, V d16, V w) {
                const V t = MulShr(MulShr(_mm_sub_epi16(white, s16), a), w);
                return MulShr(d16, _mm_sub_epi16(white, t));
            });
        } else if constexpr (Full) {
            r = PerPair(s, d, a, [](V s16, V d16, V) { return MulShr(d16, s16); });
        } else {
            r = PerPair(s, d, a, [white](V s16, V d16, V w) {
                return MulShr(d16, _mm_sub_epi16(white, MulShr(_mm_sub_epi16(white, s16), w)));
            });
        }
        // Multiplying by 255 still darkens, so the fourth byte, and pixels of alpha 0, are put back.
        V keep = FourthBytes();
        if constexpr (Alpha) {
            keep = _mm_or_si128(keep, _mm_cmpeq_epi32(_mm_and_si128(s, FourthBytes()), Zero()));
        }
        return Select(keep, d, r);
    }
};

template <bool Alpha, bool Full> struct CScreen {
    V a;
    V operator()(V s, V d) const {
        // t is the weighted source; d + t - (t * d >> 8) reaches 256 at most, which packing saturates.
        auto screen = [](V t, V d16) { return _mm_sub_epi16(_mm_add_epi16(d16, t), MulShr(t, d16)); };
        if constexpr (Alpha && Full) {
            return PerPair(s, d, SpreadAlpha(s),
                           [screen](V s16, V d16, V w) { return screen(MulShr(s16, w), d16); });
        } else if constexpr (Alpha) {
            return PerPair(s, d, SpreadAlpha(s), [this, screen](V s16, V d16, V w) {
                return screen(MulShr(MulShr(s16, a), w), d16);
            });
        } else if constexpr (Full) {
            return PerPair(_mm_andnot_si128(FourthBytes(), s), d, a,
                           [screen](V s16, V d16, V) { return screen(s16, d16); });
        } else {
            return PerPair(s, d, a, [screen](V s16, V d16, V w) { return screen(MulShr(s16, w), d16); });
        }
    }
};

// Runs a kernel over whole groups of four pixels and returns how many pixels it did. Groups of four fully
// transparent pixels are skipped without a store when the kernel weights by source alpha.
template <bool Alpha, class Kernel>
size_t Run(const Kernel& kernel, const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const V s = Load(src + i * 4);
        if constexpr (Alpha) {
            const V transparent = _mm_cmpeq_epi32(_mm_and_si128(s, FourthBytes()), Zero());
            if (_mm_movemask_epi8(transparent) == 0xFFFF) {
                continue;
            }
        }
        Store(dst + i * 4, kernel(s, Load(dst + i * 4)));
    }
    return i;
}

template <template <bool, bool> class Kernel>
size_t RunMode(bool alpha, int a, const uint8_t* src, uint8_t* dst, size_t count) {
    // Format 1 kernels get the opacity in the colour bytes (their weight w); the alpha kernels get it in
    // every 16-bit lane, beside the alpha weight.
    const V colourOpacity = _mm_set1_epi32(a * 0x010101);
    const V opacity = _mm_set1_epi16(static_cast<int16_t>(a));
    if (alpha) {
        return a == 255 ? Run<true>(Kernel<true, true>{opacity}, src, dst, count)
                        : Run<true>(Kernel<true, false>{opacity}, src, dst, count);
    }
    return a == 255 ? Run<false>(Kernel<false, true>{colourOpacity}, src, dst, count)
                    : Run<false>(Kernel<false, false>{colourOpacity}, src, dst, count);
}

// Colour key on four source pixels s (whose fourth byte is ignored), with `keyed` set in the pixels that
// match the key.
inline V KeyPixels(V s, V d, V keyed, int a, V colourOpacity) {
    const V r = a == 255 ? s : PerPair(s, d, colourOpacity, Lerp);
    return Select(_mm_or_si128(keyed, FourthBytes()), d, r);
}

size_t ColourKey4(int a, uint32_t key, const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count) {
    const V keyVector = _mm_set1_epi32(static_cast<int>(key));
    const V colourOpacity = _mm_set1_epi32(a * 0x010101);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const V s = Load(src + i * 4);
        // A key with bits above the colour bytes never matches.
        const V keyed = _mm_cmpeq_epi32(_mm_andnot_si128(FourthBytes(), s), keyVector);
        if (_mm_movemask_epi8(keyed) == 0xFFFF) {
            continue;
        }
        Store(dst + i * 4, KeyPixels(s, Load(dst + i * 4), keyed, a, colourOpacity));
    }
    return i;
}

// Grey sources: sixteen grey bytes become four vectors of (g, g, g, g) pixels, as do their key matches.
size_t ColourKey1(int a, uint32_t key, const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count) {
    const V keyVector = _mm_set1_epi8(static_cast<char>(key));
    const V colourOpacity = _mm_set1_epi32(a * 0x010101);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const V g = Load(src + i);
        const V keyed = key <= 255 ? _mm_cmpeq_epi8(g, keyVector) : Zero();
        if (_mm_movemask_epi8(keyed) == 0xFFFF) {
            continue;
        }
        const V g2[2] = {_mm_unpacklo_epi8(g, g), _mm_unpackhi_epi8(g, g)};
        const V k2[2] = {_mm_unpacklo_epi8(keyed, keyed), _mm_unpackhi_epi8(keyed, keyed)};
        for (int half = 0; half < 2; ++half) {
            const V g4[2] = {_mm_unpacklo_epi16(g2[half], g2[half]), _mm_unpackhi_epi16(g2[half], g2[half])};
            const V k4[2] = {_mm_unpacklo_epi16(k2[half], k2[half]), _mm_unpackhi_epi16(k2[half], k2[half])};
            for (int quarter = 0; quarter < 2; ++quarter) {
                uint8_t* d = dst + (i + half * 8 + quarter * 4) * 4;
                Store(d, KeyPixels(g4[quarter], Load(d), k4[quarter], a, colourOpacity));
            }
        }
    }
    return i;
}

} // namespace

void BlendRowSse2(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                  uint8_t* destination, size_t count) {
    const bool alpha = sourceFormat == kFormatRgba;
    size_t done = 0;
    if (mode == kLayerColourKey) {
        if (sourceFormat == kFormatGrey) {
            done = ColourKey1(a, colourKey, source, destination, count);
        } else if (sourceFormat == kFormatRgb || sourceFormat == kFormatRgba) {
            done = ColourKey4(a, colourKey, source, destination, count);
        }
    } else if ((sourceFormat == kFormatRgb || alpha) && !(mode == kLayerNormal && !alpha && a == 255)) {
        // (Normal mode copies format 1 at opacity 255: the scalar loop's memcpy does that.)
        switch (mode) {
        case kLayerNormal:
            done = RunMode<CNormal>(alpha, a, source, destination, count);
            break;
        case kLayerAdd:
            done = RunMode<CAdd>(alpha, a, source, destination, count);
            break;
        case kLayerMultiply:
            done = RunMode<CMultiply>(alpha, a, source, destination, count);
            break;
        case kLayerScreen:
            done = RunMode<CScreen>(alpha, a, source, destination, count);
            break;
        default:
            break;
        }
    }
    if (done < count) {
        const size_t step = sourceFormat == kFormatGrey ? 1 : 4;
        BlendRowScalar(mode, sourceFormat, a, colourKey, source + done * step, destination + done * 4,
                       count - done);
    }
}

} // namespace vordane

#endif
