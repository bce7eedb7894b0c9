/*
 * Checks the software transformed-image layer against a separate per-pixel transcription of its
 * rules. MakeGrid derives the screen rectangle, the readable source bounds and a 16.16 fixed-point
 * sampling grid from a world matrix and its inverse. Sample computes one cache pixel by direct
 * copy, by nearest texel or by a bilinear blend, optionally with a mask. ReferenceDraw blends
 * those pixels into a target with the blend reference. Further tests cover truncation, edge
 * sampling, extreme scales and matrices whose rectangles must stay within ±2^30, moves that keep
 * the grid, rebuilds after edits in place, and the shared byte budget that limits how many caches
 * are kept.
 */
#include "GRAPHICS/Software/TransformedImage.h"

#include "GRAPHICS/Software/Blend.h"

#include "GRAPHICS/BlendReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace vordane {
namespace {

// ---- A separate transcription of the transformed-image rules, one pixel at a time. ----

struct RefGrid {
    int32_t left = 0, top = 0, width = 0, height = 0; // screen rectangle at build time
    // These values are 16.16 fixed point. ax and cx are the change in source x and y per screen
    // column, and by and dy are the change per screen row.
    int64_t startX = 0, startY = 0, ax = 0, cx = 0, by = 0, dy = 0;
    int64_t bl = 0, bt = 0, br = 0, bb = 0; // readable source bounds, exclusive right/bottom
    // Bilinear smoothing is used only when the world matrix has a linear part.
    bool smoothing = true;
    // A direct layer copies image pixels with no cache. That needs a pure translation, no clip and
    // no mask.
    bool direct = false;
    // A mask counts only when the image format is not 0, so grey images ignore their mask.
    bool masked = false;
};

// Maps the four outermost pixel centres, 0.5 in from each edge of the image or clip, and takes
// their bounding box. Under a scale of 2, the centres land at 1 and 7, which gives left 1 and
// width int(7) − 1 + 1 = 7.
RefGrid MakeGrid(const CSurface& image, const CSurface* mask, std::optional<CPixelRect> clip,
                 const CAffine& m, const CAffine& inv) {
    RefGrid g;
    // A clip replaces the image size, so the corners are taken from the clip's own extent.
    const float w = float(clip ? clip->width : image.GetWidth());
    const float h = float(clip ? clip->height : image.GetHeight());
    const float xs[4] = {0.5f, w - 0.5f, 0.5f, w - 0.5f};
    const float ys[4] = {0.5f, 0.5f, h - 0.5f, h - 0.5f};
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int i = 0; i < 4; ++i) {
        float x = m.a * xs[i] + m.b * ys[i] + m.tx;
        float y = m.c * xs[i] + m.d * ys[i] + m.ty;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // int32_t conversion truncates toward zero, so a left edge at −9.5 becomes −9 rather than −10.
    g.left = int32_t(x0), g.top = int32_t(y0);
    g.width = int32_t(x1) - g.left + 1, g.height = int32_t(y1) - g.top + 1;
    g.masked = mask && image.GetFormat() != 0;
    g.direct = !m.HasLinearPart() && !clip && !g.masked;
    g.smoothing = m.HasLinearPart();
    // The readable bounds are the clip intersected with the image. A clip of {15,15,10,10} on a 20
    // × 20 image can read only 15..20 on each axis.
    int64_t cl = clip ? clip->left : 0, ct = clip ? clip->top : 0;
    int64_t cr = clip ? cl + clip->width : image.GetWidth(),
            cb = clip ? ct + clip->height : image.GetHeight();
    g.bl = std::max<int64_t>(cl, 0), g.bt = std::max<int64_t>(ct, 0);
    g.br = std::min<int64_t>(cr, image.GetWidth()), g.bb = std::min<int64_t>(cb, image.GetHeight());
    // The screen corner (left, top), not a pixel centre, is mapped back to the source. The clip
    // origin is then added, because the matrices place the clip's top-left at the layer origin.
    float sx = inv.a * float(g.left) + inv.b * float(g.top) + inv.tx + float(cl);
    float sy = inv.c * float(g.left) + inv.d * float(g.top) + inv.ty + float(ct);
    // Multiplying by 65536 and converting to int64 truncates toward zero. The 64 bits leave room
    // for steps as large as 65536 source pixels per screen pixel.
    g.startX = int64_t(double(sx) * 65536.0), g.startY = int64_t(double(sy) * 65536.0);
    g.ax = int64_t(double(inv.a) * 65536.0), g.cx = int64_t(double(inv.c) * 65536.0);
    g.by = int64_t(double(inv.b) * 65536.0), g.dy = int64_t(double(inv.d) * 65536.0);
    return g;
}

// A place outside the mask reads as 0, and only the low byte of the mask value is used.
int MaskAt(const CSurface* mask, int64_t x, int64_t y) {
    uint32_t v = 0;
    return mask->TryGetPixel(int32_t(x), int32_t(y), v) ? int(v & 0xFF) : 0;
}

// Cache pixel (i, j) of the grid; bpp bytes are written.
void Sample(const RefGrid& g, const CSurface& image, const CSurface* mask, int64_t i, int64_t j,
            uint8_t* out) {
    // Masked output is always four bytes, because the mask supplies an alpha byte even when the
    // image has none of its own.
    const int bpp = g.masked ? 4 : image.GetBytesPerPixel();
    // Zeroing first means that a sample outside the bounds leaves a pixel of all zeros, and bytes
    // past bpp stay zero.
    std::fill(out, out + 4, 0);
    // In direct mode (i, j) is an image pixel; ReferenceDraw keeps it inside the image size.
    if (g.direct) {
        const uint8_t* p = image.GetRow(int32_t(j)) + i * bpp;
        std::copy(p, p + bpp, out);
        return;
    }
    const int64_t sx = g.startX + i * g.ax + j * g.by;
    const int64_t sy = g.startY + i * g.cx + j * g.dy;
    // An arithmetic shift floors the value, so a source coordinate of −0.5 gives −1 and is
    // rejected by the bounds, where truncation would have given 0.
    const int64_t ix = sx >> 16, iy = sy >> 16;
    if (ix < g.bl || iy < g.bt || ix >= g.br || iy >= g.bb) {
        return;
    }
    const int ibpp = image.GetBytesPerPixel();
    auto texel = [&](int64_t x, int64_t y, int k) {
        // With a mask, the stored fourth byte of a format-1 image is ignored and read as 255.
        if (k == 3 && g.masked && image.GetFormat() == 1) {
            return 255;
        }
        return int(image.GetRow(int32_t(y))[x * ibpp + k]);
    };
    const int colour = g.masked ? 3 : ibpp;
    // The bilinear blend needs the whole 2 × 2 neighbourhood inside the bounds. On the last row
    // and column of the bounds, the nearest texel is used instead.
    if (g.smoothing && ix + 1 < g.br && iy + 1 < g.bb) {
        // fx and fy are the top 8 bits of the 16-bit fractions. With fx = fy = 0 the weights are
        // 256, 1, 1 and 1, so four texels of 255 give 255 + 0 + 0 + 0.
        const int fx = int((sx >> 8) & 255), fy = int((sy >> 8) & 255);
        const int w00 = ((255 - fx) * (256 - fy) >> 8) + 1, w10 = (fx * (256 - fy) >> 8) + 1;
        const int w01 = ((255 - fx) * (fy + 1) >> 8) + 1, w11 = (fx * (fy + 1) >> 8) + 1;
        // Each weighted term is shifted down on its own, so each one rounds down separately.
        auto f = [&](int t00, int t10, int t01, int t11) {
            return (t00 * w00 >> 8) + (t10 * w10 >> 8) + (t01 * w01 >> 8) + (t11 * w11 >> 8);
        };
        for (int k = 0; k < colour; ++k) {
            out[k] = uint8_t(
                f(texel(ix, iy, k), texel(ix + 1, iy, k), texel(ix, iy + 1, k), texel(ix + 1, iy + 1, k)));
        }
        if (g.masked) {
            int a = f(texel(ix, iy, 3), texel(ix + 1, iy, 3), texel(ix, iy + 1, 3), texel(ix + 1, iy + 1, 3));
            // The mask is blended with the same weights. Alpha is scaled by (mask + 1) / 256, so a
            // mask of 255 keeps alpha and a mask of 0 turns any alpha below 256 into 0.
            int mv = f(MaskAt(mask, ix, iy), MaskAt(mask, ix + 1, iy), MaskAt(mask, ix, iy + 1),
                       MaskAt(mask, ix + 1, iy + 1));
            out[3] = uint8_t(a * (mv + 1) >> 8);
        }
    } else {
        for (int k = 0; k < colour; ++k) {
            out[k] = uint8_t(texel(ix, iy, k));
        }
        if (g.masked) {
            out[3] = uint8_t(texel(ix, iy, 3) * (MaskAt(mask, ix, iy) + 1) >> 8);
        }
    }
}

// What a draw must leave in `target`: the grid's cache placed at the (current) screen rectangle's corner.
void ReferenceDraw(CSurface& target, const RefGrid& g, const CSurface& image, const CSurface* mask,
                   int32_t left, int32_t top, int32_t width, int32_t height, int mode, int a, uint32_t key) {
    // Masked pixels carry their own alpha and are blended as format 2.
    const int format = g.masked ? 2 : image.GetFormat();
    // The covered area is limited both by the rectangle passed in and by the grid or image extent.
    // A rectangle that grew after a move therefore reads nothing past what was built.
    const int64_t vw = g.direct ? image.GetWidth() : g.width, vh = g.direct ? image.GetHeight() : g.height;
    for (int32_t y = 0; y < target.GetHeight(); ++y) {
        for (int32_t x = 0; x < target.GetWidth(); ++x) {
            const int64_t i = int64_t(x) - left, j = int64_t(y) - top;
            if (i < 0 || j < 0 || i >= width || j >= height || i >= vw || j >= vh) {
                continue;
            }
            uint8_t px[4];
            Sample(g, image, mask, i, j, px);
            blendref::BlendPixel(mode, format, a, key, px, target.GetRow(y) + x * 4);
        }
    }
}

// Random bytes fill the whole pitch, including bytes not used by the format. EXPECT is used rather
// than ASSERT because gtest's ASSERT macros only work in functions that return void.
std::shared_ptr<CSurface> Noise(int w, int h, int format, unsigned seed) {
    auto s = std::make_shared<CSurface>();
    EXPECT_FALSE(s->Init(w, h, format, 0));
    std::mt19937 random(seed);
    s->Lock();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < s->GetPitch(); ++x) {
            s->GetRow(y)[x] = uint8_t(random());
        }
    }
    s->Unlock();
    return s;
}

// Joins every row's pitch bytes, so two surfaces can be compared with one equality check.
std::vector<uint8_t> Pixels(const ISurface& s) {
    std::vector<uint8_t> out;
    for (int y = 0; y < s.GetHeight(); ++y) {
        out.insert(out.end(), s.GetRow(y), s.GetRow(y) + s.GetPitch());
    }
    return out;
}

// World matrix of a layer: translate (x, y), rotate by degrees, scale, about the origin; and its inverse
// computed as the display objects do (a float determinant).
std::pair<CAffine, CAffine> Matrices(float x, float y, float degrees, float sx, float sy) {
    // Builds [k·sx, −s·sy, x; s·sx, k·sy, y]. Entries smaller than float epsilon are set to zero,
    // so a 90-degree turn gives exact zeros instead of cosine leftovers near 1e−8.
    const float r = degrees * 3.14159265358979f / 180.0f;
    const float k = std::cos(r), s = std::sin(r);
    CAffine m{k * sx, -s * sy, x, s * sx, k * sy, y};
    for (float* v : {&m.a, &m.b, &m.c, &m.d}) {
        if (std::fabs(*v) < 1.1920929e-7f) {
            *v = 0;
        }
    }
    // The inverse is computed in float from the snapped entries, so the reference and the layer
    // get the same inverse.
    const float det = m.a * m.d - m.b * m.c;
    CAffine inv{m.d / det,  -m.b / det, (m.b * m.ty - m.d * m.tx) / det,
                -m.c / det, m.a / det,  (m.c * m.tx - m.a * m.ty) / det};
    return {m, inv};
}

struct TransformRow {
    const char* name;
    int imageFormat;
    float x, y, degrees, sx, sy;
    std::optional<CPixelRect> clip;
    bool mask;
    int mode;
    double opacity;
};

TEST(TransformedImageTest, DrawMatchesTheTranscription) {
    const TransformRow rows[] = {
        {"Translation", 2, 3, 2, 0, 1, 1, std::nullopt, false, kLayerNormal, 255},
        {"NegativeTranslation", 2, -10.25f, -3.5f, 0, 1, 1, std::nullopt, false, kLayerNormal, 255},
        {"Scale200", 2, 1, 1, 0, 2, 2, std::nullopt, false, kLayerNormal, 255},
        {"Scale150Format1", 1, 0, 0, 0, 1.5f, 1.5f, std::nullopt, false, kLayerNormal, 200},
        {"Rotate30Shrink", 2, 20, 5, 30, 0.8f, 0.8f, std::nullopt, false, kLayerAdd, 255},
        {"MirrorRotate90", 2, 30, 2, 90, -1, 1, std::nullopt, false, kLayerScreen, 128},
        {"ClipWithoutLinearPart", 2, 4, 4, 0, 1, 1, CPixelRect{3, 2, 10, 9}, false, kLayerNormal, 255},
        {"ClipBeyondTheImage", 2, 0, 0, 0, 1.25f, 1.25f, CPixelRect{15, 15, 10, 10}, false, kLayerNormal,
         255},
        {"MaskNoLinearPart", 1, 2, 1, 0, 1, 1, std::nullopt, true, kLayerNormal, 255},
        {"MaskNegativeFractionalTranslation", 2, -5.5f, -3.25f, 0, 1, 1, std::nullopt, true, kLayerNormal,
         255},
        {"ClipAndMaskBeyondTheImage", 1, 30, 20, 0, 1, 1, CPixelRect{12, -3, 14, 10}, true, kLayerAdd, 200},
        {"GreyImageClippedColourKey", 0, 3, 3, 0, 1, 1, CPixelRect{2, 2, 10, 10}, true, kLayerColourKey, 255},
        {"MaskScaled", 2, 0, 0, 10, 1.7f, 1.3f, std::nullopt, true, kLayerMultiply, 180},
        {"GreyImageColourKey", 0, 1, 1, 0, 1.5f, 1.5f, std::nullopt, false, kLayerColourKey, 255},
        {"OpacityAboveRangeDrawsAs255", 2, 0, 0, 15, 1, 1, std::nullopt, false, kLayerNormal, 300},
    };
    // Each row draws a 20 × 20 noise image onto a 48 × 40 noise target, and the reference starts
    // from a copy of the same target pixels.
    for (const TransformRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = Noise(20, 20, row.imageFormat, 5);
        auto mask = row.mask ? Noise(20, 20, kFormatGrey, 6) : nullptr;
        auto [world, inverse] = Matrices(row.x, row.y, row.degrees, row.sx, row.sy);
        CTransformedImage layer;
        const CPixelRect* clip = row.clip ? &*row.clip : nullptr;
        // Both trailing flags are true, as in every first preparation in these tests.
        layer.Prepare(image, mask, clip, world, inverse, true, true);
        auto target = Noise(48, 40, kFormatRgba, 7);
        CSurface expected;
        ASSERT_FALSE(expected.Init(48, 40, kFormatRgba, 0));
        for (int y = 0; y < 40; ++y) {
            std::copy_n(target->GetRow(y), 48 * 4, expected.GetRow(y));
        }
        // The key is taken from a real image pixel, so the colour-key rows have at least one pixel
        // that matches it.
        const uint32_t key = image->GetPixel(3, 3) & 0xFFFFFF;
        layer.Draw(*target, row.mode, row.opacity, key);
        RefGrid g = MakeGrid(*image, mask.get(), row.clip, world, inverse);
        ReferenceDraw(expected, g, *image, mask.get(), g.left, g.top, g.width, g.height, row.mode,
                      BlendOpacity(row.opacity), key);
        EXPECT_EQ(layer.UsesImageDirectly(), g.direct);
        EXPECT_EQ(layer.GetScreenRect(), (CPixelRect{g.left, g.top, g.width, g.height}));
        EXPECT_EQ(Pixels(*target), Pixels(expected));
    }
}

// A pure translation with no clip or mask needs no cache. Centres 5.5..12.5 give left 5, so image
// pixel (0,0) lands at target (5,5).
TEST(TransformedImageTest, TranslationOnlyUsesTheImageItself) {
    auto image = Noise(8, 8, kFormatRgb, 1);
    auto [world, inverse] = Matrices(5, 5, 0, 1, 1);
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    CSurface target;
    ASSERT_FALSE(target.Init(16, 16, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    EXPECT_TRUE(layer.UsesImageDirectly());
    EXPECT_EQ(layer.GetCacheSurface(), nullptr);
    EXPECT_EQ(target.GetPixel(5, 5), image->GetPixel(0, 0)) << "opaque copy of all four bytes";
}

// The centres run from −9.5 to 29.5, so the left edge is −9, and target column 0 shows image
// column 9.
TEST(TransformedImageTest, NegativeScreenLeftTruncatesTowardZero) {
    auto image = Noise(40, 4, kFormatRgb, 2);
    auto [world, inverse] = Matrices(-10, 0, 0, 1, 1);
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    EXPECT_EQ(layer.GetScreenRect().left, -9);
    CSurface target;
    ASSERT_FALSE(target.Init(8, 4, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    EXPECT_EQ(target.GetPixel(0, 0), image->GetPixel(9, 0));
}

TEST(TransformedImageTest, DoubledLayerUsesNearestTexelOnItsOuterRing) {
    auto image = Noise(4, 4, kFormatRgba, 3);
    auto [world, inverse] = Matrices(0, 0, 0, 2, 2);
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    // Pixel centres 1 ... 7: the rectangle is 1..7 (the first row and column are not drawn).
    EXPECT_EQ(layer.GetScreenRect(), (CPixelRect{1, 1, 7, 7}));
    CSurface target;
    ASSERT_FALSE(target.Init(8, 8, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    // Scaling gives the matrix a linear part, so a cache is built and sampled.
    const ISurface* cache = layer.GetCacheSurface();
    ASSERT_NE(cache, nullptr);
    // The last cache pixel samples (3.5, 3.5): its 2x2 neighbourhood leaves the image, so it is texel (3, 3).
    EXPECT_EQ(cache->GetPixel(6, 6), image->GetPixel(3, 3));
}

// Tries all 65536 fraction pairs to show that the +1 on each weight can never push four texels of
// 255 past 255, so the byte store cannot wrap.
TEST(TransformedImageTest, BilinearWeightsNeverOverflowAByte) {
    int highest = 0;
    for (int fx = 0; fx < 256; ++fx) {
        for (int fy = 0; fy < 256; ++fy) {
            const int w00 = ((255 - fx) * (256 - fy) >> 8) + 1, w10 = (fx * (256 - fy) >> 8) + 1;
            const int w01 = ((255 - fx) * (fy + 1) >> 8) + 1, w11 = (fx * (fy + 1) >> 8) + 1;
            const int sum = (255 * w00 >> 8) + (255 * w10 >> 8) + (255 * w01 >> 8) + (255 * w11 >> 8);
            highest = std::max(highest, sum);
        }
    }
    EXPECT_EQ(highest, 255);
}

// At this zoom the image would cover about a million pixels on each side. The cache must stay
// within the 64 × 48 target and still match the reference, which samples the full grid.
TEST(TransformedImageTest, HugeZoomBuildsNoMoreThanTheTarget) {
    auto image = Noise(100, 100, kFormatRgba, 4);
    auto [world, inverse] = Matrices(-5000, -7000, 0, 10000, 10000); // 1 000 000 %
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    CSurface target;
    ASSERT_FALSE(target.Init(64, 48, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    ASSERT_NE(layer.GetCacheSurface(), nullptr);
    EXPECT_LE(layer.GetCacheSurface()->GetWidth(), 64);
    EXPECT_LE(layer.GetCacheSurface()->GetHeight(), 48);
    CSurface expected;
    ASSERT_FALSE(expected.Init(64, 48, kFormatRgba, 0));
    const RefGrid g = MakeGrid(*image, nullptr, std::nullopt, world, inverse);
    ReferenceDraw(expected, g, *image, nullptr, g.left, g.top, g.width, g.height, kLayerNormal, 255, 0);
    EXPECT_EQ(Pixels(target), Pixels(expected));
}

// The first draw builds only the part of the 2560-pixel square that covers the target.
TEST(TransformedImageTest, MovingAPartlyBuiltCacheKeepsItsSamplingGrid) {
    auto image = Noise(64, 64, kFormatRgba, 8);
    auto [world, inverse] = Matrices(-100.3f, -80.6f, 0, 40, 40); // a 2560-pixel square: built in parts
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    const RefGrid g = MakeGrid(*image, nullptr, std::nullopt, world, inverse);
    CSurface target;
    ASSERT_FALSE(target.Init(32, 32, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    EXPECT_LE(layer.GetCacheSurface()->GetWidth(), 32);
    // Only the position changes: the screen rectangle moves, the grid stays.
    auto [moved, movedInverse] = Matrices(-1377.8f, -1391.1f, 0, 40, 40);
    // The grid kept from the first matrix is used for the reference below, and a second build
    // covers the newly visible part on that same grid.
    layer.Prepare(image, nullptr, nullptr, moved, movedInverse, true, false);
    // Init is called again so that the second draw lands on a new target.
    ASSERT_TRUE(target.Init(32, 32, kFormatRgba, 0) == false);
    layer.Draw(target, kLayerNormal, 255, 0);
    CSurface expected;
    ASSERT_FALSE(expected.Init(32, 32, kFormatRgba, 0));
    const CPixelRect screen = layer.GetScreenRect();
    ReferenceDraw(expected, g, *image, nullptr, screen.left, screen.top, screen.width, screen.height,
                  kLayerNormal, 255, 0);
    EXPECT_EQ(Pixels(target), Pixels(expected));
    EXPECT_EQ(layer.GetBuildCount(), 2u);
}

TEST(TransformedImageTest, MoveThatWidensTheScreenRectangleReadsOnlyTheCache) {
    auto image = Noise(10, 10, kFormatRgba, 12);
    // Centres at 0.25 ... 13.75: the rectangle is 0..13 (14 wide), and the cache is built 14 wide.
    auto [world, inverse] = Matrices(-0.5f, -0.5f, 0, 1.5f, 1.5f);
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    const RefGrid g = MakeGrid(*image, nullptr, std::nullopt, world, inverse);
    // Moved by half a pixel: centres at 0.75 ... 14.25, the rectangle 0..14 is 15 wide.
    auto [moved, movedInverse] = Matrices(0, 0, 0, 1.5f, 1.5f);
    layer.Prepare(image, nullptr, nullptr, moved, movedInverse, true, false);
    CSurface target, expected;
    ASSERT_FALSE(target.Init(20, 20, kFormatRgba, 0));
    ASSERT_FALSE(expected.Init(20, 20, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    const CPixelRect screen = layer.GetScreenRect();
    EXPECT_EQ(g.width, 14);
    EXPECT_EQ(screen.width, 15);
    ReferenceDraw(expected, g, *image, nullptr, screen.left, screen.top, screen.width, screen.height,
                  kLayerNormal, 255, 0);
    EXPECT_EQ(Pixels(target), Pixels(expected));
}

TEST(TransformedImageTest, TinyScaleDrawsWithoutOverflow) {
    auto image = Noise(16, 16, kFormatRgba, 9);
    // A scale of 1/65536 squeezes the image into one pixel at (3,3). One screen pixel then steps
    // 65536 source pixels, which is 2^32 in 16.16 and needs the 64-bit grid. The covered pixel
    // samples near source (0,0).
    CAffine world{1.0f / 65536, 0, 3, 0, 1.0f / 65536, 3};
    CAffine inverse{65536, 0, -3 * 65536.0f, 0, 65536, -3 * 65536.0f};
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    CSurface target;
    ASSERT_FALSE(target.Init(8, 8, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    CSurface expected;
    ASSERT_FALSE(expected.Init(8, 8, kFormatRgba, 0));
    const RefGrid g = MakeGrid(*image, nullptr, std::nullopt, world, inverse);
    ReferenceDraw(expected, g, *image, nullptr, g.left, g.top, g.width, g.height, kLayerNormal, 255, 0);
    EXPECT_EQ(Pixels(target), Pixels(expected));
}

TEST(TransformedImageTest, EmptyOrOutsideClipDrawsNothing) {
    auto image = Noise(20, 20, kFormatRgba, 10);
    auto [world, inverse] = Matrices(0, 0, 0, 1, 1);
    // The clips are one of zero width, one of negative height and one entirely outside the 20 × 20
    // image. Each must leave the zeroed target unchanged.
    for (CPixelRect clip : {CPixelRect{0, 0, 0, 5}, CPixelRect{2, 2, 5, -1}, CPixelRect{40, 40, 5, 5}}) {
        CTransformedImage layer;
        layer.Prepare(image, nullptr, &clip, world, inverse, true, true);
        CSurface target;
        ASSERT_FALSE(target.Init(16, 16, kFormatRgba, 0));
        layer.Draw(target, kLayerNormal, 255, 0);
        EXPECT_EQ(Pixels(target), std::vector<uint8_t>(16 * 16 * 4, 0));
    }
}

TEST(TransformedImageTest, EditedImageIsRebuiltWithoutAContentFlag) {
    auto image = Noise(10, 10, kFormatRgba, 11);
    auto [world, inverse] = Matrices(0, 0, 0, 1.5f, 1.5f);
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    CSurface target;
    ASSERT_FALSE(target.Init(16, 16, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    // With both flags false and the same image, matrix and pixels, the second draw reuses the
    // cache.
    layer.Prepare(image, nullptr, nullptr, world, inverse, false, false);
    layer.Draw(target, kLayerNormal, 255, 0);
    EXPECT_EQ(layer.GetBuildCount(), 1u) << "nothing changed";
    // Fill raises the image's generation (see the surface tests), and the layer rebuilds even
    // though both flags are false.
    image->Fill(0xFF0000FF); // edited in place, as a pixel tag would
    layer.Prepare(image, nullptr, nullptr, world, inverse, false, false);
    layer.Draw(target, kLayerNormal, 255, 0);
    EXPECT_EQ(layer.GetBuildCount(), 2u);
    // The same as a layer that never saw the old pixels.
    CTransformedImage fresh;
    fresh.Prepare(image, nullptr, nullptr, world, inverse, true, true);
    CSurface a, b;
    ASSERT_FALSE(a.Init(16, 16, kFormatRgba, 0));
    ASSERT_FALSE(b.Init(16, 16, kFormatRgba, 0));
    layer.Draw(a, kLayerNormal, 255, 0);
    fresh.Draw(b, kLayerNormal, 255, 0);
    EXPECT_EQ(Pixels(a), Pixels(b));
    // After the fill, the low byte of every image pixel is 0xFF, so the drawn pixel's low byte
    // must be close to that.
    EXPECT_GT(a.GetPixel(8, 8) & 0xFF, 0xF0u);
}

// ---- Extreme matrices: screen rectangles are computed in 64 bits and clipped. ----

// The inverse of an affine map in double precision, rounded once to float.
CAffine Inverse(const CAffine& m) {
    // Working in double and rounding only once keeps entries like −1e10 and 1e7 accurate in the
    // inverse, where Matrices' float determinant would lose precision.
    const double a = m.a, b = m.b, c = m.c, d = m.d, tx = m.tx, ty = m.ty;
    const double det = a * d - b * c;
    return CAffine{float(d / det),  float(-b / det), float((b * ty - d * tx) / det),
                   float(-c / det), float(a / det),  float((c * tx - a * ty) / det)};
}

// Covered means every target pixel shows the grey. Nothing means the target stays all zero.
// Anything means only the range and size checks apply.
enum class Shows { Covered, Nothing, Anything };

struct ExtremeRow {
    const char* name;
    int32_t imageWidth, imageHeight;
    CAffine world;
    Shows shows;
};

TEST(TransformedImageTest, ExtremeMatricesKeepRectanglesInRange) {
    constexpr float kHuge = 2147483647.0f / 65536.0f; // the largest 16.16 scale, 3276800 %
    const float anchor = 2147483647.0f;               // the largest anchor, scaled about itself
    const ExtremeRow rows[] = {
        // Pixel centres from far left of -2^30 to far right of 2^30: the width alone is beyond int32.
        {"WiderThanTheWindowBothWays", 2000, 10, {1e7f, 0, -1e10f, 0, 1, 0}, Shows::Anything},
        {"TallerThanTheWindowBothWays", 10, 2000, {1, 0, 0, 0, 1e7f, -1e10f}, Shows::Anything},
        // A layer and the root both at 3276800 %, the layer centred on the screen.
        {"LayerAndRootAtTheLargestScale",
         1280,
         720,
         {kHuge * kHuge, 0, 32 - 640 * kHuge * kHuge, 0, kHuge * kHuge, 24 - 360 * kHuge * kHuge},
         Shows::Covered},
        {"LargestScaleAboutTheLargestAnchor",
         1280,
         720,
         {kHuge, 0, anchor - anchor * kHuge, 0, kHuge, anchor - anchor * kHuge},
         Shows::Nothing},
        {"HugeLeft", 16, 16, {1, 0, 3e9f, 0, 1, 0}, Shows::Nothing},
        {"HugeNegativeTop", 16, 16, {1, 0, 0, 0, 1, -3e9f}, Shows::Nothing},
        {"HugeLeftScaledBackOver", 16, 16, {1e9f, 0, -3e9f, 0, 1e9f, -4e9f}, Shows::Covered},
        {"Rotated45AtAHugeScale", 64, 64, {7e7f, -7e7f, 32, 7e7f, 7e7f, 24}, Shows::Anything},
        // A shear that spans the window with a steep inverse (steps near 2^40 in 16.16).
        {"ShearWithASteepInverse", 100, 100, {1e-7f, 1e7f, -5e8f, 0, 1, 0}, Shows::Anything},
        {"TinyByHugeRotated",
         64,
         64,
         {1e-6f * 0.866f, -1e6f * 0.5f, 30, 1e-6f * 0.5f, 1e6f * 0.866f, 20},
         Shows::Anything},
    };
    constexpr int32_t kTargetWidth = 64, kTargetHeight = 48;
    for (const ExtremeRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = std::make_shared<CSurface>();
        ASSERT_FALSE(image->Init(row.imageWidth, row.imageHeight, kFormatRgb, 0));
        image->Fill(0xFF808080);
        CTransformedImage layer;
        // The fill is 0x80 grey, and the green byte is later accepted within 0x7E..0x82 to allow
        // for blend rounding.
        layer.Prepare(image, nullptr, nullptr, row.world, Inverse(row.world), true, true);
        const CPixelRect screen = layer.GetScreenRect();
        // Whatever the matrix, the rectangle must stay within the ±2^30 coordinate window.
        EXPECT_GE(int64_t{screen.left}, -(int64_t{1} << 30));
        EXPECT_GE(int64_t{screen.top}, -(int64_t{1} << 30));
        EXPECT_LE(screen.Right(), int64_t{1} << 30);
        EXPECT_LE(screen.Bottom(), int64_t{1} << 30);
        CSurface target;
        ASSERT_FALSE(target.Init(kTargetWidth, kTargetHeight, kFormatRgba, 0));
        layer.Draw(target, kLayerNormal, 255, 0);
        if (const ISurface* cache = layer.GetCacheSurface()) {
            // Any kept cache is at most 2^20 pixels, however large the layer would be on screen.
            EXPECT_LE(uint64_t(cache->GetWidth()) * uint64_t(cache->GetHeight()), 1u << 20);
        }
        int covered = 0;
        for (int32_t y = 0; y < kTargetHeight; ++y) {
            for (int32_t x = 0; x < kTargetWidth; ++x) {
                const uint32_t green = (target.GetPixel(x, y) >> 8) & 0xFF;
                covered += green >= 0x7E && green <= 0x82;
            }
        }
        if (row.shows == Shows::Covered) {
            EXPECT_EQ(covered, kTargetWidth * kTargetHeight);
        } else if (row.shows == Shows::Nothing) {
            EXPECT_EQ(Pixels(target), std::vector<uint8_t>(kTargetWidth * kTargetHeight * 4, 0));
        }
    }
}

// A rectangle cut by the coordinate window keeps no sampling grid across a move: the moved layer shows
// what a layer prepared at the new place shows.
TEST(TransformedImageTest, MovingAClippedRectangleShowsTheNewPlace) {
    auto image = Noise(400, 4, kFormatRgb, 13);
    // Scaled 1e7 wide, the pixel centres span about −3.895e9 to 9.5e7 before the move and −3.495e9
    // to 4.95e8 after it. Both left edges are cut at the window, by different amounts.
    const CAffine at{1e7f, 0, -3.9e9f, 0, 10, 0};
    // At the new place, target column 0 maps to source x 350, which lies inside the 400-pixel
    // image.
    const CAffine moved{1e7f, 0, -3.5e9f, 0, 10, 0};
    CTransformedImage layer;
    layer.Prepare(image, nullptr, nullptr, at, Inverse(at), true, true);
    CSurface target;
    ASSERT_FALSE(target.Init(16, 8, kFormatRgba, 0));
    layer.Draw(target, kLayerNormal, 255, 0);
    layer.Prepare(image, nullptr, nullptr, moved, Inverse(moved), true, false);
    layer.Draw(target, kLayerNormal, 255, 0);
    CTransformedImage fresh;
    fresh.Prepare(image, nullptr, nullptr, moved, Inverse(moved), true, true);
    CSurface expected;
    ASSERT_FALSE(expected.Init(16, 8, kFormatRgba, 0));
    fresh.Draw(expected, kLayerNormal, 255, 0);
    EXPECT_EQ(Pixels(target), Pixels(expected));
    EXPECT_NE(target.GetPixel(0, 6), 0u); // rows 5 and below show the image
}

// ---- The shared memory budget of transformed images. ----

// A rotated 40x40 layer in a 64x64 target, one per seed.
struct RotatedLayer {
    std::shared_ptr<CSurface> image;
    std::unique_ptr<CTransformedImage> layer;
};

// Every layer gets the same rotated and scaled matrix, so their caches are the same size, and each
// layer has different noise.
std::vector<RotatedLayer> RotatedLayers(int count, const std::shared_ptr<CTransformedImageBudget>& budget) {
    std::vector<RotatedLayer> layers;
    for (int i = 0; i < count; ++i) {
        RotatedLayer l{Noise(40, 40, kFormatRgba, 100 + unsigned(i)),
                       std::make_unique<CTransformedImage>(budget)};
        auto [world, inverse] = Matrices(30, 4, 20, 1.1f, 0.9f);
        l.layer->Prepare(l.image, nullptr, nullptr, world, inverse, true, true);
        layers.push_back(std::move(l));
    }
    return layers;
}

// Bytes of every cache that is kept, whatever the budget's own count says.
uint64_t CacheBytes(const std::vector<RotatedLayer>& layers) {
    uint64_t bytes = 0;
    for (const RotatedLayer& l : layers) {
        bytes += l.layer->GetCacheSurface() ? l.layer->GetCacheSurface()->GetByteSize() : 0;
    }
    return bytes;
}

uint64_t Builds(const std::vector<RotatedLayer>& layers) {
    uint64_t builds = 0;
    for (const RotatedLayer& l : layers) {
        builds += l.layer->GetBuildCount();
    }
    return builds;
}

// The bytes of one layer's cache.
uint64_t OneCacheBytes() {
    auto layers = RotatedLayers(1, nullptr);
    CSurface target;
    EXPECT_FALSE(target.Init(64, 64, kFormatRgba, 0));
    layers[0].layer->Draw(target, kLayerNormal, 255, 0);
    EXPECT_NE(layers[0].layer->GetCacheSurface(), nullptr);
    return CacheBytes(layers);
}

// With room for 5 caches, 60 layers drawn over three frames must give the same pixels as unlimited
// layers, and kept bytes must never pass 5 caches.
TEST(TransformedImageBudgetTest, ManyRotatedLayersStayWithinTheBudgetAndDrawTheSamePixels) {
    const uint64_t one = OneCacheBytes();
    ASSERT_GT(one, 0u);
    auto budget = std::make_shared<CTransformedImageBudget>(5 * one);
    auto layers = RotatedLayers(60, budget);
    auto unlimited = RotatedLayers(60, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        for (size_t i = 0; i < layers.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << ", layer " << i);
            auto target = Noise(64, 64, kFormatRgba, 7);
            auto expected = Noise(64, 64, kFormatRgba, 7);
            layers[i].layer->Draw(*target, kLayerNormal, 200, 0);
            unlimited[i].layer->Draw(*expected, kLayerNormal, 200, 0);
            ASSERT_EQ(Pixels(*target), Pixels(*expected));
            ASSERT_LE(CacheBytes(layers), 5 * one);
            ASSERT_EQ(budget->GetKeptBytes(), CacheBytes(layers));
        }
    }
    EXPECT_EQ(budget->GetKeptCount(), 5u);
    EXPECT_EQ(CacheBytes(unlimited), 60 * one) << "without a budget every layer keeps its cache";
    // Destroying the layers must return every kept byte and entry to the budget.
    layers.clear();
    EXPECT_EQ(budget->GetKeptBytes(), 0u);
    EXPECT_EQ(budget->GetKeptCount(), 0u);
}

TEST(TransformedImageBudgetTest, LeastRecentlyDrawnIsDroppedFirst) {
    const uint64_t one = OneCacheBytes();
    auto budget = std::make_shared<CTransformedImageBudget>(2 * one);
    auto layers = RotatedLayers(3, budget);
    CSurface target;
    ASSERT_FALSE(target.Init(64, 64, kFormatRgba, 0));
    // With room for two caches, drawing 2 needs space, and 1 is dropped because it was drawn
    // longest ago. Layer 0 is built only once.
    for (int i : {0, 1, 0, 2}) { // 0 is drawn again after 1: 1 is the least recently drawn when 2 comes
        layers[size_t(i)].layer->Draw(target, kLayerNormal, 255, 0);
    }
    EXPECT_NE(layers[0].layer->GetCacheSurface(), nullptr);
    EXPECT_EQ(layers[1].layer->GetCacheSurface(), nullptr);
    EXPECT_NE(layers[2].layer->GetCacheSurface(), nullptr);
    EXPECT_EQ(layers[0].layer->GetBuildCount(), 1u);
}

// Frames that draw ten layers when four fit: after the first frame the same four stay cached and only
// the other six are built again each frame (dropping the least recently drawn among all ten would
// rebuild every layer in every frame).
TEST(TransformedImageBudgetTest, FramesOfMoreLayersThanFitRebuildOnlyTheRest) {
    const uint64_t one = OneCacheBytes();
    auto budget = std::make_shared<CTransformedImageBudget>(4 * one);
    auto layers = RotatedLayers(10, budget);
    CSurface target;
    ASSERT_FALSE(target.Init(64, 64, kFormatRgba, 0));
    std::vector<uint64_t> buildsPerFrame;
    for (int frame = 0; frame < 5; ++frame) {
        const uint64_t before = Builds(layers);
        for (RotatedLayer& l : layers) {
            l.layer->Draw(target, kLayerNormal, 255, 0);
            ASSERT_LE(budget->GetKeptBytes(), 4 * one);
        }
        // The builds of each frame are the rise in the total count during that frame.
        buildsPerFrame.push_back(Builds(layers) - before);
    }
    EXPECT_EQ(buildsPerFrame, (std::vector<uint64_t>{10, 6, 6, 6, 6}));
    EXPECT_EQ(budget->GetKeptCount(), 4u);
}

TEST(TransformedImageBudgetTest, ImageLargerThanTheBudgetStillDraws) {
    const uint64_t one = OneCacheBytes();
    // With half a cache of budget, nothing can be kept, yet every frame must still draw the same
    // pixels as the unlimited layer.
    auto budget = std::make_shared<CTransformedImageBudget>(one / 2);
    auto layers = RotatedLayers(1, budget);
    auto unlimited = RotatedLayers(1, nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        CSurface target, expected;
        ASSERT_FALSE(target.Init(64, 64, kFormatRgba, 0));
        ASSERT_FALSE(expected.Init(64, 64, kFormatRgba, 0));
        layers[0].layer->Draw(target, kLayerNormal, 255, 0);
        unlimited[0].layer->Draw(expected, kLayerNormal, 255, 0);
        EXPECT_EQ(Pixels(target), Pixels(expected));
        EXPECT_NE(Pixels(target), std::vector<uint8_t>(64 * 64 * 4, 0));
        EXPECT_EQ(budget->GetKeptBytes(), 0u);
        EXPECT_EQ(layers[0].layer->GetCacheSurface(), nullptr);
    }
}

TEST(TransformedImageBudgetTest, NewContentAndResetGiveTheirBytesBack) {
    const uint64_t one = OneCacheBytes();
    auto budget = std::make_shared<CTransformedImageBudget>(4 * one);
    auto layers = RotatedLayers(2, budget);
    CSurface target;
    ASSERT_FALSE(target.Init(64, 64, kFormatRgba, 0));
    layers[0].layer->Draw(target, kLayerNormal, 255, 0);
    layers[1].layer->Draw(target, kLayerNormal, 255, 0);
    EXPECT_EQ(budget->GetKeptBytes(), 2 * one);
    // Preparing layer 0 again with a 45-degree turn and both flags true drops its cache and
    // returns one cache of bytes. Reset then returns layer 1's bytes.
    auto [world, inverse] = Matrices(30, 4, 45, 1.1f, 0.9f);
    layers[0].layer->Prepare(layers[0].image, nullptr, nullptr, world, inverse, true, true);
    EXPECT_EQ(budget->GetKeptBytes(), one);
    layers[1].layer->Reset();
    EXPECT_EQ(budget->GetKeptBytes(), 0u);
    EXPECT_EQ(budget->GetKeptCount(), 0u);
}

TEST(TransformedImageBudgetTest, LimitIsAQuarterOfTheImageCacheWithinBounds) {
    // The limit is a quarter of the image cache limit, kept between 64 MiB and 512 MiB. For
    // example, 8 GiB / 4 = 2 GiB is capped to 512 MiB, and 100 MiB / 4 = 25 MiB is raised to 64
    // MiB.
    EXPECT_EQ(TransformedImageLimit(8ull << 30), 512ull << 20);
    EXPECT_EQ(TransformedImageLimit(1ull << 30), 256ull << 20);
    EXPECT_EQ(TransformedImageLimit(0), 64ull << 20);
    EXPECT_EQ(TransformedImageLimit(100ull << 20), 64ull << 20);
}

} // namespace
} // namespace vordane
