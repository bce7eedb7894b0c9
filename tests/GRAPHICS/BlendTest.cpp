/*
 * Tests the software blend routines. BlendRow is checked against hand-worked values and against
 * the scalar transcription in BlendReference.h, on random and exhaustive pixel data. Each row loop
 * the processor offers is also called directly, across widths and destination alignments.
 * BlendOpacity is checked for rounding and clamping, and BlendSurface for clipping and for the
 * change it records on the target. Every comparison covers the whole destination buffer, so a
 * stray write outside the blended pixels also fails.
 */
#include "GRAPHICS/Software/Blend.h"
#include "GRAPHICS/Software/BlendKernels.h"
#include "GRAPHICS/Surface.h"

#include "GRAPHICS/BlendReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace vordane {
namespace {

// Hand-worked rows: one channel (B) of one pixel, the other channels equal.
struct HandRow {
    // The value of s and d is written into all three colour bytes, A is the source's fourth byte,
    // and a is the opacity.
    const char* name;
    int mode;
    int format;
    int a;
    int s;
    int d;
    int A;
    int expected;
};

// Sample derivations: NormalShiftFloorsNegative gives 255 + (-255 >> 8) = 254.
// MultiplyFormat1WhiteOnWhite gives 255 * 255 >> 8 = 254. NormalHalfOpacity gives ((128 * 255 >>
// 8) * 255) >> 8 = 127 * 255 >> 8 = 126.
const HandRow kHandRows[] = {
    {"NormalFullHalfAlphaUp", kLayerNormal, 2, 255, 200, 100, 128, 150},
    {"NormalFullHalfAlphaDown", kLayerNormal, 2, 255, 100, 200, 128, 150},
    {"NormalShiftFloorsNegative", kLayerNormal, 2, 255, 0, 255, 1, 254},
    {"NormalZeroAlphaSkips", kLayerNormal, 2, 255, 0, 77, 0, 77},
    {"NormalHalfOpacity", kLayerNormal, 2, 128, 255, 0, 255, 126},
    {"AddSaturates", kLayerAdd, 2, 255, 200, 100, 255, 255},
    {"AddFormat1Saturates", kLayerAdd, 1, 255, 200, 100, 0, 255},
    {"MultiplyByWhiteDarkens", kLayerMultiply, 2, 255, 255, 200, 255, 199},
    {"MultiplyFormat1WhiteOnWhite", kLayerMultiply, 1, 255, 255, 255, 0, 254},
    {"MultiplyZeroAlphaSkips", kLayerMultiply, 2, 255, 0, 200, 0, 200},
    {"ScreenFormat1Half", kLayerScreen, 1, 255, 128, 128, 0, 192},
    {"ScreenFormat1White", kLayerScreen, 1, 255, 255, 255, 0, 255},
    {"ColourKeyOpaqueCopies", kLayerColourKey, 1, 255, 10, 200, 0, 10},
    {"ColourKeyHalfBlends", kLayerColourKey, 2, 128, 0, 200, 0, 100},
};

TEST(BlendTest, HandWorkedRows) {
    for (const HandRow& row : kHandRows) {
        SCOPED_TRACE(row.name);
        uint8_t s[4] = {uint8_t(row.s), uint8_t(row.s), uint8_t(row.s), uint8_t(row.A)};
        // The destination's fourth byte starts at a marker value that no path may change for these
        // rows.
        uint8_t d[4] = {uint8_t(row.d), uint8_t(row.d), uint8_t(row.d), 0x5A};
        // A key of 0xFFFFFFFF can never equal a colour of at most 24 bits, so colour-key rows
        // always draw.
        BlendRow(row.mode, row.format, row.a, 0xFFFFFFFF, s, d, 1);
        EXPECT_EQ(d[0], row.expected);
        EXPECT_EQ(d[2], row.expected);
        EXPECT_EQ(d[3], 0x5A) << "only colour channels change";
    }
}

TEST(BlendTest, OpaqueCopyWritesFourthByte) {
    uint8_t s[4] = {1, 2, 3, 4};
    uint8_t d[4] = {9, 9, 9, 9};
    // Normal mode at opacity 255 with kFormatRgb is expected to copy all four bytes, the fourth
    // included.
    BlendRow(kLayerNormal, kFormatRgb, 255, 0, s, d, 1);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(BlendTest, ColourKeySkipsKeyedPixelAndComparesRgbOnly) {
    // Pixel 0's bytes read low first make 0x112233, which equals the key, so it is skipped
    // although its fourth byte is 0. Pixel 1 differs only in its third byte, so it is copied, with
    // the destination's fourth byte kept.
    uint8_t s[8] = {0x33, 0x22, 0x11, 0x00, 0x33, 0x22, 0x12, 0xFF};
    uint8_t d[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    BlendRow(kLayerColourKey, kFormatRgba, 255, 0x112233, s, d, 2);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{7, 7, 7, 7, 0x33, 0x22, 0x12, 7}));
}

TEST(BlendTest, GreyImageStepsOneBytePerPixelInColourKeyMode) {
    uint8_t s[3] = {0x40, 0x80, 0xC0};
    uint8_t d[12] = {};
    // The grey source advances one byte per pixel while the destination advances four. The middle
    // pixel equals the key and stays zero; the others spread their byte into three channels.
    BlendRow(kLayerColourKey, kFormatGrey, 255, 0x80, s, d, 3);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 12),
              (std::vector<uint8_t>{0x40, 0x40, 0x40, 0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0}));
}

TEST(BlendTest, GreyImageAndUnknownModesDrawNothing) {
    const uint8_t s[16] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
    for (int mode : {kLayerNormal, kLayerAdd, kLayerMultiply, kLayerScreen}) {
        uint8_t d[16] = {};
        BlendRow(mode, kFormatGrey, 255, 0, s, d, 4);
        EXPECT_EQ(std::vector<uint8_t>(d, d + 16), std::vector<uint8_t>(16, 0)) << mode;
    }
    for (int mode : {-1, 5, 100}) {
        uint8_t d[16] = {};
        BlendRow(mode, kFormatRgba, 255, 0, s, d, 4);
        EXPECT_EQ(std::vector<uint8_t>(d, d + 16), std::vector<uint8_t>(16, 0)) << mode;
    }
}

struct OpacityRow {
    const char* name;
    double opacity;
    int expected;
};

// BlendOpacity rounds half up and clamps to 0..255, and NaN gives 0. For example, 127.5 becomes
// 128, 127.49 becomes 127 and 255.4 becomes 255.
TEST(BlendTest, OpacityRoundsAndClamps) {
    const OpacityRow rows[] = {
        {"Exact", 128, 128},        {"RoundsHalfUp", 127.5, 128}, {"RoundsDown", 127.49, 127},
        {"Overshoot", 300, 255},    {"JustAbove", 255.4, 255},    {"Negative", -3, 0},
        {"SmallNegative", -0.4, 0}, {"NaN", std::nan(""), 0},     {"Huge", 1e300, 255},
    };
    for (const OpacityRow& row : rows) {
        EXPECT_EQ(BlendOpacity(row.opacity), row.expected) << row.name;
    }
}

// Every (mode, format, opacity class) on random pixels and several widths (odd ones exercise vector tails),
// against the scalar transcription.
TEST(BlendTest, KernelsMatchTranscriptionOnRandomPixels) {
    // A fixed seed makes every failing case reproducible.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    // Mode 5 is out of range and must leave the destination untouched.
    for (int mode : {0, 1, 2, 3, 4, 5}) {
        for (int format : {0, 1, 2}) {
            for (int opacityClass = 0; opacityClass < 4; ++opacityClass) {
                for (size_t width : {size_t{1}, size_t{7}, size_t{64}, size_t{1283}}) {
                    // Class 0 gives opacity 255, class 1 gives 0, and classes 2 and 3 each draw a
                    // value in 1..254, since byte % 254 + 1 maps 0..255 onto 1..254.
                    const int a = opacityClass == 0 ? 255 : opacityClass == 1 ? 0 : byte(random) % 254 + 1;
                    const int bpp = format == 0 ? 1 : 4;
                    std::vector<uint8_t> src(width * bpp), dst(width * 4);
                    for (auto& b : src) {
                        b = uint8_t(byte(random));
                    }
                    for (auto& b : dst) {
                        b = uint8_t(byte(random));
                    }
                    // Plenty of the special alphas 0 and 255 in format 2.
                    if (format == 2) {
                        for (size_t i = 0; i < width; i += 3) {
                            // Every third pixel gets alpha 255 or 0 in turn: pixel 0 gets 255,
                            // pixel 3 gets 0, pixel 6 gets 255.
                            src[i * 4 + 3] = i % 2 ? 0 : 255;
                        }
                    }
                    // The key is pixel 0's own colour, so in mode 3 at least the first pixel is
                    // skipped.
                    uint32_t key = format == 0
                                       ? src[0]
                                       : uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16;
                    if (format != 0 && width > 4) {
                        // Bytes 8..10 are pixel 2's colour channels, so a second pixel matches the
                        // key.
                        std::copy_n(src.begin(), 3, src.begin() + 8); // a second keyed pixel
                    }
                    std::vector<uint8_t> expected = dst;
                    for (size_t i = 0; i < width; ++i) {
                        blendref::BlendPixel(mode, format, a, key, &src[i * bpp], &expected[i * 4]);
                    }
                    BlendRow(mode, format, a, key, src.data(), dst.data(), width);
                    ASSERT_EQ(dst, expected)
                        << "mode " << mode << " format " << format << " a " << a << " width " << width;
                }
            }
        }
    }
}

// Each row loop this machine has, called directly: BlendRow uses only one of them.
using RowLoopFn = void (*)(int, int, int, uint32_t, const uint8_t*, uint8_t*, size_t);
struct RowLoop {
    const char* name;
    RowLoopFn fn;
};
// The scalar loop is always listed; SSE2 is listed on x86-64, and AVX2 only when HasAvx2 reports
// it, with a note on stderr otherwise.
std::vector<RowLoop> RowLoops() {
    std::vector<RowLoop> loops{{"Scalar", BlendRowScalar}};
#if defined(__x86_64__)
    loops.push_back({"Sse2", BlendRowSse2});
    if (HasAvx2()) {
        loops.push_back({"Avx2", BlendRowAvx2});
    } else {
        std::cerr << "this processor has no AVX2: its blend loop is not tested\n";
    }
#endif
    return loops;
}
// Built once, at static initialisation, and shared by both tests below.
const std::vector<RowLoop> kRowLoops = RowLoops();

// Every row loop, every (mode, format, opacity class), on widths around the vector sizes (4 pixels, 16 grey
// bytes), with runs of transparent and of keyed pixels long enough for the vector loops to skip whole groups.
TEST(BlendTest, EveryRowLoopMatchesTranscription) {
    std::mt19937 random(1213);
    std::uniform_int_distribution<int> byte(0, 255);
    // Width 0 checks that an empty row writes nothing. The others sit around multiples of 4 and
    // 16, so full vector groups and every tail length are hit.
    const size_t widths[] = {0, 1, 3, 4, 5, 8, 15, 16, 17, 31, 33, 64, 100, 1283};
    for (const RowLoop& loop : kRowLoops) {
        for (int mode : {0, 1, 2, 3, 4, 5}) {
            for (int format : {0, 1, 2}) {
                // The list is rebuilt for each format, so every format also gets a fresh random
                // opacity.
                for (int a : {255, 0, 1, 128, 254, byte(random)}) {
                    for (size_t width : widths) {
                        // The destination starts 0..7 pixels into its buffer: every 32-byte alignment.
                        const size_t offset = (width + size_t(a)) % 8;
                        const size_t bpp = format == 0 ? 1 : 4;
                        std::vector<uint8_t> src(width * bpp), dst((offset + width) * 4);
                        for (auto& b : src) {
                            b = uint8_t(byte(random));
                        }
                        for (auto& b : dst) {
                            b = uint8_t(byte(random));
                        }
                        // The grey key is one byte; the colour key is 24 bits, matched by the
                        // bytes 0x17, 0x3A, 0x5C written below in that order.
                        const uint32_t key = format == 0 ? 0x5C : 0x5C3A17;
                        // Pixels 16..39 transparent, 40..63 keyed; single ones of each scattered after.
                        for (size_t i = 0; i < width; ++i) {
                            const bool transparent = (i >= 16 && i < 40) || i % 11 == 3;
                            const bool keyed = (i >= 40 && i < 64) || i % 13 == 5;
                            if (format == 0 && keyed) {
                                src[i] = uint8_t(key);
                            } else if (format != 0 && keyed) {
                                src[i * 4] = 0x17, src[i * 4 + 1] = 0x3A, src[i * 4 + 2] = 0x5C;
                            }
                            // Transparency is only possible with a 4-byte source, so grey rows get
                            // keyed pixels only.
                            if (format != 0 && transparent) {
                                src[i * 4 + 3] = 0;
                            }
                        }
                        std::vector<uint8_t> expected = dst;
                        for (size_t i = 0; i < width; ++i) {
                            blendref::BlendPixel(mode, format, a, key, &src[i * bpp],
                                                 &expected[(offset + i) * 4]);
                        }
                        loop.fn(mode, format, a, key, src.data(), dst.data() + offset * 4, width);
                        ASSERT_EQ(dst, expected) << loop.name << " mode " << mode << " format " << format
                                                 << " a " << a << " width " << width << " offset " << offset;
                    }
                }
            }
        }
    }
}

// The vector loops rewrite the rules (a lerp as one weighted sum, signed shifts as high-half products), so
// they are compared on every (s, d) pair, three pairs per pixel: with a dozen opacities for format 1, and
// with every source alpha at opacities 255 and 128 for format 2.
TEST(BlendTest, EveryRowLoopMatchesTranscriptionOnEveryByteTriple) {
    // Three channels per pixel cover all 65536 (s, d) byte pairs: (65536 + 2) / 3 = 21846 pixels
    // give 65538 slots, the last two wrapping to pairs 0 and 1.
    constexpr size_t kPairs = 256 * 256;
    constexpr size_t kWidth = (kPairs + 2) / 3;
    std::vector<uint8_t> src(kWidth * 4), before(kWidth * 4);
    for (size_t k = 0; k < kWidth * 3; ++k) {
        const size_t pair = k % kPairs, pixel = k / 3, channel = k % 3;
        // The source channel holds the pair's high byte and the destination channel its low byte.
        src[pixel * 4 + channel] = uint8_t(pair >> 8);
        before[pixel * 4 + channel] = uint8_t(pair);
    }
    for (size_t pixel = 0; pixel < kWidth; ++pixel) {
        // Each destination pixel's fourth byte is set to its index modulo 256, so a loop that
        // touches it shows up.
        before[pixel * 4 + 3] = uint8_t(pixel);
    }
    struct Case {
        int format;
        std::vector<int> opacities;
    };
    // Opacities at the ends and the middle of the range, where the shifts round differently; the random-pixel
    // tests cover the others.
    const std::vector<int> opacities = {0, 1, 2, 3, 64, 127, 128, 129, 191, 253, 254, 255};
    const Case cases[] = {{1, opacities}, {2, {255, 128}}};
    for (int mode : {0, 1, 2, 3, 4}) {
        for (const Case& c : cases) {
            for (int a : c.opacities) {
                // Colour-key mode ignores the source alpha.
                const int firstAlpha = c.format == 2 && mode != 3 ? 0 : 255;
                for (int alpha = firstAlpha; alpha < 256; ++alpha) {
                    for (size_t pixel = 0; pixel < kWidth; ++pixel) {
                        src[pixel * 4 + 3] = uint8_t(alpha);
                    }
                    std::vector<uint8_t> expected = before;
                    for (size_t pixel = 0; pixel < kWidth; ++pixel) {
                        // With the key 0xFFFFFFFF no pixel is keyed, so mode 3 takes its draw path
                        // on every pair.
                        blendref::BlendPixel(mode, c.format, a, 0xFFFFFFFF, &src[pixel * 4],
                                             &expected[pixel * 4]);
                    }
                    for (const RowLoop& loop : kRowLoops) {
                        std::vector<uint8_t> dst = before;
                        loop.fn(mode, c.format, a, 0xFFFFFFFF, src.data(), dst.data(), kWidth);
                        // On a mismatch, only the first differing byte is reported, with its
                        // inputs, instead of printing two vectors of 87384 bytes.
                        if (dst != expected) {
                            const auto at = size_t(
                                std::mismatch(dst.begin(), dst.end(), expected.begin()).first - dst.begin());
                            FAIL() << loop.name << " mode " << mode << " format " << c.format << " a " << a
                                   << " A " << alpha << ": s " << int(src[at]) << " d " << int(before[at])
                                   << " gives " << int(dst[at]) << ", expected " << int(expected[at]);
                        }
                    }
                }
            }
        }
    }
}

TEST(BlendTest, OpacityOutsideRangeIsClampedInTheRowLoop) {
    uint8_t s[4] = {255, 0, 128, 200};
    for (int mode : {0, 1, 2, 3, 4}) {
        // The expected clamp, -20 to 0 and 300 to 255, matches the range BlendOpacity produces.
        for (auto [given, clamped] : {std::pair{300, 255}, std::pair{-20, 0}}) {
            uint8_t d1[4] = {10, 200, 128, 1};
            uint8_t d2[4] = {10, 200, 128, 1};
            BlendRow(mode, kFormatRgba, given, 0xFFFFFFFF, s, d1, 1);
            BlendRow(mode, kFormatRgba, clamped, 0xFFFFFFFF, s, d2, 1);
            EXPECT_EQ(std::vector<uint8_t>(d1, d1 + 4), std::vector<uint8_t>(d2, d2 + 4))
                << mode << " " << given;
        }
    }
}

// A blit hanging over every edge changes exactly the overlap, computed with the transcription.
TEST(BlendTest, SurfaceBlitIsClippedToBothSurfaces) {
    struct Case {
        const char* name;
        int dx, dy, sx, sy, w, h;
    };
    // The HugeOffsets case puts dx and dy near the int32 limits; the expected picture is computed
    // in int64, so x - dx cannot overflow there.
    const Case cases[] = {
        {"Inside", 2, 3, 1, 1, 4, 4},
        {"OverLeftTop", -3, -2, 0, 0, 10, 10},
        {"OverRightBottom", 12, 9, 0, 0, 9, 9},
        {"SourceAreaOutside", 0, 0, -5, -5, 30, 30},
        {"WhollyOutside", 40, 0, 0, 0, 8, 8},
        {"NegativeSize", 0, 0, 0, 0, -4, 8},
        {"HugeOffsets", INT32_MAX - 2, INT32_MIN + 1, 0, 0, INT32_MAX, INT32_MAX},
    };
    std::mt19937 random(7);
    CSurface source;
    // Init reports success as false, so each setup step fails the test at once.
    ASSERT_FALSE(source.Init(8, 8, kFormatRgba, 0));
    source.Lock();
    for (int y = 0; y < 8; ++y) {
        // 32 bytes are 8 pixels of 4 bytes; the writes happen between Lock and Unlock.
        for (int x = 0; x < 32; ++x) {
            source.GetRow(y)[x] = uint8_t(random());
        }
    }
    source.Unlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSurface target;
        ASSERT_FALSE(target.Init(16, 12, kFormatRgb, 0));
        // The expected picture is copied from the target after the fill, so the test makes no
        // assumption about how Fill lays out the colour.
        target.Fill(0xFF102030);
        std::vector<uint8_t> expected(16 * 12 * 4);
        for (int y = 0; y < 12; ++y) {
            std::copy_n(target.GetRow(y), 64, &expected[y * 64]);
        }
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                // A target pixel is blended only when it lies inside the w by h area placed at
                // (dx, dy) and maps to a pixel inside the 8 by 8 source.
                int64_t sx = int64_t(x) - c.dx + c.sx, sy = int64_t(y) - c.dy + c.sy;
                bool inArea = int64_t(x) >= c.dx && int64_t(x) - c.dx < c.w && int64_t(y) >= c.dy &&
                              int64_t(y) - c.dy < c.h;
                if (inArea && sx >= 0 && sx < 8 && sy >= 0 && sy < 8) {
                    // The source has a fourth byte, so the transcription's format 2 is used, with
                    // add mode at opacity 200 as in the blit below.
                    blendref::BlendPixel(kLayerAdd, 2, 200, 0, source.GetRow(int(sy)) + sx * 4,
                                         &expected[(y * 16 + x) * 4]);
                }
            }
        }
        BlendSurface(target, c.dx, c.dy, source, c.sx, c.sy, c.w, c.h, kLayerAdd, 200, 0);
        std::vector<uint8_t> actual(16 * 12 * 4);
        for (int y = 0; y < 12; ++y) {
            std::copy_n(target.GetRow(y), 64, &actual[y * 64]);
        }
        EXPECT_EQ(actual, expected);
    }
}

TEST(BlendTest, SurfaceBlitMarksOnlyTheChangedArea) {
    CSurface source, target;
    ASSERT_FALSE(source.Init(4, 4, kFormatRgb, 0));
    ASSERT_FALSE(target.Init(10, 10, kFormatRgba, 0));
    const uint64_t before = target.GetGeneration();
    BlendSurface(target, 8, 1, source, 0, 0, 4, 4, kLayerNormal, 255, 0);
    EXPECT_EQ(target.GetGeneration(), before + 1);
    // The target is 10 wide, so a 4-pixel blit at x = 8 is clipped to 2 columns. One blit bumps
    // the generation by exactly one and records only that 2 by 4 rectangle.
    EXPECT_EQ(target.GetLastChange(), (CPixelRect{8, 1, 2, 4}));
}

} // namespace
} // namespace vordane
