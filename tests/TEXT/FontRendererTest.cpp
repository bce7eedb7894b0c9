/*
 * Exercises CFontRenderer with a fake glyph source and a glyph cache. Fixture wires the two
 * together. Select turns a Style bit set into SelectFont arguments plus the shadow and outline
 * switches. Render asks for one character code and yields a CClippedSurface, a rectangle inside a
 * shared atlas surface. A row table checks the size and ARGB pixels of each compositing pass.
 * Further tests cover charset decoding in GetCharCode, shelf packing and surface growth in the
 * atlas, the memory budget and cache key, line metrics far outside the cell, and CBitmapSource,
 * which serves bitmaps of any shape, pitch and row order.
 */
#include "TEXT/FontRenderer.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/CharSet.h"
#include "TEXT/FakeGlyphSource.h"
#include "TEXT/GlyphCache.h"
#include "TEXT/GlyphCompositing.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::CFakeGlyphSource;
using CClipped = CFontRenderer::CClippedSurface;

// Colours of the tables: glyph R 255 G 128 B 64, shadow R 16 G 32 B 48, outline R 64 G 128 B 192.
constexpr uint32_t kColor = 0xFF8040;
constexpr uint32_t kShadowColor = 0x102030;
constexpr uint32_t kOutlineColor = 0x4080C0;

constexpr uint16_t kA = 0x41;           // 12 x 24 ink at size 24 in the fake
constexpr uint16_t kHiraganaA = 0x82A0; // "あ" in Shift_JIS: 24 x 24

// Style bits as Fixture::Select reads them: bold, underline and strikeout go to SelectFont, while
// shadow and outline go to SetShadow and SetOutline; Select always passes italic as false.
enum Style : uint32_t {
    kPlain = 0,
    kBold = 0x01,
    kUnderline = 0x04,
    kStrikeout = 0x08,
    kShadow = 0x10,
    kOutline = 0x20,
};

// Holds the source and cache by shared pointer next to the renderer, so tests can inspect what the
// source opened and what the cache holds after rendering.
struct Fixture {
    std::shared_ptr<CFakeGlyphSource> source;
    std::shared_ptr<CGlyphCache> cache;
    CFontRenderer renderer;

    // Default arguments give the fake's default settings, a fresh empty cache and Shift_JIS
    // decoding.
    explicit Fixture(CFakeGlyphSource::Settings settings = {}, int charset = kCharsetShiftJis)
        : Fixture(std::make_shared<CFakeGlyphSource>(std::move(settings)), std::make_shared<CGlyphCache>(),
                  charset) {}
    // The renderer's initializer reads the source and cache members, so they must be declared, and
    // thus initialized, before renderer; reordering the fields would hand it moved-from, empty
    // pointers.
    Fixture(std::shared_ptr<CFakeGlyphSource> src, std::shared_ptr<CGlyphCache> glyphs, int charset)
        : source(std::move(src)), cache(std::move(glyphs)),
          renderer(source, std::make_shared<CSurfaceFactory>(), cache) {
        renderer.SetCharset(charset);
    }

    // Returns SelectFont's result unchanged: false for each successful system-font selection in
    // these tests, true for an unknown face, hence ASSERT_FALSE around ordinary calls. Shadow and
    // outline are set after selection, which keeps them.
    bool Select(uint32_t style, uint8_t size = 24, const std::string& face = "Gothic") {
        bool failed = renderer.SelectFont(false, face, size, (style & kBold) != 0, false,
                                          (style & kUnderline) != 0, (style & kStrikeout) != 0);
        renderer.SetShadow((style & kShadow) != 0);
        renderer.SetOutline((style & kOutline) != 0);
        return failed;
    }
    // Shadow and outline colours stay fixed. The glyph colour is a parameter because different
    // colours make separate cache entries, which the atlas tests use to place many copies of one
    // character.
    CClipped Render(uint16_t code, uint32_t color = kColor) {
        return renderer.RenderGlyph(code, color, kShadowColor, kOutlineColor);
    }
};

// The pixel at (x, y) of a glyph image as 0xAARRGGBB.
uint32_t At(const CClipped& image, int32_t x, int32_t y) {
    // A probe outside the glyph's rectangle fails the test but is still read. Adding rect.left and
    // rect.top turns glyph coordinates into atlas coordinates, since neighbouring glyphs share the
    // surface.
    EXPECT_TRUE(x >= 0 && y >= 0 && x < image.rect.width && y < image.rect.height) << x << "," << y;
    return image.surface->GetPixel(image.rect.left + x, image.rect.top + y);
}

// One expected pixel: its position relative to the glyph rectangle and its 0xAARRGGBB value.
struct Probe {
    int32_t x, y;
    uint32_t argb;
};

struct PassRow {
    const char* name;
    // Passed to SetCharset: rows named EucJp use 1, the Utf8 rows use 2, and the rest use 0.
    int charset;
    uint32_t style;
    uint8_t coverage; // 0-64 of the fake
    uint16_t code;
    int32_t width, height; // 0 x 0: no image
    std::vector<Probe> probes;
};

// Expected pixels worked out from the pass rules with the table's colours:
//  coverage 64 -> a = 255, coverage 32 -> a = 128;
//  shadow a=255: (48*255>>8, 32*255>>8, 16*255>>8) = B 47 G 31 R 15 -> 0xFF0F1F2F;
//  shadow a=128: B 24 G 16 R 8 -> 0x80081018;
//  outline m=255: B 191 G 127 R 63 -> 0xFF3F7FBF; m=128: B 96 G 64 R 32 -> 0x80204060;
//  glyph a=128 over clear: alpha 128, R 127/(128/255.0) = 253, G 64/.. = 127, B 32/.. = 63 -> 0x80FD7F3F;
//  glyph a=128 over shadow a=128: alpha 128 + (127*128>>8) = 191,
//    B (32 + (24*127>>8)) / (191/255.0) = 57, G (64 + 7) / .. = 94, R (127 + 3) / .. = 173 -> 0xBFAD5E39;
//  glyph a=128 over outline m=128: alpha 191, B (32 + 47)/.. = 105, G (64 + 31)/.. = 126, R (127 + 15)/.. =
//    189 -> 0xBFBD7E69;
//  outline m=0 laid over shadow a=255 (source-over): B 47*255>>8 = 46, G 30, R 14, alpha 255*255>>8 = 254
//    -> 0xFE0E1E2E; over shadow a=128: B 23 G 15 R 7 alpha 127 -> 0x7F070F17;
//  outline m=128 over shadow a=128, then glyph a=128: alpha 128 + (127*((128 + (127*128>>8)))>>8) = 222,
//    -> 0xDEA57161.
const std::vector<PassRow>& PassRows() {
    // Built once and shared by reference. Sizes follow from the fake's 12 x 24 ink. A shadow adds
    // one pixel right and down (13 x 25). An outline adds one pixel on every side (14 x 26, ink
    // from (1, 1)). Both together add three (15 x 27); the shadow is then the ink moved two
    // pixels, so column 14 is clear down to row 2 and lit from row 3. At size 24 the underline
    // falls on row 22 and the strikeout on row 12, drawn at full alpha even over coverage-32 ink.
    static const std::vector<PassRow> rows = {
        {"PlainIsStraightColour", 0, kPlain, 64, kA, 12, 24, {{0, 0, 0xFFFF8040}, {11, 23, 0xFFFF8040}}},
        {"PlainKeepsCoverageAsAlpha", 0, kPlain, 32, kA, 12, 24, {{5, 5, 0x80FF8040}, {11, 23, 0x80FF8040}}},
        {"FullWidthGlyph", 0, kPlain, 64, kHiraganaA, 24, 24, {{0, 0, 0xFFFF8040}, {23, 23, 0xFFFF8040}}},
        {"ShadowOneRightOneDown",
         0,
         kShadow,
         64,
         kA,
         13,
         25,
         {{0, 0, 0xFFFF8040},
          {11, 23, 0xFFFF8040},
          {12, 24, 0xFF0F1F2F},
          {12, 0, 0},
          {0, 24, 0},
          {12, 1, 0xFF0F1F2F}}},
        {"ShadowDividesByTheNewAlpha",
         0,
         kShadow,
         32,
         kA,
         13,
         25,
         {{0, 0, 0x80FD7F3F}, {5, 5, 0xBFAD5E39}, {12, 24, 0x80081018}}},
        {"OutlineRing",
         0,
         kOutline,
         64,
         kA,
         14,
         26,
         {{0, 0, 0xFF3F7FBF},
          {13, 25, 0xFF3F7FBF},
          {0, 12, 0xFF3F7FBF},
          {1, 1, 0xFFFF8040},
          {12, 24, 0xFFFF8040}}},
        {"OutlineRingPartialCoverage",
         0,
         kOutline,
         32,
         kA,
         14,
         26,
         {{0, 0, 0x80204060}, {13, 25, 0x80204060}, {1, 1, 0xBFBD7E69}}},
        {"ShadowAndOutlineThreeLarger",
         0,
         kShadow | kOutline,
         64,
         kA,
         15,
         27,
         {{0, 0, 0xFF3F7FBF},
          {1, 1, 0xFFFF8040},
          {12, 24, 0xFFFF8040},
          {13, 25, 0xFF3F7FBF},
          {14, 26, 0xFE0E1E2E},
          {14, 3, 0xFE0E1E2E},
          {14, 2, 0},
          {3, 26, 0xFE0E1E2E},
          {2, 26, 0}}},
        {"ShadowAndOutlinePartialCoverage",
         0,
         kShadow | kOutline,
         32,
         kA,
         15,
         27,
         {{0, 0, 0x80204060}, {1, 1, 0xBFBD7E69}, {3, 3, 0xDEA57161}, {14, 26, 0x7F070F17}}},
        {"UnderlineRow",
         0,
         kUnderline,
         32,
         kA,
         12,
         24,
         {{3, 22, 0xFFFF8040}, {3, 21, 0x80FF8040}, {3, 23, 0x80FF8040}}},
        {"StrikeoutRow",
         0,
         kStrikeout,
         32,
         kA,
         12,
         24,
         {{3, 12, 0xFFFF8040}, {3, 11, 0x80FF8040}, {3, 13, 0x80FF8040}}},
        {"SpaceIsAverageWidthAndClear", 0, kPlain, 64, 0x20, 12, 24, {{0, 0, 0}, {11, 22, 0}, {11, 23, 0}}},
        {"FullWidthSpaceIsTwiceAndClear", 0, kPlain, 64, 0x8140, 24, 24, {{0, 0, 0}, {23, 22, 0}}},
        {"SpaceShowsTheUnderline",
         0,
         kUnderline,
         64,
         0x20,
         12,
         24,
         {{0, 22, 0xFFFF8040}, {11, 22, 0xFFFF8040}, {0, 21, 0}, {0, 23, 0}}},
        {"FullWidthSpaceShowsTheStrikeout",
         0,
         kStrikeout,
         64,
         0x8140,
         24,
         24,
         {{23, 12, 0xFFFF8040}, {0, 11, 0}, {0, 13, 0}}},
        {"UnderlinedSpaceWithOutline",
         0,
         kUnderline | kOutline,
         64,
         0x20,
         14,
         26,
         {{0, 22, 0xFF3F7FBF}, {0, 23, 0xFFFF8040}, {13, 24, 0xFF3F7FBF}, {0, 21, 0}, {0, 25, 0}}},
        {"UnderlinedSpaceWithShadow",
         0,
         kUnderline | kShadow,
         64,
         0x20,
         13,
         25,
         {{0, 22, 0xFFFF8040}, {12, 23, 0xFF102030}, {0, 21, 0}, {0, 24, 0}}},
        {"CodeZeroHasNoImage", 0, kPlain, 64, 0, 0, 0, {}},
        {"EucJpGlyphsHaveNoImage", 1, kPlain, 64, kA, 0, 0, {}},
        {"EucJpKanaHasNoImage", 1, kPlain, 64, 0xA4A2, 0, 0, {}},
        {"EucJpSpace", 1, kUnderline, 64, 0x20, 12, 24, {{0, 22, 0xFFFF8040}, {0, 0, 0}}},
        {"EucJpFullWidthSpace", 1, kPlain, 64, 0x8140, 24, 24, {{0, 0, 0}}},
        {"Utf8FullWidthSpaceIsU3000", 2, kPlain, 64, 0x3000, 24, 24, {{0, 0, 0}}},
        {"Utf8CodeIsTheUtf16Unit", 2, kPlain, 64, 0x3042, 24, 24, {{0, 0, 0xFFFF8040}}},
        {"Utf8Code8140IsAGlyph", 2, kPlain, 64, 0x8140, 24, 24, {{0, 0, 0xFFFF8040}}},
        {"ShiftJisCode3000IsNoCharacter", 0, kPlain, 64, 0x3000, 0, 0, {}},
    };
    return rows;
}

// Each row gets its own fixture, so no cache entry from an earlier row can answer a later lookup;
// rows with width 0 only check that no image comes back.
TEST(FontRendererTest, PassesTable) {
    for (const PassRow& row : PassRows()) {
        SCOPED_TRACE(row.name);
        CFakeGlyphSource::Settings settings;
        settings.coverage = row.coverage;
        Fixture f(settings, row.charset);
        ASSERT_FALSE(f.Select(row.style));
        CClipped image = f.Render(row.code);
        if (row.width == 0) {
            EXPECT_TRUE(image.Empty());
            continue;
        }
        ASSERT_FALSE(image.Empty());
        EXPECT_EQ(image.rect.width, row.width);
        EXPECT_EQ(image.rect.height, row.height);
        for (const Probe& p : row.probes) {
            EXPECT_EQ(At(image, p.x, p.y), p.argb) << "at " << p.x << "," << p.y;
        }
    }
}

// An empty face name is not reported as a failure but selects nothing: no face is opened, and even
// a space yields no image.
TEST(FontRendererTest, EmptyFaceHasNoImageAndOpensNothing) {
    Fixture f;
    EXPECT_FALSE(f.Select(kPlain, 24, ""));
    EXPECT_TRUE(f.Render(kA).Empty());
    EXPECT_TRUE(f.Render(0x20).Empty());
    EXPECT_TRUE(f.source->opened.empty());
}

// settings.unknown names faces the fake refuses; selecting one reports failure and leaves both
// glyphs and spaces without images.
TEST(FontRendererTest, UnknownFaceFailsAndDrawsNothing) {
    CFakeGlyphSource::Settings settings;
    settings.unknown = {"Nowhere"};
    Fixture f(settings);
    EXPECT_TRUE(f.Select(kPlain, 24, "Nowhere"));
    EXPECT_TRUE(f.Render(kA).Empty());
    EXPECT_TRUE(f.Render(0x20).Empty());
}

// Size 0 is not reported as a failure, yet no face is opened, every code including spaces gives no
// image, and no atlas memory is taken, even with the shadow, outline and underline passes enabled.
TEST(FontRendererTest, SizeZeroSelectsNoFont) {
    Fixture f;
    EXPECT_FALSE(f.Select(kUnderline | kShadow | kOutline, 0));
    EXPECT_TRUE(f.source->opened.empty());
    EXPECT_TRUE(f.Render(kA).Empty());
    EXPECT_TRUE(f.Render(0x20).Empty());
    EXPECT_TRUE(f.Render(0x8140).Empty());
    EXPECT_EQ(f.cache->AtlasBytes(), 0u);
}

// The fake records each open as the UTF-8 face, the size, then b for bold and i for italic, or -
// when off. The bold call at 24 therefore gives /24/b- and the italic one gives /16/-i, while
// GetFace keeps the bytes as passed, '@' included.
TEST(FontRendererTest, FaceNamesReachTheSourceAsUtf8) {
    Fixture f;
    // "ＭＳ ゴシック" in Shift_JIS, and the same as a vertical face.
    const std::string gothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    EXPECT_FALSE(f.renderer.SelectFont(false, gothic, 24, true, false, false, false));
    EXPECT_FALSE(f.renderer.SelectFont(false, "@" + gothic, 16, false, true, false, false));
    EXPECT_EQ(f.renderer.GetFace(), "@" + gothic);
    const std::vector<std::string> expected = {"ＭＳ ゴシック/24/b-", "@ＭＳ ゴシック/16/-i"};
    EXPECT_EQ(f.source->opened, expected);
}

// settings.missing makes the fake refuse U+00B1, so any image for 0xB1 means the byte was not read
// as that code point.
TEST(FontRendererTest, ShiftJisCodesGoThroughCp932) {
    // 0xB1 is the half-width katakana U+FF71; taken as a Latin-1 byte it would be U+00B1.
    CFakeGlyphSource::Settings settings;
    settings.missing = {U'\u00B1'};
    Fixture f(settings);
    ASSERT_FALSE(f.Select(kPlain));
    CClipped image = f.Render(0xB1);
    ASSERT_FALSE(image.Empty());
    EXPECT_EQ(image.rect.width, 24);
    // A lead byte alone is no character.
    EXPECT_TRUE(f.Render(0x82).Empty());
}

// Flags set before SelectFont survive it. At size 20 the fake's half-width ink is 10 x 20, and
// shadow plus outline add three to width and height. A system font reports IsRendered false and an
// empty file name.
TEST(FontRendererTest, SelectionKeepsShadowAndOutlineAndTheAccessorsReportIt) {
    Fixture f;
    f.renderer.SetShadow(true);
    f.renderer.SetOutline(true);
    ASSERT_FALSE(f.renderer.SelectFont(false, "Gothic", 20, true, true, true, true));
    EXPECT_TRUE(f.renderer.IsBold());
    EXPECT_TRUE(f.renderer.IsItalic());
    EXPECT_TRUE(f.renderer.IsUnderline());
    EXPECT_TRUE(f.renderer.IsStrikeout());
    EXPECT_FALSE(f.renderer.IsRendered());
    EXPECT_EQ(f.renderer.GetSize(), 20);
    EXPECT_EQ(f.renderer.GetFontFileName(), "");
    CClipped image = f.Render(kA);
    ASSERT_FALSE(image.Empty());
    EXPECT_EQ(image.rect.width, 10 + 3);
    EXPECT_EQ(image.rect.height, 20 + 3);
    // Selecting again with every flag off clears each style accessor.
    ASSERT_FALSE(f.renderer.SelectFont(false, "Gothic", 20, false, false, false, false));
    EXPECT_FALSE(f.renderer.IsBold() || f.renderer.IsItalic() || f.renderer.IsUnderline() ||
                 f.renderer.IsStrikeout());
}

// Input bytes under a charset, and the code GetCharCode should read from their start.
struct CharCodeRow {
    const char* name;
    int charset;
    std::string text;
    uint16_t code;
};

// GetCharCode decodes only the first character. A Shift_JIS or EUC pair packs lead and trail bytes
// into one 16-bit code, and a lone lead byte at the end comes back as itself. UTF-8 gives the
// UTF-16 unit, which is the high surrogate beyond the BMP. A cut-short, overlong or stray-trail
// sequence, charset 3, or empty input gives 0.
TEST(FontRendererTest, CharCodes) {
    const CharCodeRow rows[] = {
        {"SjisAscii", 0, "Ab", 0x41},
        {"SjisDoubleByte", 0, "\x82\xA0x", 0x82A0},
        {"SjisHalfWidthKana", 0, "\xB1", 0xB1},
        {"SjisLeadByteCutOff", 0, "\x82", 0x82},
        {"EucDoubleByte", 1, "\xA4\xA2", 0xA4A2},
        {"EucAscii", 1, "z", 0x7A},
        {"Utf8Ascii", 2, "A", 0x41},
        {"Utf8Hiragana", 2, "\xE3\x81\x82\xE3\x81\x84", 0x3042},
        {"Utf8FullWidthSpace", 2, "\xE3\x80\x80", 0x3000},
        {"Utf8BeyondTheBmpGivesTheHighSurrogate", 2, "\xF0\xA0\x80\x8B", 0xD840},
        {"Utf8CutShort", 2, "\xE3\x81", 0},
        {"Utf8Overlong", 2, "\xC0\xAF", 0},
        {"Utf8LoneTrail", 2, "\x81", 0},
        {"OtherCharset", 3, "A", 0},
        {"Empty", 0, "", 0},
    };
    for (const CharCodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Default fake settings; only the charset changes between rows.
        Fixture f({}, row.charset);
        EXPECT_EQ(f.renderer.GetCharCode(row.text.data(), row.text.size()), row.code);
    }
}

TEST(FontRendererTest, AtlasPacksShelvesAndNarrowsTheDirtyRectangle) {
    Fixture f;
    ASSERT_FALSE(f.Select(kPlain));
    std::vector<CClipped> images;
    // 42 glyphs of 12 x 24 fill a 512-wide shelf (504 px); the 43rd starts the next shelf.
    for (uint32_t i = 0; i < 43; ++i) {
        // Colour i makes each render a cache miss, so all 43 copies of 'A' get their own atlas
        // slot.
        images.push_back(f.Render(kA, i));
        ASSERT_FALSE(images.back().Empty());
        // The surface's last change is exactly the glyph just drawn, not the whole atlas.
        EXPECT_EQ(images.back().surface->GetLastChange(), images.back().rect);
    }
    for (int32_t i = 0; i < 42; ++i) {
        EXPECT_EQ(images[i].rect, (CPixelRect{12 * i, 0, 12, 24}));
        EXPECT_EQ(images[i].surface, images[0].surface);
    }
    // 12 * 43 = 516 exceeds 512, so the 43rd glyph opens a shelf at y 24, the height of the first
    // shelf.
    EXPECT_EQ(images[42].rect, (CPixelRect{0, 24, 12, 24}));
    EXPECT_EQ(images[42].surface->GetWidth(), 512);
    EXPECT_EQ(images[42].surface->GetHeight(), 512);
    EXPECT_EQ(f.cache->AtlasCount(), 1u);
    // Another size class gets its own atlas: size 16 is class 2, size 24 class 3.
    ASSERT_FALSE(f.Select(kPlain, 16));
    CClipped small = f.Render(kA);
    EXPECT_NE(small.surface, images[0].surface);
    EXPECT_EQ(small.rect, (CPixelRect{0, 0, 8, 16}));
    EXPECT_EQ(f.cache->AtlasCount(), 2u);
}

// At size 200, two glyphs fit across a 512 surface (400) but three do not (600), and two shelves
// fit down it. Four glyphs therefore fill a surface, and the fifth starts a second surface at its
// origin.
TEST(FontRendererTest, FullAtlasStartsANewSurfaceAndOldGlyphsStayValid) {
    Fixture f;
    ASSERT_FALSE(f.Select(kPlain, 200));
    std::vector<CClipped> images;
    for (uint32_t i = 0; i < 5; ++i) {
        images.push_back(f.Render(kHiraganaA, i));
        ASSERT_FALSE(images.back().Empty());
    }
    EXPECT_EQ(images[0].rect, (CPixelRect{0, 0, 200, 200}));
    EXPECT_EQ(images[1].rect, (CPixelRect{200, 0, 200, 200}));
    EXPECT_EQ(images[2].rect, (CPixelRect{0, 200, 200, 200}));
    EXPECT_EQ(images[3].rect, (CPixelRect{200, 200, 200, 200}));
    EXPECT_EQ(images[4].rect, (CPixelRect{0, 0, 200, 200}));
    EXPECT_NE(images[4].surface, images[0].surface);
    // Two 512 x 512 surfaces at four bytes per pixel.
    EXPECT_EQ(f.cache->AtlasBytes(), 2u * 512 * 512 * 4);
    // The old surface still holds the first glyphs.
    EXPECT_EQ(At(images[0], 199, 199), 0xFF000000u);
    // Glyph i was drawn in colour i, so its opaque pixels read 0xFF000000 plus i.
    EXPECT_EQ(At(images[3], 0, 0), 0xFF000003u);
    EXPECT_EQ(At(images[4], 0, 0), 0xFF000004u);
}

// Drives CAtlas directly on a 64 x 32 surface: a request wider than 64 or taller than 32 gets an
// empty image at once.
TEST(FontRendererTest, AtlasAllocateRefusesWhatDoesNotFit) {
    CFontRenderer::CAtlas atlas(std::make_shared<CSurfaceFactory>(), 64, 32);
    EXPECT_EQ(atlas.ByteSize(), 64u * 32 * 4);
    EXPECT_TRUE(atlas.Allocate(65, 1).Empty());
    EXPECT_TRUE(atlas.Allocate(1, 33).Empty());
    CClipped a = atlas.Allocate(40, 10);
    CClipped b = atlas.Allocate(30, 20); // does not fit beside a: next shelf at y 10
    EXPECT_EQ(b.rect, (CPixelRect{0, 10, 30, 20}));
    EXPECT_EQ(a.surface, b.surface);
    // The shelf at y 10 is 20 tall, so the next shelf would start at 30, and 30 + 3 exceeds 32. A
    // 34 x 20 request still fits beside b, since 30 + 34 = 64.
    EXPECT_TRUE(atlas.NeedsNewSurface(64, 3));
    EXPECT_FALSE(atlas.NeedsNewSurface(34, 20));
    // Allocating what NeedsNewSurface refused adds a second surface, doubling ByteSize.
    CClipped c = atlas.Allocate(64, 3);
    EXPECT_NE(c.surface, a.surface);
    EXPECT_EQ(atlas.ByteSize(), 2u * 64 * 32 * 4);
}

// A source with one glyph of chosen size, placement, pitch and coverage per row (row y has coverage
// rowCoverage[y % size]); used where the fake's fixed shapes cannot reach.
class CBitmapSource : public IGlyphSource {
public:
    // Geometry of the one glyph each face returns; the origins and cellIncX are copied into
    // CGlyphBitmap unchanged.
    struct Shape {
        int32_t width = 1;
        int32_t height = 1;
        int32_t originX = 0;
        int32_t originY = 0;
        int32_t cellIncX = 1;
        ptrdiff_t padding = 0; // bytes after each row
        bool bottomUp = false; // rows stored last first: a negative pitch
        // Coverage per row, repeated when shorter than height; 64 is solid ink.
        std::vector<uint8_t> rowCoverage = {64};
    };
    explicit CBitmapSource(Shape shape) : shape_(std::move(shape)) {}
    // The name and style flags are ignored: every face draws the same shape at the requested size.
    std::unique_ptr<IGlyphFace> OpenFace(const std::string&, int32_t size, bool, bool) override {
        return std::make_unique<CFace>(shape_, size);
    }

private:
    // Keeps a reference to its source's Shape, so a face must not outlive the CBitmapSource that
    // opened it.
    class CFace : public IGlyphFace {
    public:
        CFace(const Shape& shape, int32_t size) : shape_(shape) {
            // Only the average width (half the size) and the ascent (the size) are set; the other
            // metrics keep CFontMetrics' defaults.
            metrics_.averageWidth = size / 2;
            metrics_.ascent = size;
        }
        const CFontMetrics& Metrics() const override { return metrics_; }
        // Rebuilds pixels_ on each call, so the returned bitmap stays valid only until the next
        // call on this face. Bottom-up rows are stored last first, and rows points at the stored
        // last row with a negative pitch, so rows + y * pitch still reaches logical row y. With
        // height 20 and stride 45, row 0 sits at byte 855.
        bool RenderGlyph(char32_t, CGlyphBitmap& out) override {
            const ptrdiff_t stride = shape_.width + shape_.padding;
            // Padding is filled with 0xEE, above any coverage level, so a reader that strays past
            // width into padding shows wrong pixels.
            pixels_.assign(static_cast<size_t>(stride * shape_.height), 0xEE);
            for (int32_t y = 0; y < shape_.height; ++y) {
                const int32_t stored = shape_.bottomUp ? shape_.height - 1 - y : y;
                const uint8_t value = shape_.rowCoverage[static_cast<size_t>(y) % shape_.rowCoverage.size()];
                std::fill_n(pixels_.begin() + stored * stride, shape_.width, value);
            }
            out.blackBoxX = shape_.width;
            out.blackBoxY = shape_.height;
            out.originX = shape_.originX;
            out.originY = shape_.originY;
            out.cellIncX = shape_.cellIncX;
            out.pitch = shape_.bottomUp ? -stride : stride;
            out.rows = pixels_.data() + (shape_.bottomUp ? (shape_.height - 1) * stride : 0);
            return true;
        }

    private:
        const Shape& shape_;
        CFontMetrics metrics_;
        std::vector<uint8_t> pixels_;
    };
    Shape shape_;
};

// No SetCharset here, so the renderer's default charset decodes the codes.
CFontRenderer MakeRenderer(const CBitmapSource::Shape& shape, const std::shared_ptr<CGlyphCache>& cache) {
    return CFontRenderer(std::make_shared<CBitmapSource>(shape), std::make_shared<CSurfaceFactory>(), cache);
}

TEST(FontRendererTest, BitmapIsReadInPlaceWithItsPitch) {
    // 40 x 20 ink at size 10: 800 bytes, four times the 2 x size^2 glyph buffer a fixed scratch would give.
    CBitmapSource::Shape shape;
    shape.width = 40;
    shape.height = 20;
    shape.originY = 10; // ascent 10: the ink box starts at the cell top
    shape.cellIncX = 40;
    // Appends 3v for v from 0 to 19 after the default 64, then drops that 64, leaving 20 rows with
    // coverage 3y.
    for (uint8_t v = 0; v < 20; ++v) {
        shape.rowCoverage.push_back(static_cast<uint8_t>(3 * v));
    }
    shape.rowCoverage.erase(shape.rowCoverage.begin());
    // Top-down and bottom-up storage, each with and without padding: the renderer must follow
    // pitch rather than assume rows are width bytes apart.
    for (bool bottomUp : {false, true}) {
        for (ptrdiff_t padding : {0, 5}) {
            SCOPED_TRACE(testing::Message() << "bottomUp " << bottomUp << " padding " << padding);
            shape.bottomUp = bottomUp;
            shape.padding = padding;
            auto cache = std::make_shared<CGlyphCache>();
            CFontRenderer renderer = MakeRenderer(shape, cache);
            ASSERT_FALSE(renderer.SelectFont(false, "Wide", 10, false, false, false, false));
            // A white glyph, with zero shadow and outline colours; those passes are off.
            CClipped image = renderer.RenderGlyph(kA, 0xFFFFFF, 0, 0);
            ASSERT_FALSE(image.Empty());
            EXPECT_EQ(image.rect.width, 40);
            EXPECT_EQ(image.rect.height, 20);
            for (int32_t y : {0, 1, 10, 19}) {
                // Row y has coverage 3y: alpha min(255, 12y).
                EXPECT_EQ(At(image, 39, y), (static_cast<uint32_t>(12 * y) << 24) | 0xFFFFFFu) << y;
            }
        }
    }
}

// Ink over 512 in either direction gets a surface of exactly its own size. The rows put the upper
// limit at 1024: 1022 plus the outline's two pixels passes, while 1023 plus two does not and, like
// 1100, yields no image and no atlas memory.
TEST(FontRendererTest, LargeGlyphsGetTheirOwnSurfaceAndHugeOnesNone) {
    struct Row {
        const char* name;
        int32_t width, height;
        bool outline;
        int32_t imageWidth, imageHeight; // 0: no image
    };
    const Row rows[] = {
        {"WideGetsItsOwnSurface", 600, 20, false, 600, 20},
        {"TallGetsItsOwnSurface", 20, 513, false, 20, 513},
        {"AtTheLimit", 1022, 20, true, 1024, 22},
        {"OutlinePassesTheLimit", 1023, 20, true, 0, 0},
        {"OverTheLimit", 1100, 20, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CBitmapSource::Shape shape;
        shape.width = row.width;
        shape.height = row.height;
        // originY equals the face's ascent of 20, so the ink starts at the cell top and the image
        // begins at the ink's corner.
        shape.originY = 20;
        shape.cellIncX = row.width;
        auto cache = std::make_shared<CGlyphCache>();
        CFontRenderer renderer = MakeRenderer(shape, cache);
        ASSERT_FALSE(renderer.SelectFont(false, "Wide", 20, false, false, false, false));
        renderer.SetOutline(row.outline);
        CClipped image = renderer.RenderGlyph(kA, 0x123456, 0, 0x654321);
        if (row.imageWidth == 0) {
            EXPECT_TRUE(image.Empty());
            EXPECT_EQ(cache->AtlasBytes(), 0u);
            continue;
        }
        ASSERT_FALSE(image.Empty());
        EXPECT_EQ(image.rect, (CPixelRect{0, 0, row.imageWidth, row.imageHeight}));
        EXPECT_EQ(image.surface->GetWidth(), row.imageWidth);
        EXPECT_EQ(image.surface->GetHeight(), row.imageHeight);
        // The outline shifts the ink one pixel right and down; the ink's far corner must show the
        // glyph colour.
        const int32_t o = row.outline ? 1 : 0;
        EXPECT_EQ(At(image, row.width - 1 + o, row.height - 1 + o), 0xFF123456u);
        EXPECT_EQ(cache->AtlasBytes(), 4u * row.imageWidth * row.imageHeight);
    }
}

// Bold and regular 'A' occupy different rectangles. A repeat lookup returns the same rectangle and
// leaves the surface's generation unchanged, so nothing was redrawn. Coverage 32 lets the
// underline row stand out at full alpha against 0x80 ink.
TEST(FontRendererTest, CacheKeyCarriesTheStyle) {
    CFakeGlyphSource::Settings settings;
    settings.coverage = 32;
    Fixture f(settings);
    ASSERT_FALSE(f.Select(kBold));
    CClipped bold = f.Render(kA);
    ASSERT_FALSE(f.Select(kPlain));
    CClipped regular = f.Render(kA);
    EXPECT_NE(bold.rect, regular.rect);
    // A hit hands back the same rectangle and draws nothing.
    const uint64_t generation = regular.surface->GetGeneration();
    CClipped again = f.Render(kA);
    EXPECT_EQ(again.rect, regular.rect);
    EXPECT_EQ(again.surface, regular.surface);
    EXPECT_EQ(regular.surface->GetGeneration(), generation);
    // Underline, shadow and outline give their own images.
    ASSERT_FALSE(f.Select(kUnderline));
    CClipped underlined = f.Render(kA);
    EXPECT_EQ(At(underlined, 0, 22), 0xFFFF8040u);
    EXPECT_EQ(At(regular, 0, 22), 0x80FF8040u);
    ASSERT_FALSE(f.Select(kShadow | kOutline));
    EXPECT_EQ(f.Render(kA).rect.width, 15);
    ASSERT_FALSE(f.Select(kPlain));
    EXPECT_EQ(f.Render(kA).rect, regular.rect);
    // Four entries: bold, regular, underlined, and shadow plus outline; the last plain render was
    // a hit.
    EXPECT_EQ(f.cache->GlyphCount(), 4u);
}

// The metrics hook overwrites line positions and thicknesses with values far outside the cell, up
// to INT_MIN and INT_MAX, and every pass must still produce an image.
TEST(FontRendererTest, HostileLineMetricsStayInsideTheImage) {
    struct Row {
        const char* name;
        int32_t underlineRow, underlineSize, strikeoutRow, strikeoutSize;
        int32_t firstLit, lastLit; // rows of the plain space that show a line; firstLit > lastLit: none
    };
    // In JustBelowTheCell, the underline at row 24 misses the cell and the strikeout from row 23
    // is cut to that one row. In AboveReachingIn, the underline's rows -50 to 0 leave only row 0.
    const Row rows[] = {
        {"FarBelow", 100000, 1, 100000, 100000, 1, 0},
        {"FarAbove", -50, 1, -50, 50, 1, 0},
        {"AboveReachingIn", -50, 51, -3, 1, 0, 0},
        {"JustBelowTheCell", 24, 5, 23, 100, 23, 23},
        {"Extremes", INT_MAX, INT_MAX, INT_MIN, INT_MAX, 1, 0},
        {"NegativeSizes", 5, -7, 10, INT_MIN, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeGlyphSource::Settings settings;
        // Captures the row by copy, so the hook does not depend on the loop variable.
        settings.metrics = [row](CFontMetrics& m, int32_t) {
            m.underlineRow = row.underlineRow;
            m.underlineSize = row.underlineSize;
            m.strikeoutRow = row.strikeoutRow;
            m.strikeoutSize = row.strikeoutSize;
        };
        Fixture f(settings);
        // Every pass with every line, on a glyph and on a space (ASan and UBSan watch the writes).
        for (uint32_t style : {kUnderline | kStrikeout, kUnderline | kStrikeout | kShadow | kOutline,
                               kUnderline | kStrikeout | kShadow, kUnderline | kStrikeout | kOutline}) {
            ASSERT_FALSE(f.Select(style));
            EXPECT_FALSE(f.Render(kA).Empty());
            EXPECT_FALSE(f.Render(kHiraganaA).Empty());
            EXPECT_FALSE(f.Render(0x20).Empty());
        }
        // A plain underlined space: only the rows inside the cell show the line, and the glyph below it
        // in the atlas (the next shelf) is untouched.
        ASSERT_FALSE(f.Select(kUnderline | kStrikeout, 24, "Other"));
        CClipped space = f.Render(0x20);
        ASSERT_EQ(space.rect.height, 24);
        for (int32_t y = 0; y < 24; ++y) {
            const bool lit = y >= row.firstLit && y <= row.lastLit;
            EXPECT_EQ(At(space, 0, y), lit ? 0xFFFF8040u : 0u) << y;
        }
        // The row just under the cell, where the next shelf begins, must stay clear.
        const int32_t below = space.rect.top + 24;
        for (int32_t x = space.rect.left; x < space.rect.left + space.rect.width; ++x) {
            EXPECT_EQ(space.surface->GetPixel(x, below), 0u) << x;
        }
    }
}

// Once the budget is reached the cache drops glyphs: atlas bytes never exceed kDefaultBudget, the
// glyph count peaks at exactly 256, and it ends below that.
TEST(FontRendererTest, AtlasMemoryStaysWithinTheBudget) {
    Fixture f;
    ASSERT_FALSE(f.Select(kPlain, 200));
    // 200 x 200 glyphs: four to a 1 MiB atlas surface, so 64 MiB hold 256 of them.
    CClipped first = f.Render(kHiraganaA, 0x000001);
    ASSERT_FALSE(first.Empty());
    size_t largestCount = 0;
    for (uint32_t color = 2; color <= 300; ++color) {
        ASSERT_FALSE(f.Render(kHiraganaA, color).Empty()) << color;
        EXPECT_LE(f.cache->AtlasBytes(), CGlyphCache::kDefaultBudget);
        largestCount = std::max(largestCount, f.cache->GlyphCount());
    }
    EXPECT_EQ(largestCount, 256u);
    EXPECT_LT(f.cache->GlyphCount(), 256u);
    // The first glyph still shows on its own surface; asking again draws it anew.
    EXPECT_EQ(At(first, 100, 100), 0xFF000001u);
    CClipped redrawn = f.Render(kHiraganaA, 0x000001);
    // The redraw lands on a different surface from the one first still holds.
    EXPECT_NE(redrawn.surface, first.surface);
    EXPECT_EQ(At(redrawn, 100, 100), 0xFF000001u);
}

// SelectFont with true builds the file name from face and size, opens nothing from the glyph
// source, and is expected to return true. Under that selection, spaces get blank cells of half or
// full width and other codes get no image.
TEST(FontRendererTest, PreRenderedSelectionNamesTheFileAndUsesTheMissingEntryRule) {
    Fixture f;
    EXPECT_TRUE(f.renderer.SelectFont(true, "Font", 24, false, false, false, false));
    EXPECT_TRUE(f.renderer.IsRendered());
    EXPECT_EQ(f.renderer.GetFontFileName(), "Font_24.rft");
    EXPECT_TRUE(f.source->opened.empty());
    CClipped space = f.Render(0x20);
    ASSERT_FALSE(space.Empty());
    EXPECT_EQ(space.rect.width, 12);
    EXPECT_EQ(space.rect.height, 24);
    EXPECT_EQ(At(space, 0, 0), 0u);
    CClipped wide = f.Render(0x8140);
    EXPECT_EQ(wide.rect.width, 24);
    EXPECT_EQ(wide.rect.height, 24);
    EXPECT_TRUE(f.Render(kA).Empty());
    // Shadow and outline widen the blank cells; an odd size rounds the half width up.
    EXPECT_TRUE(f.renderer.SelectFont(true, "Font", 25, false, false, false, false));
    f.renderer.SetShadow(true);
    f.renderer.SetOutline(true);
    CClipped shadowed = f.Render(0x20);
    // 25 / 2 rounds up to 13, and shadow and outline then add three to each dimension.
    EXPECT_EQ(shadowed.rect.width, 13 + 3);
    EXPECT_EQ(shadowed.rect.height, 25 + 3);
    // A system font selection drops the file name.
    EXPECT_FALSE(f.Select(kPlain));
    EXPECT_FALSE(f.renderer.IsRendered());
    EXPECT_EQ(f.renderer.GetFontFileName(), "");
}

TEST(FontRendererTest, GlyphOverHoldsChannelsToTheByteRange) {
    // Colour far above what the alpha below allows: (0 + (255 * 254 >> 8)) / (10 / 255.0) = 6451,
    // which truncated to 8 bits would wrap to 51.
    uint8_t px[4] = {255, 255, 255, 10};
    glyph::GlyphOver(px, glyph::CBgr(0), 1);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 10);
}

// Each ScopedContext gets its own glyph cache, which stays the same across calls; leaving a nested
// context returns the outer one.
TEST(FontRendererTest, TheEngineContextMakesOneCachePerContext) {
    std::shared_ptr<CGlyphCache> outer;
    {
        ScopedContext context;
        outer = EngineContext::Instance().GlyphCache();
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(EngineContext::Instance().GlyphCache(), outer);
        {
            ScopedContext inner;
            EXPECT_NE(EngineContext::Instance().GlyphCache(), outer);
        }
        EXPECT_EQ(EngineContext::Instance().GlyphCache(), outer);
    }
}

} // namespace
} // namespace vordane
