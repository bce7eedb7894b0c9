#pragma once

// Vector blend loops, written once over an instruction set `I` (BlendSse2.cpp, BlendAvx2.cpp). `I::V` holds
// I::kPixels pixels (B, G, R, X bytes each); the channels are widened to 16-bit lanes half a vector at a
// time (Lo, Hi) and packed back, both within 128-bit lanes, so pixel order is kept. Every formula is the
// integer rule of the scalar loops, rewritten only where the rewrite is exact:
//   d + ((s - d) * w >> 8) == (d * (256 - w) + s * w) >> 8   (256 d is a multiple of 256, so the floor
//                                                            moves across it; the sum stays below 65536)
//   x * w >> 8 for signed x                == mulhi(x << 7, w << 1)   (the high half of x * w * 256)
//   x * y / 256 for x, y >= 0             == x * y >> 8
//   sat(v)                                 == unsigned saturation when packing to bytes
// The tests compare these loops with the scalar transcription over every (s, d, A).
//
// Everything here has internal linkage, so that a file compiled for a wider instruction set shares no
// function with the rest of the program. Only <cstddef>/<cstdint> and the intrinsics are included.

#include "GRAPHICS/Software/Blend.h"

#include <cstddef>
#include <cstdint>

namespace vordane {
namespace {
namespace simd {

// The weight of each channel sits in the B, G and R bytes of a pixel; 0 in its fourth byte, so that a
// weighted sum keeps the destination's fourth byte.
template <class I> inline typename I::V FourthBytes() {
    return I::Set32(static_cast<int>(0xFF000000u));
}

// Bytes where `keep` is set come from d, the others from r.
template <class I> inline typename I::V Select(typename I::V keep, typename I::V d, typename I::V r) {
    return I::Or(I::And(keep, d), I::AndNot(keep, r));
}

// x * w >> 8 per lane, for 0 <= x * w < 65536.
template <class I> inline typename I::V MulShr(typename I::V x, typename I::V w) {
    return I::template Srl16<8>(I::MulLo16(x, w));
}

// x * w >> 8 (floor) per lane, for x in -256..255 and w in 0..255: x * 128 and w * 2 fit in signed 16 bits,
// and the high half of their product is floor(x * w * 256 / 65536).
template <class I> inline typename I::V MulShrSigned(typename I::V x, typename I::V w) {
    return I::MulHi16(I::template Sll16<7>(x), I::template Sll16<1>(w));
}

// d + ((s - d) * w >> 8), as (d * (256 - w) + s * w) >> 8.
template <class I> inline typename I::V Lerp(typename I::V s, typename I::V d, typename I::V w) {
    const typename I::V rest = I::Sub16(I::Set16(256), w);
    return I::template Srl16<8>(I::Add16(I::MulLo16(d, rest), I::MulLo16(s, w)));
}

// f applied to the 16-bit lanes of both halves, packed back to bytes with unsigned saturation.
template <class I, class F>
inline typename I::V PerHalf(typename I::V s, typename I::V d, typename I::V w, F f) {
    return I::PackUs16(f(I::Lo(s), I::Lo(d), I::Lo(w)), f(I::Hi(s), I::Hi(d), I::Hi(w)));
}

// The kernels: a pixel operation on one vector of source s and destination d. `Alpha` kernels weight by
// the source alpha (format 2) and leave pixels of alpha 0 unchanged; `Full` ones are for opacity 255.
// Member a: the opacity in every 16-bit lane for the alpha kernels, in the colour bytes for format 1.

template <class I, bool Alpha, bool Full> struct CNormal {
    using V = typename I::V;
    V a;
    V operator()(V s, V d) const {
        if constexpr (Alpha && Full) {
            return PerHalf<I>(s, d, I::SpreadAlpha(s), Lerp<I>);
        } else if constexpr (Alpha) {
            return PerHalf<I>(s, d, I::SpreadAlpha(s), [this](V s16, V d16, V w) {
                const V t = MulShrSigned<I>(I::Sub16(s16, d16), a);
                return I::Add16(d16, MulShrSigned<I>(t, w));
            });
        } else {
            return PerHalf<I>(s, d, a, Lerp<I>);
        }
    }
};

// Normal mode, format 1, opacity 255: all four bytes copied.
template <class I> struct CCopy {
    using V = typename I::V;
    V operator()(V s, V) const { return s; }
};

template <class I, bool Alpha, bool Full> struct CAdd {
    using V = typename I::V;
    V a;
    V operator()(V s, V d) const {
        if constexpr (Alpha && Full) {
            return I::AddSat8(
                d, PerHalf<I>(s, d, I::SpreadAlpha(s), [](V s16, V, V w) { return MulShr<I>(s16, w); }));
        } else if constexpr (Alpha) {
            return I::AddSat8(d, PerHalf<I>(s, d, I::SpreadAlpha(s), [this](V s16, V, V w) {
                                  return MulShr<I>(MulShr<I>(s16, a), w);
                              }));
        } else if constexpr (Full) {
            return I::AddSat8(d, I::AndNot(FourthBytes<I>(), s));
        } else {
            return I::AddSat8(d, PerHalf<I>(s, d, a, [](V s16, V, V w) { return MulShr<I>(s16, w); }));
        }
    }
};

template <class I, bool Alpha, bool Full> struct CMultiply {
    using V = typename I::V;
    V a;
    V operator()(V s, V d) const {
        V r;
        if constexpr (Alpha && Full) {
            r = PerHalf<I>(s, d, I::SpreadAlpha(s), [](V s16, V d16, V w) {
                const V white = I::Set16(255);
                return MulShr<I>(d16, I::Sub16(white, MulShr<I>(I::Sub16(white, s16), w)));
            });
        } else if constexpr (Alpha) {
            r = PerHalf<I>(s, d, I::SpreadAlpha(s), [this](V s16, V d16, V w) {
                const V white = I::Set16(255);
                const V t = MulShr<I>(MulShr<I>(I::Sub16(white, s16), a), w);
                return MulShr<I>(d16, I::Sub16(white, t));
            });
        } else if constexpr (Full) {
            r = PerHalf<I>(s, d, a, [](V s16, V d16, V) { return MulShr<I>(d16, s16); });
        } else {
            r = PerHalf<I>(s, d, a, [](V s16, V d16, V w) {
                const V white = I::Set16(255);
                return MulShr<I>(d16, I::Sub16(white, MulShr<I>(I::Sub16(white, s16), w)));
            });
        }
        // Multiplying by 255 still darkens, so the fourth byte, and pixels of alpha 0, are put back.
        V keep = FourthBytes<I>();
        if constexpr (Alpha) {
            keep = I::Or(keep, I::CmpEq32(I::And(s, FourthBytes<I>()), I::Zero()));
        }
        return Select<I>(keep, d, r);
    }
};

// t is the weighted source; d + t - (t * d >> 8) reaches 256 at most, which packing saturates.
template <class I> inline typename I::V Screen(typename I::V t, typename I::V d16) {
    return I::Sub16(I::Add16(d16, t), MulShr<I>(t, d16));
}

template <class I, bool Alpha, bool Full> struct CScreen {
    using V = typename I::V;
    V a;
    V operator()(V s, V d) const {
        if constexpr (Alpha && Full) {
            return PerHalf<I>(s, d, I::SpreadAlpha(s),
                              [](V s16, V d16, V w) { return Screen<I>(MulShr<I>(s16, w), d16); });
        } else if constexpr (Alpha) {
            return PerHalf<I>(s, d, I::SpreadAlpha(s), [this](V s16, V d16, V w) {
                return Screen<I>(MulShr<I>(MulShr<I>(s16, a), w), d16);
            });
        } else if constexpr (Full) {
            return PerHalf<I>(I::AndNot(FourthBytes<I>(), s), d, a,
                              [](V s16, V d16, V) { return Screen<I>(s16, d16); });
        } else {
            return PerHalf<I>(s, d, a, [](V s16, V d16, V w) { return Screen<I>(MulShr<I>(s16, w), d16); });
        }
    }
};

// Runs a kernel over whole vectors of pixels and returns how many pixels it did. Vectors of fully
// transparent pixels are skipped without a store when the kernel weights by source alpha.
template <class I, bool Alpha, class Kernel>
size_t Run(const Kernel& kernel, const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count) {
    size_t i = 0;
    for (; i + I::kPixels <= count; i += I::kPixels) {
        const typename I::V s = I::Load(src + i * 4);
        if constexpr (Alpha) {
            if (I::AllSet(I::CmpEq32(I::And(s, FourthBytes<I>()), I::Zero()))) {
                continue;
            }
        }
        I::Store(dst + i * 4, kernel(s, I::Load(dst + i * 4)));
    }
    return i;
}

template <class I, template <class, bool, bool> class Kernel>
size_t RunMode(bool alpha, int a, const uint8_t* src, uint8_t* dst, size_t count) {
    if (alpha) {
        const typename I::V opacity = I::Set16(static_cast<int16_t>(a));
        return a == 255 ? Run<I, true>(Kernel<I, true, true>{opacity}, src, dst, count)
                        : Run<I, true>(Kernel<I, true, false>{opacity}, src, dst, count);
    }
    const typename I::V colourOpacity = I::Set32(a * 0x010101);
    return a == 255 ? Run<I, false>(Kernel<I, false, true>{colourOpacity}, src, dst, count)
                    : Run<I, false>(Kernel<I, false, false>{colourOpacity}, src, dst, count);
}

// Colour key with 4-byte sources: pixels whose B, G, R equal the key are skipped (a key with bits above
// the colour bytes never matches), the others copied (a = 255) or blended.
template <class I>
size_t ColourKey4(int a, uint32_t key, const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count) {
    using V = typename I::V;
    const V keyVector = I::Set32(static_cast<int>(key));
    const V colourOpacity = I::Set32(a * 0x010101);
    size_t i = 0;
    for (; i + I::kPixels <= count; i += I::kPixels) {
        const V s = I::Load(src + i * 4);
        const V keyed = I::CmpEq32(I::AndNot(FourthBytes<I>(), s), keyVector);
        if (I::AllSet(keyed)) {
            continue;
        }
        const V d = I::Load(dst + i * 4);
        const V r = a == 255 ? s : PerHalf<I>(s, d, colourOpacity, Lerp<I>);
        I::Store(dst + i * 4, Select<I>(I::Or(keyed, FourthBytes<I>()), d, r));
    }
    return i;
}

// The row loop of one instruction set: whole vectors here, the rest left to the caller. Returns how many
// pixels it did.
template <class I>
size_t BlendRowVector(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                      uint8_t* destination, size_t count) {
    constexpr int kRgb = 1;
    constexpr int kRgba = 2;
    const bool alpha = sourceFormat == kRgba;
    if (sourceFormat != kRgb && !alpha) {
        return 0; // grey sources: see each instruction set's file
    }
    if (mode == kLayerColourKey) {
        return ColourKey4<I>(a, colourKey, source, destination, count);
    }
    switch (mode) {
    case kLayerNormal:
        return !alpha && a == 255 ? Run<I, false>(CCopy<I>{}, source, destination, count)
                                  : RunMode<I, CNormal>(alpha, a, source, destination, count);
    case kLayerAdd:
        return RunMode<I, CAdd>(alpha, a, source, destination, count);
    case kLayerMultiply:
        return RunMode<I, CMultiply>(alpha, a, source, destination, count);
    case kLayerScreen:
        return RunMode<I, CScreen>(alpha, a, source, destination, count);
    default:
        return 0;
    }
}

} // namespace simd
} // namespace
} // namespace vordane
