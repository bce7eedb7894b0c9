#include "GRAPHICS/Software/Blend.h"

#include "GRAPHICS/PixelRect.h"
#include "GRAPHICS/Software/BlendKernels.h"
#include "GRAPHICS/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vordane {
namespace {

// The scalar loops: the whole row on machines without the vector loops, the last pixels of a row on the
// others. Written branch-free per pixel (a skipped pixel keeps its bytes through a select), so that the
// compiler can still vectorise them; the arithmetic is the back end's integer rule table, byte for byte.
// ">> 8" on a negative value is an arithmetic shift (floor), which C++20 defines.

inline int Sat(int v) {
    return v > 255 ? 255 : v;
}

// One channel of each mode. s, d: source and destination bytes; A: source alpha; a: layer opacity.
template <int Mode, bool Alpha, bool Full> inline int Channel(int s, int d, int A, int a) {
    if constexpr (Mode == kLayerNormal) {
        if constexpr (Alpha && Full) {
            return d + ((s - d) * A >> 8);
        } else if constexpr (Alpha) {
            return d + (((a * (s - d) >> 8) * A) >> 8);
        } else {
            return d + (a * (s - d) >> 8);
        }
    } else if constexpr (Mode == kLayerAdd) {
        if constexpr (Alpha && Full) {
            return Sat(d + s * A / 256);
        } else if constexpr (Alpha) {
            return Sat(d + ((a * s >> 8) * A >> 8));
        } else if constexpr (Full) {
            return Sat(d + s);
        } else {
            return Sat(d + (a * s >> 8));
        }
    } else if constexpr (Mode == kLayerMultiply) {
        if constexpr (Alpha && Full) {
            return d * (255 - ((255 - s) * A >> 8)) >> 8;
        } else if constexpr (Alpha) {
            return d * (255 - (((a * (255 - s)) >> 8) * A >> 8)) >> 8;
        } else if constexpr (Full) {
            return d * s >> 8;
        } else {
            return d * (255 - (a * (255 - s) >> 8)) >> 8;
        }
    } else { // screen
        if constexpr (Alpha && Full) {
            int t = s * A / 256;
            return Sat(d + t - t * d / 256);
        } else if constexpr (Alpha) {
            int t = (a * s >> 8) * A >> 8;
            return Sat(d + t - (t * d >> 8));
        } else if constexpr (Full) {
            return Sat(d + s - s * d / 256);
        } else {
            int t = a * s >> 8;
            return Sat(d + t - (t * d >> 8));
        }
    }
}

template <int Mode, bool Alpha, bool Full>
void Kernel(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t count, int a) {
    for (size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const int A = Alpha ? src[3] : 255;
        uint8_t out[3];
        for (int c = 0; c < 3; ++c) {
            const int v = Channel<Mode, Alpha, Full>(src[c], dst[c], A, a);
            // Format 2 skips pixels whose source alpha is 0 (multiply would otherwise darken them).
            out[c] = static_cast<uint8_t>(Alpha && A == 0 ? dst[c] : v);
        }
        dst[0] = out[0];
        dst[1] = out[1];
        dst[2] = out[2];
    }
}

void OpaqueCopy(const uint8_t* src, uint8_t* dst, size_t count, int) {
    if (count > 0) { // an empty row may come with null pointers, which memcpy must not get
        std::memcpy(dst, src, count * 4);
    }
}

using KernelFn = void (*)(const uint8_t*, uint8_t*, size_t, int);

template <int Mode> KernelFn Pick(bool alpha, bool full) {
    if (alpha) {
        return full ? Kernel<Mode, true, true> : Kernel<Mode, true, false>;
    }
    return full ? Kernel<Mode, false, true> : Kernel<Mode, false, false>;
}

void ColourKey4(const uint8_t* src, uint8_t* dst, size_t count, int a, uint32_t key) {
    for (size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const uint32_t rgb = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
        if (rgb == key) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            dst[c] = static_cast<uint8_t>(a == 255 ? src[c] : dst[c] + (a * (src[c] - dst[c]) >> 8));
        }
    }
}

// Grey images step one byte per pixel; the grey value stands for all three channels.
void ColourKey1(const uint8_t* src, uint8_t* dst, size_t count, int a, uint32_t key) {
    for (size_t i = 0; i < count; ++i, ++src, dst += 4) {
        const int g = *src;
        if (static_cast<uint32_t>(g) == key) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            dst[c] = static_cast<uint8_t>(a == 255 ? g : dst[c] + (a * (g - dst[c]) >> 8));
        }
    }
}

} // namespace

#if defined(__x86_64__)
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

int BlendOpacity(double opacity) {
    if (!(opacity > -0.5)) { // also NaN
        return 0;
    }
    double a = std::floor(opacity + 0.5);
    return a >= 255.0 ? 255 : static_cast<int>(a);
}

void BlendRowScalar(int mode, int sourceFormat, int a, uint32_t colourKey, const uint8_t* source,
                    uint8_t* destination, size_t count) {
    if (mode == kLayerColourKey) {
        if (sourceFormat == kFormatGrey) {
            ColourKey1(source, destination, count, a, colourKey);
        } else if (sourceFormat == kFormatRgb || sourceFormat == kFormatRgba) {
            ColourKey4(source, destination, count, a, colourKey);
        }
        return;
    }
    if (sourceFormat != kFormatRgb && sourceFormat != kFormatRgba) {
        return; // grey images are drawn only in colour-key mode
    }
    const bool alpha = sourceFormat == kFormatRgba;
    const bool full = a == 255;
    KernelFn fn = nullptr;
    switch (mode) {
    case kLayerNormal:
        fn = !alpha && full ? OpaqueCopy : Pick<kLayerNormal>(alpha, full);
        break;
    case kLayerAdd:
        fn = Pick<kLayerAdd>(alpha, full);
        break;
    case kLayerMultiply:
        fn = Pick<kLayerMultiply>(alpha, full);
        break;
    case kLayerScreen:
        fn = Pick<kLayerScreen>(alpha, full);
        break;
    default:
        return;
    }
    fn(source, destination, count, a);
}

void BlendRow(int mode, int sourceFormat, int opacity, uint32_t colourKey, const uint8_t* source,
              uint8_t* destination, size_t count) {
    const int a = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
#if defined(__x86_64__)
    // x86-64 always has SSE2; AVX2 is checked once.
    static const auto row = HasAvx2() ? BlendRowAvx2 : BlendRowSse2;
    row(mode, sourceFormat, a, colourKey, source, destination, count);
#else
    BlendRowScalar(mode, sourceFormat, a, colourKey, source, destination, count);
#endif
}

void BlendSurface(ISurface& target, int32_t dx, int32_t dy, const ISurface& source, int32_t sx, int32_t sy,
                  int32_t width, int32_t height, int mode, int opacity, uint32_t colourKey) {
    if (target.GetBytesPerPixel() != 4) {
        return;
    }
    // Clip the source area to the source, move the destination with it, then clip to the target.
    CPixelRect src =
        CPixelRect::Intersect({sx, sy, width, height}, {0, 0, source.GetWidth(), source.GetHeight()});
    if (src.Empty()) {
        return;
    }
    const int64_t shiftX = int64_t{dx} - sx;
    const int64_t shiftY = int64_t{dy} - sy;
    const int64_t left = std::max<int64_t>(src.left + shiftX, 0);
    const int64_t top = std::max<int64_t>(src.top + shiftY, 0);
    const int64_t right = std::min<int64_t>(src.Right() + shiftX, target.GetWidth());
    const int64_t bottom = std::min<int64_t>(src.Bottom() + shiftY, target.GetHeight());
    if (right <= left || bottom <= top) {
        return;
    }
    const CPixelRect dst{static_cast<int32_t>(left), static_cast<int32_t>(top),
                         static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
    const int bpp = source.GetBytesPerPixel();
    target.Lock();
    target.MarkDirty(dst);
    for (int32_t y = 0; y < dst.height; ++y) {
        const uint8_t* s = source.GetRow(static_cast<int32_t>(dst.top + y - shiftY));
        uint8_t* d = target.GetRow(dst.top + y);
        if (!s || !d) {
            break;
        }
        s += static_cast<size_t>(dst.left - shiftX) * static_cast<size_t>(bpp);
        d += static_cast<size_t>(dst.left) * 4;
        BlendRow(mode, source.GetFormat(), opacity, colourKey, s, d, static_cast<size_t>(dst.width));
    }
    target.Unlock();
}

} // namespace vordane
