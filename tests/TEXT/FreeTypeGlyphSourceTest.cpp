/*
 * Checks CFreeTypeGlyphSource against the installed IPA fonts, skipping where they are absent. It
 * covers how face names resolve to files, how metrics and coverage follow the GDI cell, how bold,
 * italic and vertical faces are synthesised, how missing glyphs come from other fonts, and how
 * out-of-range sizes and font tables are kept contained. Render copies a lent CGlyphBitmap into an
 * Ink row by row along its pitch. Turn and Difference compare vertical glyphs with rotated upright
 * ones. PatchTable edits big-endian fields in a copy of a font file that OpenFile then reads.
 */
#include "TEXT/FreeType/FreeTypeGlyphSource.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "TEXT/IpaFonts.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::RealFileName;
using test::TempDir;

// A glyph copied out of the face, rows top to bottom.
struct Ink {
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t advance = 0;
    std::vector<uint8_t> pixels;

    // Reads 0 outside the picture, so pictures of different sizes can be compared pixel by pixel.
    uint8_t At(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y * width + x)] : 0;
    }
};

// Returns nullopt when the face draws nothing. Otherwise it copies blackBoxX bytes of each row,
// stepping by pitch (which may be negative), into top-to-bottom order, with cellIncX as the
// advance.
std::optional<Ink> Render(IGlyphFace& face, char32_t c) {
    CGlyphBitmap bitmap;
    if (!face.RenderGlyph(c, bitmap)) {
        return std::nullopt;
    }
    Ink ink{bitmap.blackBoxX, bitmap.blackBoxY, bitmap.originX, bitmap.originY, bitmap.cellIncX, {}};
    for (int32_t y = 0; y < bitmap.blackBoxY; ++y) {
        const uint8_t* row = bitmap.rows + y * bitmap.pitch;
        ink.pixels.insert(ink.pixels.end(), row, row + bitmap.blackBoxX);
    }
    return ink;
}

// A picture turned 90 degrees counter-clockwise (or clockwise).
Ink Turn(const Ink& in, bool counterClockwise) {
    // Only the pixels and size are set; origin and advance stay 0.
    Ink out;
    out.width = in.height;
    out.height = in.width;
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Counter-clockwise, output (x, y) reads input column width-1-y of row x: a 2 x 1
            // picture [p q] becomes 1 x 2 with q on top.
            out.pixels.push_back(counterClockwise ? in.At(in.width - 1 - y, x) : in.At(y, in.height - 1 - x));
        }
    }
    return out;
}

// Sums absolute pixel differences over the larger of the two boxes; At supplies 0 where a picture
// ends.
int64_t Difference(const Ink& a, const Ink& b) {
    int64_t sum = 0;
    for (int32_t y = 0; y < std::max(a.height, b.height); ++y) {
        for (int32_t x = 0; x < std::max(a.width, b.width); ++x) {
            sum += std::abs(a.At(x, y) - b.At(x, y));
        }
    }
    return sum;
}

// Lets rows give face names as Shift_JIS bytes converted to UTF-8, the form Resolve and OpenFace
// receive here.
std::string Cp932(const char* bytes) {
    return ToUtf8(bytes, kCharsetShiftJis);
}

// Reads n bytes starting at at as one unsigned big-endian number.
uint32_t BigEndian(const std::string& bytes, size_t at, int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

// Overwrites 16-bit fields (offset in the table, value) of one table of a TrueType file.
bool PatchTable(std::string& font, const char* tag,
                std::initializer_list<std::pair<size_t, int32_t>> fields) {
    // The table count is the 16-bit field at offset 4. Records of 16 bytes follow from offset 12,
    // each starting with its tag and holding the table's offset at +8. Returns false when no
    // record has the tag.
    const uint32_t tables = BigEndian(font, 4, 2);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t record = 12 + 16 * static_cast<size_t>(i);
        if (font.compare(record, 4, tag) != 0) {
            continue;
        }
        const size_t offset = BigEndian(font, record + 8, 4);
        for (const auto& [at, value] : fields) {
            // Writes each value big-endian as its low 16 bits, so -0x8000 is stored as the bytes
            // 80 00.
            font[offset + at] = static_cast<char>((value >> 8) & 0xFF);
            font[offset + at + 1] = static_cast<char>(value & 0xFF);
        }
        return true;
    }
    return false;
}

// Windows names, given as UTF-8 from Shift_JIS or as ASCII in any case, resolve to the matching
// IPA file. An installed IPA family resolves to its own file, and names whose best match lacks
// kana fall back to ipag.ttf.
TEST(FreeTypeGlyphSourceTest, WindowsNamesResolveToTheirStandIns) {
    SKIP_WITHOUT_IPA_FONTS();
    struct Row {
        const char* name;
        std::string face;
        const char* file;
    };
    const Row rows[] = {
        {"cp932 MS Gothic", Cp932("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E"), "ipag.ttf"},
        {"MS Gothic", "MS Gothic", "ipag.ttf"},
        {"lower case", "ms gothic", "ipag.ttf"},
        {"cp932 MS PGothic", Cp932("\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E"), "ipagp.ttf"},
        {"cp932 MS Mincho", Cp932("\x82\x6C\x82\x72 \x96\xBE\x92\xA9"), "ipam.ttf"},
        {"MS PMincho", "MS PMincho", "ipamp.ttf"},
        {"cp932 Meiryo", Cp932("\x83\x81\x83\x43\x83\x8A\x83\x49"), "ipaexg.ttf"},
        {"MeiryoKe_Gothic", "MeiryoKe_Gothic", "ipaexg.ttf"},
        {"installed family", "IPAPMincho", "ipamp.ttf"},
        // fontconfig's best match for these has no kana.
        {"latin family", "DejaVu Sans", "ipag.ttf"},
        {"unknown with separators", "No-Such:Face\\x", "ipag.ttf"},
    };
    CFreeTypeGlyphSource source;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<CFreeTypeGlyphSource::CFontFile> file = source.Resolve(row.face, false, false);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(RealFileName(file->path), row.file);
    }
}

// Every name, even an empty, '@'-prefixed or separator-only one, still opens a face that draws
// U+3042.
TEST(FreeTypeGlyphSourceTest, UnknownFaceShowsKana) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    for (const char* face : {"NoSuchFace", "", "@NoSuchFace", "-:\\"}) {
        SCOPED_TRACE(face);
        std::unique_ptr<IGlyphFace> opened = source.OpenFace(face, 24, false, false);
        ASSERT_NE(opened, nullptr);
        CGlyphBitmap bitmap;
        EXPECT_TRUE(opened->RenderGlyph(0x3042, bitmap));
    }
}

// GDI's height is the cell: with the em taken as the size, ink spills below the cell.
TEST(FreeTypeGlyphSourceTest, InkStaysInsideTheCell) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    for (const char* face : {"MS Gothic", "MS PMincho", "Meiryo"}) {
        for (const int32_t size : {12, 24, 48}) {
            std::unique_ptr<IGlyphFace> opened = source.OpenFace(face, size, false, false);
            ASSERT_NE(opened, nullptr);
            const int32_t ascent = opened->Metrics().ascent;
            for (const char32_t c : {U'あ', U'g', U'漢', U'Q', U'」'}) {
                SCOPED_TRACE(std::string(face) + " size " + std::to_string(size) + " U+" +
                             std::to_string(static_cast<uint32_t>(c)));
                const std::optional<Ink> ink = Render(*opened, c);
                ASSERT_TRUE(ink.has_value());
                // The ink's top row in the cell is ascent minus originY. It must be at least 0,
                // the bottom at most size, and no coverage may exceed 64.
                EXPECT_GE(ascent - ink->originY, 0);
                EXPECT_LE(ascent - ink->originY + ink->height, size);
                EXPECT_LE(*std::max_element(ink->pixels.begin(), ink->pixels.end()), 64);
            }
        }
    }
}

TEST(FreeTypeGlyphSourceTest, MetricsFollowTheWindowsCell) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    std::unique_ptr<IGlyphFace> gothic = source.OpenFace("MS Gothic", 24, false, false);
    ASSERT_NE(gothic, nullptr);
    const CFontMetrics& m = gothic->Metrics();
    // IPAGothic: em 2048, Windows ascent 1802 and descent 401, average width 1024.
    EXPECT_EQ(m.ascent, 20);
    EXPECT_EQ(m.averageWidth, 11);
    // The half-width advance equals the average width, and the full-width advance is twice it.
    EXPECT_EQ(Render(*gothic, U'A')->advance, m.averageWidth);
    EXPECT_EQ(Render(*gothic, U'あ')->advance, 2 * m.averageWidth);
    // Coverage comes in GDI's 65 levels: solid ink is 64.
    const Ink a = *Render(*gothic, U'あ');
    EXPECT_EQ(*std::max_element(a.pixels.begin(), a.pixels.end()), 64);
    // The underline lies below the baseline and the strike-out above it, both inside the cell.
    EXPECT_GT(m.underlineRow, m.ascent);
    EXPECT_LT(m.strikeoutRow, m.ascent);
    for (const auto& [row, thickness] :
         {std::pair{m.underlineRow, m.underlineSize}, std::pair{m.strikeoutRow, m.strikeoutSize}}) {
        EXPECT_GE(thickness, 1);
        EXPECT_GE(row, 0);
        EXPECT_LE(row + thickness, 24);
    }
    std::unique_ptr<IGlyphFace> proportional = source.OpenFace("MS PGothic", 24, false, false);
    ASSERT_NE(proportional, nullptr);
    // The proportional face reports a narrower average width than the fixed-pitch one at the same
    // size.
    EXPECT_EQ(proportional->Metrics().averageWidth, 10);
}

// RenderGlyph returns false for both the ideographic and ASCII spaces, while 'A' draws.
TEST(FreeTypeGlyphSourceTest, SpacesHaveNoGlyph) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    std::unique_ptr<IGlyphFace> face = source.OpenFace("MS Gothic", 24, false, false);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(Render(*face, 0x3000).has_value());
    EXPECT_FALSE(Render(*face, 0x20).has_value());
    EXPECT_TRUE(Render(*face, U'A').has_value());
}

// Bold adds exactly one pixel to the advance and at least one to the ink width.
TEST(FreeTypeGlyphSourceTest, SyntheticStylesWhereTheFaceHasNone) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    std::unique_ptr<IGlyphFace> regular = source.OpenFace("MS Gothic", 24, false, false);
    std::unique_ptr<IGlyphFace> bold = source.OpenFace("MS Gothic", 24, true, false);
    std::unique_ptr<IGlyphFace> italic = source.OpenFace("MS Gothic", 24, false, true);
    ASSERT_TRUE(regular && bold && italic);
    const Ink plainA = *Render(*regular, U'A');
    const Ink boldA = *Render(*bold, U'A');
    EXPECT_EQ(boldA.advance, plainA.advance + 1);
    EXPECT_GE(boldA.width, plainA.width + 1);
    // A 22-pixel bar slanted by 0.2 is 4 pixels wider; the advance stays.
    const Ink plainBar = *Render(*regular, U'|');
    const Ink italicBar = *Render(*italic, U'|');
    EXPECT_EQ(italicBar.advance, plainBar.advance);
    EXPECT_GE(italicBar.width, plainBar.width + 3);
}

// The vertical face keeps the upright ascent. A full-width glyph comes back turned: width and
// height swap within a pixel, and the picture is closer to the upright glyph turned
// counter-clockwise than to the clockwise turn or the unturned glyph.
TEST(FreeTypeGlyphSourceTest, VerticalFaceTurnsFullWidthCharacters) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    std::unique_ptr<IGlyphFace> upright = source.OpenFace("MS Gothic", 24, false, false);
    std::unique_ptr<IGlyphFace> vertical = source.OpenFace("@MS Gothic", 24, false, false);
    ASSERT_TRUE(upright && vertical);
    EXPECT_EQ(vertical->Metrics().ascent, upright->Metrics().ascent);

    const Ink a = *Render(*upright, U'あ');
    const Ink turned = *Render(*vertical, U'あ');
    EXPECT_NEAR(turned.width, a.height, 1);
    EXPECT_NEAR(turned.height, a.width, 1);
    EXPECT_LT(Difference(turned, Turn(a, true)), Difference(turned, Turn(a, false)));
    EXPECT_LT(Difference(turned, Turn(a, true)), Difference(turned, a));

    // Half-width characters stay on their side.
    const Ink uprightA = *Render(*upright, U'A');
    const Ink verticalA = *Render(*vertical, U'A');
    EXPECT_EQ(verticalA.pixels, uprightA.pixels);
    EXPECT_EQ(verticalA.originY, uprightA.originY);
    EXPECT_EQ(verticalA.advance, uprightA.advance);
}

// The ideographic comma sits low left of its cell; its vertical form sits high right, which the turn takes
// to the high left of the line's cell (turning the horizontal form would put it low right).
TEST(FreeTypeGlyphSourceTest, VerticalFaceUsesVerticalForms) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    constexpr int32_t kSize = 24;
    for (const char* face : {"MS Gothic", "MS Mincho"}) {
        SCOPED_TRACE(face);
        std::unique_ptr<IGlyphFace> upright = source.OpenFace(face, kSize, false, false);
        std::unique_ptr<IGlyphFace> vertical = source.OpenFace(std::string("@") + face, kSize, false, false);
        ASSERT_TRUE(upright && vertical);
        // Twice the ink's centre, kept in integers: x is measured from the pen and y from the cell
        // top, so comparing against the advance and kSize compares the real centre with the middle
        // of the cell.
        const auto centre = [&](IGlyphFace& f, const Ink& ink) {
            return std::pair{ink.originX * 2 + ink.width,
                             (f.Metrics().ascent - ink.originY) * 2 + ink.height};
        };
        const Ink comma = *Render(*upright, U'、');
        const auto [x, y] = centre(*upright, comma);
        EXPECT_LT(x, comma.advance);
        EXPECT_GT(y, kSize);
        const Ink verticalComma = *Render(*vertical, U'、');
        const auto [vx, vy] = centre(*vertical, verticalComma);
        EXPECT_LT(vx, verticalComma.advance);
        EXPECT_LT(vy, kSize);
    }
}

// U+F8FF and U+10FFFD find no glyph in any font. U+0531 needs a fallback font, so that part runs
// only where DejaVu Sans is installed.
TEST(FreeTypeGlyphSourceTest, MissingGlyphsComeFromAnotherFont) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    std::unique_ptr<IGlyphFace> face = source.OpenFace("MS Gothic", 24, false, false);
    ASSERT_NE(face, nullptr);
    // No installed font has a private-use character.
    EXPECT_FALSE(Render(*face, 0xF8FF).has_value());
    EXPECT_FALSE(Render(*face, 0x10FFFD).has_value());
    // Armenian is not in the IPA fonts; DejaVu has it where it is installed.
    if (test::InstalledFontFile("DejaVu Sans").empty()) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    const std::optional<Ink> ayb = Render(*face, 0x0531);
    ASSERT_TRUE(ayb.has_value());
    EXPECT_GT(ayb->advance, 0);
    EXPECT_TRUE(Render(*face, U'あ').has_value());
}

// Sizes of 0, negative sizes and sizes above 255 make both OpenFace and OpenFile return null. At
// the limits 1 and 255, the bold, italic, vertical face must keep any ink within 2 * size + 2
// rows.
TEST(FreeTypeGlyphSourceTest, SizesOutsideOneTo255AreRefused) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    const std::optional<CFreeTypeGlyphSource::CFontFile> file = source.Resolve("MS Gothic", false, false);
    ASSERT_TRUE(file.has_value());
    for (const int32_t size : {0, -1, 256, 300, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(source.OpenFace("MS Gothic", size, false, false), nullptr);
        EXPECT_EQ(source.OpenFile(*file, size, true, true, true), nullptr);
    }
    for (const int32_t size : {1, 255}) {
        SCOPED_TRACE(size);
        std::unique_ptr<IGlyphFace> face = source.OpenFace("@MS Gothic", size, true, true);
        ASSERT_NE(face, nullptr);
        for (const char32_t c : {U'あ', U'A', U'、'}) {
            if (const std::optional<Ink> ink = Render(*face, c)) {
                EXPECT_LE(ink->height, 2 * size + 2);
            }
        }
    }
}

// Metrics come from font files, which are outside input: lines stay inside the cell, and a cell far
// smaller than the em cannot blow glyphs up.
TEST(FreeTypeGlyphSourceTest, HostileFontMetricsStayInsideTheCell) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    const std::optional<CFreeTypeGlyphSource::CFontFile> gothic = source.Resolve("IPAGothic", false, false);
    ASSERT_TRUE(gothic.has_value());
    std::ifstream in(gothic->path, std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(original.size(), 1000u);
    // Byte offsets of 16-bit fields in the OS/2 table (average width, strike-out size and
    // position, Windows ascent and descent) and in the post table (underline position and
    // thickness).
    constexpr size_t kAverage = 2, kStrikeSize = 26, kStrikeTop = 28, kWinAscent = 74, kWinDescent = 76;
    constexpr size_t kUnderlineTop = 8, kUnderlineSize = 10;
    constexpr int32_t kSize = 24;
    struct Row {
        const char* name;
        std::initializer_list<std::pair<size_t, int32_t>> os2;
        std::initializer_list<std::pair<size_t, int32_t>> post;
        int32_t averageWidth; // half an em: 1024 units
    };
    // At the normal cell, 1024 units give 11 pixels. The tiny cell makes the em 48 pixels, so the
    // same 1024 units give 24.
    const Row rows[] = {
        {"lines far out",
         {{kStrikeSize, 0x7FFF}, {kStrikeTop, -0x8000}},
         {{kUnderlineTop, 0x7FFF}, {kUnderlineSize, 0x7FFF}},
         11},
        {"lines far the other way",
         {{kStrikeSize, -0x8000}, {kStrikeTop, 0x7FFF}},
         {{kUnderlineTop, -0x8000}, {kUnderlineSize, 0}},
         11},
        // The cell is taken as half the em, so the em is twice the size.
        {"tiny cell", {{kWinAscent, 1}, {kWinDescent, 0}}, {}, kSize},
        // Without a usable average width, the space's advance stands in.
        {"no average width", {{kAverage, 0}}, {}, 11},
        {"average width over the em", {{kAverage, 0x7FFF}}, {}, 11},
    };
    const TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row patches a fresh copy, so edits do not build up across rows.
        std::string font = original;
        ASSERT_TRUE(PatchTable(font, "OS/2", row.os2));
        ASSERT_TRUE(PatchTable(font, "post", row.post));
        dir.Write(row.name, font);
        // The patched file is opened by path and index 0, without going through name resolution.
        std::unique_ptr<IGlyphFace> face = source.OpenFile({dir / row.name, 0}, kSize, false, false, false);
        ASSERT_NE(face, nullptr);
        const CFontMetrics& m = face->Metrics();
        for (const auto& [line, thickness] :
             {std::pair{m.underlineRow, m.underlineSize}, std::pair{m.strikeoutRow, m.strikeoutSize}}) {
            EXPECT_GE(thickness, 1);
            EXPECT_GE(line, 0);
            EXPECT_LE(line + thickness, kSize);
        }
        EXPECT_GE(m.ascent, 0);
        EXPECT_LE(m.ascent, kSize);
        EXPECT_EQ(m.averageWidth, row.averageWidth);
        const std::optional<Ink> ink = Render(*face, U'あ');
        ASSERT_TRUE(ink.has_value());
        // Even with the tiny cell, the glyph's ink stays within twice the size each way.
        EXPECT_LE(ink->height, 2 * kSize);
        EXPECT_LE(ink->width, 2 * kSize);
    }
}

// Needs no IPA fonts: a missing path and a file that is not a font both give null.
TEST(FreeTypeGlyphSourceTest, UnreadableFontFileOpensNothing) {
    CFreeTypeGlyphSource source;
    const CFreeTypeGlyphSource::CFontFile missing{"/nonexistent/font.ttf", 0};
    EXPECT_EQ(source.OpenFile(missing, 24, false, false, false), nullptr);
    const CFreeTypeGlyphSource::CFontFile notAFont{VORDANE_SOURCE_DIR "/CMakeLists.txt", 0};
    EXPECT_EQ(source.OpenFile(notAFont, 24, false, false, false), nullptr);
}

// Faces of one file opened side by side each keep their own glyph until their next call.
TEST(FreeTypeGlyphSourceTest, FacesOfOneFileDoNotShareGlyphs) {
    SKIP_WITHOUT_IPA_FONTS();
    CFreeTypeGlyphSource source;
    std::unique_ptr<IGlyphFace> first = source.OpenFace("MS Gothic", 24, false, false);
    std::unique_ptr<IGlyphFace> second = source.OpenFace("MS Gothic", 48, false, false);
    ASSERT_TRUE(first && second);
    CGlyphBitmap a;
    ASSERT_TRUE(first->RenderGlyph(U'あ', a));
    // Copies the first row of the first face's glyph before the second face draws, then checks
    // that the row is unchanged and that the first face's ascent still reads 20.
    const std::vector<uint8_t> before(a.rows, a.rows + a.blackBoxX);
    CGlyphBitmap b;
    ASSERT_TRUE(second->RenderGlyph(U'漢', b));
    EXPECT_EQ(std::vector<uint8_t>(a.rows, a.rows + a.blackBoxX), before);
    EXPECT_EQ(first->Metrics().ascent, 20);
}

} // namespace
} // namespace vordane
