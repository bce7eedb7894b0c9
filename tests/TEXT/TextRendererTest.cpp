/*
 * Tests the text renderer's line breaking, block building, reveal and clear tweens and drawing,
 * using a fake glyph source fed through the real font renderer. CTextFixture gives the renderer a
 * seeded generator and a tween registry that tests advance by hand with absolute times. It turns
 * every glyph image into a stub object of the image's size, so layout can be checked without
 * pixels. Layout cases are table rows whose steps go through AddText, AddUnit, NewLine or a size
 * change; Layout then runs and Describe turns the page into a string of block texts and offsets.
 * Reveal and clear tests read glyph alphas and positions after explicit AdvanceAll calls, and the
 * draw tests render through software image layers.
 */
#include "TEXT/TextRenderer.h"

#include "DISPLAY/LayerSceneFixture.h"
#include "GRAPHICS/ScreenRevision.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "SCRIPT/Random.h"
#include "TEXT/FakeGlyphSource.h"
#include "TEXT/GlyphCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::CFakeGlyphSource;
using Reject = CTextRenderer::Reject;

// A glyph shown as a plain object of its image's size.
class CGlyphStub : public CDisplayObject {
public:
    // Keeps the clipped image's rectangle so the renderer's layout sees the same width and height
    // a real glyph layer would report.
    explicit CGlyphStub(const CPixelRect& rect) : rect_(rect) {}
    int32_t GetWidth() const override { return rect_.width; }
    int32_t GetHeight() const override { return rect_.height; }

private:
    // Only the width and height of this rectangle are reported back.
    CPixelRect rect_;
};

// The fake glyph source through the real font renderer, a registry driven by hand and a seeded generator.
struct CTextFixture {
    // Members are built in declaration order, so the registry and generator exist before the
    // renderer made in the body. The text renderer is declared last and is therefore destroyed
    // first, before the font, source, generator and registry it was given.
    explicit CTextFixture(int charset = kCharsetUtf8, CFakeGlyphSource::Settings settings = {})
        : source(std::make_shared<CFakeGlyphSource>(std::move(settings))),
          font(std::make_shared<CFontRenderer>(source, std::make_shared<CSurfaceFactory>(),
                                               std::make_shared<CGlyphCache>())) {
        // The factory captures `this` to count glyph objects, so a fixture must stay where it was
        // built; a copy's factory would still bump the original's counter.
        auto factory =
            [this](const CFontRenderer::CClippedSurface& image) -> std::shared_ptr<IDisplayObject> {
            ++glyphsMade;
            return std::make_shared<CGlyphStub>(image.rect);
        };
        text = std::make_shared<CTextRenderer>(font, factory, random, tweens);
        // Defaults to UTF-8; the Shift_JIS and EUC-JP rows pass their own charset so the same
        // UTF-8 steps are converted before AddText.
        text->SetCharset(charset);
    }
    void Set(const std::function<void(CTextProperty&)>& change) {
        // Read, modify, write: a change touches only the fields the lambda sets and keeps the
        // rest, so a "size:" step in the middle of a row keeps the row's width and hanging
        // setting.
        CTextProperty p = text->GetProperty();
        change(p);
        text->SetProperty(p);
    }
    // Every glyph object of the page, base and ruby, in line and block order.
    std::vector<CTextRenderer::CharPtr> Chars() const {
        // Base glyphs of a block come before its ruby glyphs, so with ruby present an index into
        // this list is not the character's index in the text; tests that index Chars() directly
        // add no ruby.
        std::vector<CTextRenderer::CharPtr> all;
        for (const auto& line : text->GetLines()) {
            for (const auto& block : line->GetBlocks()) {
                all.insert(all.end(), block->GetChars().begin(), block->GetChars().end());
                all.insert(all.end(), block->GetRubyChars().begin(), block->GetRubyChars().end());
            }
        }
        return all;
    }

    // Time only moves when a test calls AdvanceAll; the first call after StartReveal sets the
    // start time, e.g. AdvanceAll(1000) starts the first glyph at 1000.
    CTweenRegistry tweens;
    // A fixed seed keeps the random-delay reveal reproducible, so its counts do not change between
    // runs.
    CMtRandom random{12345};
    std::shared_ptr<CFakeGlyphSource> source;
    std::shared_ptr<CFontRenderer> font;
    // Counted by the factory; each glyph object, including a clear cell for a space, adds one.
    int glyphsMade = 0;
    std::shared_ptr<CTextRenderer> text;
};

// UTF-8 text split into characters (the test's own reading, independent of the engine's).
std::vector<std::string> SplitUtf8(const std::string& text) {
    // Only the lead byte decides the length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four. For example "あ" leads with 0xE3 and takes three bytes.
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// The non-empty lines of the page as "[block text]x" separated by spaces, lines separated by " / "; a
// block's text is read from its glyph indexes in `chars`.
std::string Describe(const CTextRenderer& text, const std::vector<std::string>& chars) {
    // Glyph indexes count characters in the order the test added them, so `chars` must be filled
    // in that same order. Ruby glyphs are not described, and an index past the list prints "?".
    std::string out;
    for (const auto& line : text.GetLines()) {
        // Skipping empty lines means a blank row left by NewLine does not show, which is why "\n"
        // then "あ" reads "[あ]0" yet counts two lines.
        if (line->IsEmpty()) {
            continue;
        }
        if (!out.empty()) {
            out += " / ";
        }
        bool first = true;
        for (const auto& block : line->GetBlocks()) {
            std::string s;
            for (const auto& c : block->GetChars()) {
                const auto index = static_cast<size_t>(c->GetIndex());
                s += index < chars.size() ? chars[index] : "?";
            }
            // Each block prints as its text and rest x. For example "[ab]0 [ ]24" is the
            // two-letter run at 0, then the space after two 12-pixel letters.
            out += (first ? "" : " ") + std::string("[") + s + "]" + std::to_string(block->GetRestX());
            first = false;
        }
    }
    return out;
}

// One layout case: the property change, the steps, and the expected page description, line index,
// line count, reject offset and reject reason.
struct LayoutRow {
    const char* name;
    std::function<void(CTextProperty&)> setup;
    // Text given to AddText (UTF-8; converted for charset 0); "\n" is NewLine; "unit:" + text is AddUnit;
    // "size:" + number changes the size.
    std::vector<std::string> steps;
    const char* expected;
    // The renderer's current line after all steps, which can be ahead of the last non-empty line.
    int lineIndex;
    size_t lineCount;
    long rest; // the out-offset of the last AddText, -1 when untouched
    // The reason the renderer gives for the last refused text; kNone when everything was placed.
    Reject reject;
    int charset = kCharsetUtf8;
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const LayoutRow& row, std::ostream* os) {
    *os << row.name;
}

void Width(CTextProperty& p, int32_t w) {
    p.width = w;
}

// With the fake source a kana advances 24 and a letter 12, and a line with ruby space is 8 + 24 =
// 32 tall. In WordWiderThanTheBoxIsRejectedWhole, "ab " fills 36 of 48, and "abcdefgh" needs 96,
// so the whole word is refused as kTooWide at byte offset 3.
const LayoutRow kLayoutRows[] = {
    // Line breaking.
    {"AsciiRunIsOneUnit",
     [](CTextProperty& p) { Width(p, 96); },
     {"ab cdefgh"},
     "[ab]0 [ ]24 / [cdefgh]0",
     1,
     2,
     -1,
     Reject::kNone},
    {"WordWiderThanTheBoxIsRejectedWhole",
     [](CTextProperty& p) { Width(p, 48); },
     {"ab abcdefgh"},
     "[ab]0 [ ]24",
     0,
     1,
     3,
     Reject::kTooWide},
    {"CommaHangsAndTheNextBreakReusesTheOpenedLine",
     [](CTextProperty& p) { Width(p, 48); },
     {"あい、う"},
     "[あ]0 [い]24 [、]48 / [う]0",
     1,
     2,
     -1,
     Reject::kNone},
    {"CommaHangsInShiftJis",
     [](CTextProperty& p) { Width(p, 48); },
     {"あい、う"},
     "[あ]0 [い]24 [、]48 / [う]0",
     1,
     2,
     -1,
     Reject::kNone,
     kCharsetShiftJis},
    {"CommaWithASingleBlockLineHangs",
     [](CTextProperty& p) { Width(p, 24); },
     {"あ、"},
     "[あ]0 [、]24",
     0,
     2,
     -1,
     Reject::kNone},
    {"WithoutHangingThePreviousBlockIsPulledDown",
     [](CTextProperty& p) {
         // "あい" fills 48. "、" may not start a line and may not hang, so "い" is pulled down with
         // it: "[あ]0 / [い]0 [、]24".
         Width(p, 48);
         p.hung = false;
     },
     {"あい、"},
     "[あ]0 / [い]0 [、]24",
     1,
     2,
     -1,
     Reject::kNone},
    {"WithoutHangingASingleBlockLineIsNotPulled",
     [](CTextProperty& p) {
         // Only "あ" fits in 24. Pulling it down would leave its line empty, so "、" starts the next
         // line alone.
         Width(p, 24);
         p.hung = false;
     },
     {"あ、"},
     "[あ]0 / [、]0",
     1,
     2,
     -1,
     Reject::kNone},
    {"RunOfClosingPunctuationPullsThePrecedingBlock",
     [](CTextProperty& p) {
         // "あいう」" fills 96, and neither "」" nor "。" may start a line, so the break pulls "う" and
         // both closing marks down together.
         Width(p, 96);
         p.hung = false;
     },
     {"あいう」。"},
     "[あ]0 [い]24 / [う]0 [」]24 [。]48",
     1,
     2,
     -1,
     Reject::kNone},
    {"OpeningBracketMovesWithTheBlockThatBrokeTheLine",
     [](CTextProperty& p) { Width(p, 72); },
     {"あい「う"},
     "[あ]0 [い]24 / [「]0 [う]24",
     1,
     2,
     -1,
     Reject::kNone},
    {"ClosingBracketAfterNewLineIsNotHung",
     [](CTextProperty& p) { Width(p, 48); },
     {"あい", "\n", "」う"},
     "[あ]0 [い]24 / [」]0 [う]24",
     1,
     2,
     -1,
     Reject::kNone},
    {"ClosingBracketAfterNewLineIsNotPulled",
     [](CTextProperty& p) {
         // After a forced NewLine the bracket starts its line without pulling "い" down, so the
         // forced break is not undone.
         Width(p, 48);
         p.hung = false;
     },
     {"あい", "\n", "」う"},
     "[あ]0 [い]24 / [」]0 [う]24",
     1,
     2,
     -1,
     Reject::kNone},
    {"LetterRunEndingInCommaIsNotClassified",
     [](CTextProperty& p) { Width(p, 48); },
     {"abcd", "unit:e,"},
     "[abcd]0 / [e,]0",
     1,
     2,
     -1,
     Reject::kNone},
    {"LoneCommaHangs",
     [](CTextProperty& p) { Width(p, 48); },
     {"abcd", ","},
     "[abcd]0 [,]48",
     0,
     2,
     -1,
     Reject::kNone},
    {"EmptyTextAddsNothing", [](CTextProperty&) {}, {""}, "", 0, 1, -1, Reject::kNone},
    {"NewLineOnAnEmptyLineKeepsABlankRow",
     [](CTextProperty&) {},
     {"\n", "あ"},
     "[あ]0",
     1,
     2,
     -1,
     Reject::kNone},
    // Alignment.
    {"CenterUsesIntegerHalves",
     [](CTextProperty& p) {
         // 101 - 72 leaves 29 spare pixels; the integer half 14 gives 14, 38, 62.
         Width(p, 101);
         p.align = kTextAlignCenter;
     },
     {"あいう"},
     "[あ]14 [い]38 [う]62",
     0,
     1,
     -1,
     Reject::kNone},
    {"RightEndsAtTheWidth",
     [](CTextProperty& p) {
         // The 29 spare pixels all go before the run: 29, 53, 77, so the last block ends at 101.
         Width(p, 101);
         p.align = kTextAlignRight;
     },
     {"あいう"},
     "[あ]29 [い]53 [う]77",
     0,
     1,
     -1,
     Reject::kNone},
    {"EqualizeWithOneBlockAlignsLeft",
     [](CTextProperty& p) {
         // One block has no gap to widen, so it stays at 0.
         Width(p, 101);
         p.align = kTextAlignEqualize;
     },
     {"あ"},
     "[あ]0",
     0,
     1,
     -1,
     Reject::kNone},
    {"EqualizeEndsTheLastBlockAtTheWidth",
     [](CTextProperty& p) {
         // 29 pixels over 2 gaps gives 14.5: "い" lands at floor(24 + 14.5) = 38 and "う" ends at
         // 101, so it starts at 77.
         Width(p, 101);
         p.align = kTextAlignEqualize;
     },
     {"あいう"},
     "[あ]0 [い]38 [う]77",
     0,
     1,
     -1,
     Reject::kNone},
    {"EqualizeOnEveryBrokenLine",
     [](CTextProperty& p) {
         // Three blocks fit in 80, and the 8 spare pixels over 2 gaps give 0, 28, 56. The lone
         // block on the next line stays left.
         Width(p, 80);
         p.align = kTextAlignEqualize;
     },
     {"あいうえ"},
     "[あ]0 [い]28 [う]56 / [え]0",
     1,
     2,
     -1,
     Reject::kNone},
    // Faults.
    {"PageFullWhileMovingAnOpeningBracketKeepsItOnThePage",
     [](CTextProperty& p) {
         // Two 32-pixel lines fill 64. "か" would need a third line, so "「" stays at 48 instead of
         // moving with it, and the refusal is reported at byte 18, where "か" begins (six
         // three-byte characters).
         Width(p, 72);
         p.height = 64;
     },
     {"あいうえお「か"},
     "[あ]0 [い]24 [う]48 / [え]0 [お]24 [「]48",
     1,
     2,
     18,
     Reject::kPageFull},
    {"PageFullWhilePullingBackKeepsTheBlockOnItsLine",
     [](CTextProperty& p) {
         // 80 holds two 32-pixel lines, and "x" ends the second line exactly at 60. The 8-pixel
         // "、" would pull "x" onto a third line that does not fit, so "x" stays and the comma is
         // refused at offset 0.
         Width(p, 60);
         p.height = 80;
         p.hung = false;
     },
     {"あいうえ", "unit:x", "size:8", "、"},
     "[あ]0 [い]24 / [う]0 [え]24 [x]48",
     1,
     2,
     0,
     Reject::kPageFull},
    {"UnitTallerThanThePage", [](CTextProperty& p) { p.height = 20; }, {"あ"}, "", 0, 1, 0, Reject::kTooTall},
    {"PageFullAfterABreak",
     [](CTextProperty& p) {
         // "う" needs a second 32-pixel line, and the page is only 32 tall, so the refusal comes at
         // byte 6, where "う" begins.
         Width(p, 48);
         p.height = 32;
     },
     {"あいう"},
     "[あ]0 [い]24",
     1,
     2,
     6,
     Reject::kPageFull},
};

// Runs one LinesBlocksAndPositions case per kLayoutRows entry.
class LayoutTable : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(LayoutTable, LinesBlocksAndPositions) {
    const LayoutRow& row = GetParam();
    CTextFixture f(row.charset);
    f.Set(row.setup);
    std::vector<std::string> chars;
    // Stays -1 when a row has no AddText step, or when the last AddText leaves its offset
    // untouched.
    long rest = -1;
    for (const std::string& step : row.steps) {
        if (step == "\n") {
            f.text->NewLine();
            continue;
        }
        // A prefix test: rfind from position 0 only matches at the start.
        if (step.rfind("size:", 0) == 0) {
            const int size = std::stoi(step.substr(5));
            // The cast mirrors the 8-bit size field checked in SizesAreStoredInEightBits.
            f.Set([size](CTextProperty& p) { p.size = static_cast<uint8_t>(size); });
            continue;
        }
        const bool unit = step.rfind("unit:", 0) == 0;
        const std::string utf8 = unit ? step.substr(5) : step;
        // Bytes go to the renderer in the row's charset, while `chars` comes from the UTF-8 text.
        // This keeps Describe charset-independent, as long as each character becomes one glyph.
        const std::string bytes = row.charset == kCharsetUtf8 ? utf8 : FromUtf8(utf8, row.charset);
        for (const std::string& c : SplitUtf8(utf8)) {
            chars.push_back(c);
        }
        if (unit) {
            // A negative return means the unit was refused; 0 is recorded so such rows can state
            // their reject offset.
            if (f.text->AddUnit(bytes, "") < 0) {
                rest = 0;
            }
            continue;
        }
        // A sentinel: if AddText leaves it at 12345, nothing was refused and rest is -1.
        size_t offset = 12345;
        f.text->AddText(bytes, &offset);
        rest = offset == 12345 ? -1 : static_cast<long>(offset);
    }
    // Called explicitly so rest offsets include alignment; otherwise layout waits for the next
    // Update or Draw.
    f.text->Layout();
    EXPECT_EQ(Describe(*f.text, chars), row.expected);
    EXPECT_EQ(f.text->GetLineIndex(), row.lineIndex);
    EXPECT_EQ(f.text->GetLines().size(), row.lineCount);
    EXPECT_EQ(rest, row.rest);
    EXPECT_EQ(f.text->GetLastReject(), row.reject);
    // The renderer's count must match every glyph object on the page, base and ruby alike.
    EXPECT_EQ(static_cast<size_t>(f.text->GetCharCount()), f.Chars().size());
}

INSTANTIATE_TEST_SUITE_P(Rows, LayoutTable, ::testing::ValuesIn(kLayoutRows),
                         [](const ::testing::TestParamInfo<LayoutRow>& info) { return info.param.name; });

TEST(TextRendererTest, AddTextReturnsTheGlyphCountAndEmptyTextChangesNothing) {
    CTextFixture f;
    // The return value is the page's running glyph count: "ab あ" gives four, and adding empty text
    // returns the same four again.
    EXPECT_EQ(f.text->AddTextOnly("ab あ"), 4);
    EXPECT_EQ(f.text->AddTextOnly(""), 4);
    EXPECT_EQ(f.glyphsMade, 4); // the space is a clear cell, still a glyph
}

TEST(TextRendererTest, LetterRunsSplitAt1023Bytes) {
    CTextFixture f;
    f.Set([](CTextProperty& p) {
        // With 1-pixel letters and a width of 2000, 1500 letters never wrap, so any split comes
        // from the byte limit alone: 1023 + 477.
        p.size = 2; // letters 1 px wide
        p.width = 2000;
    });
    f.text->AddTextOnly(std::string(1500, 'a'));
    const auto& blocks = f.text->GetLines()[0]->GetBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->GetChars().size(), 1023u);
    EXPECT_EQ(blocks[1]->GetChars().size(), 477u);
}

// One character's bytes in a given charset and the line-break class its one-glyph block should
// get.
struct KinsokuRow {
    const char* name;
    int charset;
    const char* bytes;
    int32_t expected;
};

// Full-width punctuation is classified in Shift_JIS and UTF-8 but not in EUC-JP, while ASCII
// punctuation is classified in every charset. A block of two characters gets no class at all.
const KinsokuRow kKinsokuRows[] = {
    {"ShiftJisComma", kCharsetShiftJis, "\x81\x41", CTextRenderer::kKinsokuNoLineStart},
    {"ShiftJisOpeningBracket", kCharsetShiftJis, "\x81\x75", CTextRenderer::kKinsokuNoLineEnd},
    {"ShiftJisKana", kCharsetShiftJis, "\x82\xa0", CTextRenderer::kKinsokuNone},
    {"Utf8FullStop", kCharsetUtf8, "。", CTextRenderer::kKinsokuNoLineStart},
    {"Utf8CornerBracket", kCharsetUtf8, "『", CTextRenderer::kKinsokuNoLineEnd},
    {"EucJpCommaIsNotClassified", kCharsetEucJp, "\xa1\xa2", CTextRenderer::kKinsokuNone},
    {"EucJpOpeningBracketIsNotClassified", kCharsetEucJp, "\xa1\xd6", CTextRenderer::kKinsokuNone},
    {"EucJpAsciiParenthesis", kCharsetEucJp, ")", CTextRenderer::kKinsokuNoLineStart},
    {"AsciiPercent", kCharsetShiftJis, "%", CTextRenderer::kKinsokuNoLineStart},
    {"AsciiBrace", kCharsetUtf8, "{", CTextRenderer::kKinsokuNoLineEnd},
    {"TwoCharactersAreNotClassified", kCharsetUtf8, ",,", CTextRenderer::kKinsokuNone},
};

void PrintTo(const KinsokuRow& row, std::ostream* os) {
    *os << row.name;
}

class KinsokuClassTable : public ::testing::TestWithParam<KinsokuRow> {};

TEST_P(KinsokuClassTable, OneCharacterBlocksOnly) {
    const KinsokuRow& row = GetParam();
    CTextFixture f(row.charset);
    // CreateBlock builds a block without adding it to a line, so only the class is checked here.
    EXPECT_EQ(f.text->CreateBlock(row.bytes, "")->GetKinsokuClass(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, KinsokuClassTable, ::testing::ValuesIn(kKinsokuRows),
                         [](const ::testing::TestParamInfo<KinsokuRow>& info) { return info.param.name; });

TEST(TextRendererTest, AdvanceIsImageWidthPlusKerningAndZeroWithoutImage) {
    CFakeGlyphSource::Settings settings;
    settings.missing.insert(U'い');
    CTextFixture f(kCharsetUtf8, std::move(settings));
    f.Set([](CTextProperty& p) { p.kerning = 3; });
    auto block = f.text->CreateBlock("あいa", "");
    ASSERT_EQ(block->GetChars().size(), 3u);
    // Image width plus kerning: "あ" 24 + 3 = 27 and "a" 12 + 3 = 15. The missing "い" gets no image
    // and advance 0, so the block is 27 + 0 + 15 = 42 wide and "a" rests at 27.
    EXPECT_EQ(block->GetChars()[0]->GetAdvance(), 27);
    EXPECT_EQ(block->GetChars()[1]->GetAdvance(), 0);
    EXPECT_EQ(block->GetChars()[1]->GetGlyph(), nullptr);
    EXPECT_EQ(block->GetChars()[2]->GetAdvance(), 15);
    EXPECT_EQ(block->GetWidth(), 42);
    EXPECT_EQ(block->GetChars()[2]->GetRestX(), 27);
    EXPECT_EQ(f.text->GetCharCount(), 3); // a glyph without image still counts
}

TEST(TextRendererTest, RubyWiderThanItsBaseSpreadsTheBase) {
    CTextFixture f;
    f.Set([](CTextProperty& p) {
        p.kerning = 1;   // base advances 25, baseW = 49
        p.rubysize = 20; // ruby 3 x 20 = 60
    });
    // The block is as wide as its wider row, the 60-pixel ruby, and the narrower base row is
    // spread across it.
    auto block = f.text->CreateBlock("あい", "かきく");
    // gap = (60 - 49) / 3 = 3.67: base at floor(3.67) = 3 and floor(3.67 + 25 + 3.67) = 32.
    ASSERT_EQ(block->GetChars().size(), 2u);
    EXPECT_EQ(block->GetChars()[0]->GetRestX(), 3);
    EXPECT_EQ(block->GetChars()[1]->GetRestX(), 32);
    ASSERT_EQ(block->GetRubyChars().size(), 3u);
    EXPECT_EQ(block->GetRubyChars()[0]->GetRestX(), 0);
    EXPECT_EQ(block->GetRubyChars()[1]->GetRestX(), 20);
    EXPECT_EQ(block->GetRubyChars()[2]->GetRestX(), 40);
    // The block width follows the wider ruby row rather than the 49-pixel base.
    EXPECT_EQ(block->GetWidth(), 60);
    EXPECT_EQ(f.text->GetCharCount(), 5);
}

TEST(TextRendererTest, BaseWiderThanItsRubySpreadsTheRuby) {
    CTextFixture f;
    auto block = f.text->CreateBlock("あいう", "かき");
    // ruby 2 x 8 = 16 under base 72: gap = 56 / 3 = 18.67, at 18 and floor(18.67 + 8 + 18.67) = 45.
    EXPECT_EQ(block->GetWidth(), 72);
    // The base row keeps its plain 24-pixel steps because it is the wider row.
    EXPECT_EQ(block->GetChars()[1]->GetRestX(), 24);
    EXPECT_EQ(block->GetRubyChars()[0]->GetRestX(), 18);
    EXPECT_EQ(block->GetRubyChars()[1]->GetRestX(), 45);
}

TEST(TextRendererTest, BlockHeightAndRowsWithShadowAndOutline) {
    CTextFixture f;
    f.Set([](CTextProperty& p) {
        p.spacetop = 1;
        p.spacemiddle = 2;
        p.spacebottom = 3;
        p.style = kTextStyleShadow | kTextStyleOutline;
    });
    auto block = f.text->CreateBlock("あ", "か");
    // 8 + 1 + 2 + 24 + 3, plus 2 for the shadow and 4 for the outline.
    EXPECT_EQ(block->GetHeight(), 44);
    EXPECT_EQ(block->GetStyle(), kTextStyleShadow | kTextStyleOutline);
    // The base row sits below the ruby row and its spacing, at 8 + 1 + 2 + 3 = 14.
    EXPECT_EQ(block->GetChars()[0]->GetRestY(), 8 + 1 + 2 + 3);
    // The ruby row starts right after spacetop.
    EXPECT_EQ(block->GetRubyChars()[0]->GetRestY(), 1);
    // The image is the cell plus 1 + 2 x 1 pixels.
    EXPECT_EQ(block->GetChars()[0]->GetAdvance(), 27);
    // Half the 27-pixel image rounded down, in both directions since the image is square.
    EXPECT_EQ(block->GetChars()[0]->GetAnchorX(), 13);
    EXPECT_EQ(block->GetChars()[0]->GetAnchorY(), 13);
}

TEST(TextRendererTest, SizesAreStoredInEightBits) {
    CTextFixture f;
    // 300 does not fit in eight bits and becomes 44, so the glyph is 44 wide and the block 8 + 44
    // tall.
    f.Set([](CTextProperty& p) { p.size = static_cast<uint8_t>(300); });
    f.text->AddTextOnly("あ");
    const auto& block = f.text->GetLines()[0]->GetBlocks().at(0);
    EXPECT_EQ(block->GetWidth(), 44);
    EXPECT_EQ(block->GetHeight(), 8 + 44);

    CTextFixture zero;
    // 256 wraps to 0. No glyph gets an image or an advance, the source is never opened at size 0,
    // and Update and Draw must still run on such a page.
    zero.Set([](CTextProperty& p) { p.size = static_cast<uint8_t>(256); });
    EXPECT_EQ(zero.text->AddTextOnly("あ a"), 3);
    for (const auto& c : zero.Chars()) {
        EXPECT_EQ(c->GetGlyph(), nullptr);
        EXPECT_EQ(c->GetAdvance(), 0);
    }
    for (const std::string& opened : zero.source->opened) {
        EXPECT_EQ(opened.find("/0/"), std::string::npos) << opened;
    }
    zero.text->Update(CMatrix2D(), 255.0f);
    zero.text->Draw(CMatrix2D(), 255.0f);
}

TEST(TextRendererTest, FontIsSelectedOnlyWhenItChanges) {
    CTextFixture f;
    f.text->AddTextOnly("あいう");
    f.text->AddUnit("え", "か");
    f.text->AddTextOnly("お");
    // Base size 24, ruby size 8, base again: three selections, not one per glyph.
    EXPECT_EQ(f.source->opened.size(), 3u);
}

// A zero-width closing mark repeated many times, then a closing mark that breaks the line with hanging
// off: the pull-back takes every zero-width mark and the block before them, without one stack frame each.
TEST(TextRendererTest, LongPullBackRunsWithoutRecursion) {
    // A missing "、" has zero width, so 100000 of them stack at one position after "い".
    CFakeGlyphSource::Settings settings;
    settings.missing.insert(U'、');
    CTextFixture f(kCharsetUtf8, std::move(settings));
    f.Set([](CTextProperty& p) {
        p.width = 48;
        p.hung = false;
    });
    std::string marks;
    for (int i = 0; i < 100000; ++i) {
        marks += "、";
    }
    f.text->AddTextOnly("あい" + marks + "。");
    f.text->Layout();
    ASSERT_EQ(f.text->GetLineIndex(), 1);
    EXPECT_EQ(f.text->GetLines()[0]->GetBlocks().size(), 1u);
    const auto& moved = f.text->GetLines()[1]->GetBlocks();
    ASSERT_EQ(moved.size(), 100002u);
    EXPECT_EQ(moved.front()->GetFirstIndex(), 1); // い
    // "。" rests at 24, right after "い", because the marks before it add no width.
    EXPECT_EQ(moved.back()->GetRestX(), 24);
}

TEST(TextRendererTest, HangingSubtractsTheHeightTheBreakCounted) {
    CTextFixture f;
    f.Set([](CTextProperty& p) { p.width = 48; });
    f.text->AddTextOnly("あい");
    f.Set([](CTextProperty& p) { p.size = 40; }); // a taller comma: 8 + 40
    f.text->AddTextOnly("、");
    EXPECT_EQ(f.text->GetLineIndex(), 0);
    EXPECT_EQ(f.text->GetUsedHeight(), 0);
    f.text->AddTextOnly("う");
    EXPECT_EQ(f.text->GetLineIndex(), 1);
    // Used height counts finished lines: 48 is the 8 + 40 of the hung comma's line, not the 32 of
    // "あい".
    EXPECT_EQ(f.text->GetUsedHeight(), 48);
}

TEST(TextRendererTest, HugeValuesSaturateInsteadOfOverflowing) {
    CTextFixture f;
    f.Set([](CTextProperty& p) {
        p.kerning = std::numeric_limits<int32_t>::max();
        p.spacebottom = std::numeric_limits<int32_t>::max();
        p.width = std::numeric_limits<int32_t>::max();
        p.height = std::numeric_limits<int32_t>::max();
    });
    auto block = f.text->CreateBlock("あいう", "");
    // Kerning at the maximum makes the summed advances saturate at INT32_MAX instead of wrapping;
    // the same holds for the height with spacebottom at the maximum.
    EXPECT_EQ(block->GetWidth(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(block->GetHeight(), std::numeric_limits<int32_t>::max());
    f.text->ClearPageNow(); // the glyphs of the block built above counted on the page
    f.Set([](CTextProperty& p) { p.spacebottom = 0; });
    // Each advance still saturates, so each kana takes a line of its own in the maximal box.
    EXPECT_EQ(f.text->AddTextOnly("あいう"), 3); // one glyph per line
    CTextTweenInfo info;
    info.param = kTextTweenLeft;
    info.diff = std::numeric_limits<int32_t>::max();
    info.delay = std::numeric_limits<int32_t>::max();
    info.msec = 10;
    f.text->StartReveal({info}, false);
    f.tweens.AdvanceAll(0);
    f.tweens.AdvanceAll(100);
    f.text->Update(CMatrix2D(), 255.0f);
    f.text->Draw(CMatrix2D(), 255.0f);
    // Without toward, the tween runs from rest + diff back to rest, so the first glyph ends at 0.
    // The third glyph's start at a saturated 2 × delay is far ahead, so it still sits at the
    // saturated starting value.
    EXPECT_EQ(f.Chars()[0]->GetLeft(), 0);
    EXPECT_EQ(f.Chars()[2]->GetLeft(), std::numeric_limits<int32_t>::max());
}

TEST(TextRendererTest, LayoutPlacesLinesAndTheCommonAnchor) {
    CTextFixture f;
    f.Set([](CTextProperty& p) {
        p.left = 10;
        p.top = 20;
        p.width = 48;
    });
    f.text->AddTextOnly("あいう");
    f.text->Layout();
    const auto& lines = f.text->GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->GetLeft(), 10);
    EXPECT_EQ(lines[0]->GetTop(), 20);
    // Each line is 32 tall, so the second line starts at 20 + 32.
    EXPECT_EQ(lines[1]->GetTop(), 52);
    EXPECT_EQ(lines[1]->GetAnchorY(), -32);
    // Left alignment: half the widest line; half the total height.
    EXPECT_EQ(f.text->GetProperty().entireanchorx, 24);
    EXPECT_EQ(f.text->GetProperty().entireanchory, 32);
    const auto& second = lines[0]->GetBlocks()[1];
    EXPECT_EQ(second->GetLeft(), 24);
    // Block anchors point at the page's common anchor from the block's own position: the second
    // block at x 24 has anchor x 24 - 24 = 0 and anchor y 32 - 0 = 32.
    EXPECT_EQ(second->GetAnchorX(), 0);
    EXPECT_EQ(second->GetAnchorY(), 32);
    const auto& third = lines[1]->GetBlocks()[0];
    EXPECT_EQ(third->GetAnchorX(), 24);
    EXPECT_EQ(third->GetAnchorY(), 0);
    // The base glyph sits below the 8-pixel ruby row.
    EXPECT_EQ(third->GetChars()[0]->GetTop(), 8);
    EXPECT_EQ(lines[1]->GetRotate(), 0);

    f.Set([](CTextProperty& p) {
        p.vertical = true;
        p.align = kTextAlignRight;
    });
    f.text->FinishRevealAndRelayout();
    f.text->Layout();
    // Vertical text turns each line by 90 degrees.
    EXPECT_EQ(lines[1]->GetRotate(), 90);
    EXPECT_EQ(f.text->GetProperty().entireanchorx, 48 - 24);
}

// Counts layouts.
class CCountingTextRenderer : public CTextRenderer {
public:
    using CTextRenderer::CTextRenderer;
    // Layout is virtual, so this override counts every layout the renderer asks for and then does
    // the real one.
    void Layout() override {
        ++layouts;
        CTextRenderer::Layout();
    }
    int layouts = 0;
};

TEST(TextRendererTest, OneLayoutPerFrameHoweverManyUnitsArrive) {
    CTextFixture f;
    CCountingTextRenderer text(
        f.font,
        [](const CFontRenderer::CClippedSurface& image) { return std::make_shared<CGlyphStub>(image.rect); },
        f.random, f.tweens);
    text.SetCharset(kCharsetUtf8);
    // Fifty adds must not trigger layout on their own; layout waits for the frame.
    for (int i = 0; i < 50; ++i) {
        text.AddTextOnly("あ");
    }
    EXPECT_EQ(text.layouts, 0);
    text.Update(CMatrix2D(), 255.0f);
    text.Draw(CMatrix2D(), 255.0f);
    // The first frame lays out once for all fifty adds, and the second frame adds no layout
    // because nothing changed.
    EXPECT_EQ(text.layouts, 1);
    text.Update(CMatrix2D(), 255.0f);
    text.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(text.layouts, 1);
}

TEST(TextRendererTest, ChangesOfThePictureMoveTheScreenRevision) {
    CTextFixture f;
    // The test reads the global revision around each change, so each change must move it even with
    // no draw in between.
    uint64_t before = ScreenRevision();
    f.text->AddTextOnly("あ");
    EXPECT_NE(ScreenRevision(), before);
    f.text->Update(CMatrix2D(), 255.0f);
    before = ScreenRevision();
    f.text->ClearPageNow();
    EXPECT_NE(ScreenRevision(), before);
    before = ScreenRevision();
    f.text->NewLine();
    EXPECT_NE(ScreenRevision(), before);
}

TEST(TextRendererTest, EndIconAfterTheLastGlyphOrAtTheNextLine) {
    CTextFixture f;
    f.Set([](CTextProperty& p) { p.width = 72; });
    auto icon = std::make_shared<CGlyphStub>(CPixelRect{0, 0, 10, 10});
    // On an empty page the icon hangs on the line itself.
    f.text->AttachEndIcon(icon);
    EXPECT_EQ(f.text->GetLines()[0]->GetEndIcon(), icon);

    f.text->AddTextOnly("あい");
    // Each attach moves the one icon: the line drops it and the last block takes it.
    f.text->AttachEndIcon(icon);
    const auto& blocks = f.text->GetLines()[0]->GetBlocks();
    EXPECT_EQ(f.text->GetLines()[0]->GetEndIcon(), nullptr);
    EXPECT_EQ(blocks[1]->GetEndIcon(), icon);

    // Three kana fill 72, so there is no room for the icon after "う" unless hanging is allowed.
    f.text->AddTextOnly("う"); // 72: the icon no longer fits without hanging
    f.Set([](CTextProperty& p) { p.hung = false; });
    f.text->AttachEndIcon(icon);
    EXPECT_EQ(blocks[1]->GetEndIcon(), nullptr);
    EXPECT_EQ(blocks[2]->GetEndIcon(), nullptr);
    EXPECT_EQ(blocks[0]->GetEndIcon(), icon);
    f.Set([](CTextProperty& p) { p.hung = true; });
    // With hanging back on, the icon may sit past the width after the last block.
    f.text->AttachEndIcon(icon);
    EXPECT_EQ(blocks[0]->GetEndIcon(), nullptr);
    EXPECT_EQ(blocks[2]->GetEndIcon(), icon);

    // Attaching null detaches the icon from wherever it was.
    f.text->AttachEndIcon(nullptr);
    EXPECT_EQ(blocks[2]->GetEndIcon(), nullptr);
}

// ---- reveal and clear ----

CTextTweenInfo AlphaIn(int32_t delay) {
    // Without toward, the tween runs from 255 - 255 = 0 up to the rest value of 255 over 100 ms;
    // halfway through, alpha is 127.
    CTextTweenInfo info;
    info.param = kTextTweenAlpha;
    info.diff = -255;
    info.msec = 100;
    info.delay = delay;
    return info;
}

// Reads each glyph's current alpha, in the given order, for comparison with expected vectors.
std::vector<int32_t> Alphas(const std::vector<CTextRenderer::CharPtr>& chars) {
    std::vector<int32_t> out;
    for (const auto& c : chars) {
        out.push_back(c->GetAlpha());
    }
    return out;
}

TEST(TextRevealTest, EachGlyphStartsOneDelayStepAfterThePrevious) {
    CTextFixture f;
    f.text->AddTextOnly("あいう");
    f.text->StartReveal({AlphaIn(10)}, false);
    // StartReveal sets each glyph to its tween's starting value at once, before any time passes.
    EXPECT_EQ(Alphas(f.Chars()), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_FALSE(f.text->IsRevealDone());
    f.tweens.AdvanceAll(1000); // the tweens start: 1000, 1010, 1020
    f.tweens.AdvanceAll(1050);
    // At 1050 the three glyphs have run 50, 40 and 30 ms: 255 × 0.5, 0.4 and 0.3 give 127, 102 and
    // 76 after truncation.
    EXPECT_EQ(Alphas(f.Chars()), (std::vector<int32_t>{127, 102, 76}));
    f.tweens.AdvanceAll(1120);
    // The last glyph starts at 1020 and ends at 1120.
    EXPECT_TRUE(f.text->IsRevealDone());
    EXPECT_EQ(Alphas(f.Chars()), (std::vector<int32_t>{255, 255, 255}));
}

TEST(TextRevealTest, TowardTweensFromRestToRestPlusDiff) {
    CTextFixture f;
    f.text->AddTextOnly("あ");
    CTextTweenInfo info;
    info.param = kTextTweenTop;
    info.diff = 10;
    info.msec = 100;
    info.toward = true;
    f.text->StartReveal({info}, false);
    // With toward, the tween starts at the rest value (top 8) and ends at rest + diff = 18.
    EXPECT_EQ(f.Chars()[0]->GetTop(), 8);
    f.tweens.AdvanceAll(0);
    f.tweens.AdvanceAll(200);
    EXPECT_EQ(f.Chars()[0]->GetTop(), 18);
}

TEST(TextRevealTest, ContinuedRevealTouchesOnlyNewBlocks) {
    CTextFixture f;
    f.text->AddTextOnly("あい");
    f.text->StartReveal({AlphaIn(10)}, false);
    f.tweens.AdvanceAll(1000);
    f.tweens.AdvanceAll(1200);
    EXPECT_EQ(f.tweens.RunningCount(), 0u);
    f.text->AddTextOnly("う");
    // The continued reveal tweens only the block added since the last reveal, and starts it with
    // no delay.
    f.text->StartReveal({AlphaIn(10)}, true);
    EXPECT_EQ(f.tweens.RunningCount(), 1u);
    EXPECT_EQ(Alphas(f.Chars()), (std::vector<int32_t>{255, 255, 0}));
    f.tweens.AdvanceAll(1300);
    f.tweens.AdvanceAll(1350); // the new glyph starts at once
    // The new glyph starts at 1300, so at 1350 it is halfway: 127.
    EXPECT_EQ(Alphas(f.Chars())[2], 127);
    f.text->StartReveal({AlphaIn(10)}, false);
    EXPECT_EQ(f.tweens.RunningCount(), 4u);
}

TEST(TextRevealTest, EntireBlocksAdvanceTimeByTheirGlyphs) {
    CTextFixture f;
    f.text->AddTextOnly("ab");
    f.text->AddTextOnly("あ");
    CTextTweenInfo info = AlphaIn(10);
    info.entire = true;
    // With entire set, the tween drives the block's alpha and leaves its glyphs at 255.
    f.text->StartReveal({info}, false);
    const auto& blocks = f.text->GetLines()[0]->GetBlocks();
    EXPECT_EQ(blocks[0]->GetAlpha(), 0);
    EXPECT_EQ(f.Chars()[0]->GetAlpha(), 255); // the block fades, not its glyphs
    f.tweens.AdvanceAll(1000);
    f.tweens.AdvanceAll(1050);
    EXPECT_EQ(blocks[0]->GetAlpha(), 127);
    // The "ab" block holds two glyphs, so the next block starts 20 ms later; at 1050 it has run 30
    // ms, giving 76.
    EXPECT_EQ(blocks[1]->GetAlpha(), 76); // starts 2 x 10 ms later
}

TEST(TextRevealTest, RubySpreadsOverItsBaseTime) {
    CTextFixture f;
    f.text->AddUnit("あい", "かきく");
    f.text->StartReveal({AlphaIn(10)}, false);
    f.tweens.AdvanceAll(1000);
    f.tweens.AdvanceAll(1050);
    const auto& block = f.text->GetLines()[0]->GetBlocks()[0];
    // Base 0 and 10 ms; ruby every (20 / 3) = 6 ms: 0, 6, 12.
    EXPECT_EQ(Alphas(block->GetChars()), (std::vector<int32_t>{127, 102}));
    // Ruby glyphs have run 50, 44 and 38 ms, giving 127, 112 and 96.
    EXPECT_EQ(Alphas(block->GetRubyChars()), (std::vector<int32_t>{127, 112, 96}));
}

TEST(TextRevealTest, GlyphsWithoutImageTakeTimeButNoTween) {
    CFakeGlyphSource::Settings settings;
    settings.missing.insert(U'い');
    CTextFixture f(kCharsetUtf8, std::move(settings));
    f.text->AddTextOnly("あいう");
    f.text->StartReveal({AlphaIn(10)}, false);
    // Only the two glyphs with images get tweens, yet "う" still starts 20 ms in, after the
    // imageless "い" takes its delay step.
    EXPECT_EQ(f.tweens.RunningCount(), 2u);
    f.tweens.AdvanceAll(1000);
    f.tweens.AdvanceAll(1050);
    // "い" is never hidden, so it stays at 255.
    EXPECT_EQ(Alphas(f.Chars()), (std::vector<int32_t>{127, 255, 76}));
}

// Every glyph must have started (msec 1: done one millisecond after its start) by `time` after the first
// advance; returns how many had.
int StartedBy(CTextFixture& f, uint32_t base, uint32_t time) {
    // The extra millisecond lets a 1 ms tween that started exactly at `time` reach 255.
    f.tweens.AdvanceAll(base + time + 1);
    int n = 0;
    for (const auto& c : f.Chars()) {
        n += c->GetAlpha() == 255 ? 1 : 0;
    }
    return n;
}

TEST(TextRevealTest, RandomDelaysStayBelowTheDelay) {
    for (int32_t delay : {1000, 100000}) {
        SCOPED_TRACE(delay);
        CTextFixture f;
        // A width of 4000 keeps all twenty kana on one line, so the check is about delays alone.
        f.Set([](CTextProperty& p) { p.width = 4000; });
        f.text->AddTextOnly("あいうえおかきくけこさしすせそたちつてと");
        CTextTweenInfo info = AlphaIn(delay);
        info.msec = 1;
        info.randomdelay = true;
        f.text->StartReveal({info}, false);
        f.tweens.AdvanceAll(0);
        const int half = StartedBy(f, 0, static_cast<uint32_t>(delay / 2));
        EXPECT_GT(half, 0);
        EXPECT_LT(half, 20);
        // Random delays stay in [0, delay), so by delay - 1 all twenty glyphs have started. The
        // seeded generator makes the half-way count repeatable.
        EXPECT_EQ(StartedBy(f, 0, static_cast<uint32_t>(delay - 1)), 20);
    }
}

TEST(TextRevealTest, FinishRevealJumpsToTheEnd) {
    CTextFixture f;
    f.text->AddTextOnly("あい");
    f.text->StartReveal({AlphaIn(10)}, false);
    // The tweens jump to their end values without any AdvanceAll.
    f.text->FinishReveal();
    EXPECT_TRUE(f.text->IsRevealDone());
    EXPECT_EQ(Alphas(f.Chars()), (std::vector<int32_t>{255, 255}));
}

TEST(TextRevealTest, DestroyedRendererWithRunningTweensIsSafe) {
    CTextFixture f;
    f.text->AddTextOnly("あいう");
    f.text->StartReveal({AlphaIn(10)}, false);
    f.tweens.AdvanceAll(1000);
    f.text->ClearPage({AlphaIn(10)});
    f.text->AddTextOnly("えお");
    f.text->StartReveal({AlphaIn(10)}, false);
    EXPECT_GT(f.tweens.RunningCount(), 0u);
    // The renderer goes away while its tweens are still registered. Advancing the registry
    // afterwards must end those tweens without touching the renderer.
    f.text.reset();
    f.tweens.AdvanceAll(1010);
    f.tweens.AdvanceAll(1500);
    EXPECT_EQ(f.tweens.RunningCount(), 0u);
}

TEST(TextClearTest, EmptyFirstPageIsLeftAloneAlsoWithTweens) {
    CTextFixture f;
    const CTextRenderer::COneLine* line = f.text->GetLines()[0].get();
    // A page that was never written to is not cleared: no tweens start, nothing fades, and the
    // same line object stays.
    f.text->ClearPage({AlphaIn(10)});
    EXPECT_EQ(f.tweens.RunningCount(), 0u);
    EXPECT_TRUE(f.text->GetFadingLines().empty());
    EXPECT_EQ(f.text->GetLines()[0].get(), line);
}

TEST(TextClearTest, ClearWithTweensKeepsTheOldLinesUntilTheNextClear) {
    CTextFixture f;
    f.Set([](CTextProperty& p) { p.width = 48; });
    f.text->AddTextOnly("あいう");
    f.text->StartReveal({AlphaIn(10)}, false);
    CTextTweenInfo out = AlphaIn(10);
    out.toward = true;
    f.text->ClearPage({out});
    // The reveal was finished first, then the clear tweens start from the resting values.
    EXPECT_TRUE(f.text->IsRevealDone());
    EXPECT_FALSE(f.text->IsClearDone());
    // A width of 48 breaks the three kana over two lines. Both lines move to the fading list while
    // the live page resets to one empty line.
    ASSERT_EQ(f.text->GetFadingLines().size(), 2u);
    EXPECT_EQ(f.text->GetLines().size(), 1u);
    EXPECT_EQ(f.text->GetCharCount(), 0);
    EXPECT_EQ(f.text->GetLineIndex(), 0);
    EXPECT_EQ(f.text->GetUsedHeight(), 0);
    EXPECT_EQ(f.tweens.RunningCount(), 3u);
    f.tweens.AdvanceAll(1000);
    f.tweens.AdvanceAll(1050);
    // Toward with diff -255 fades from 255 to 0, so halfway gives 127.
    EXPECT_EQ(f.text->GetFadingLines()[0]->GetBlocks()[0]->GetChars()[0]->GetAlpha(), 127);

    f.text->AddTextOnly("え");
    // Clearing at once finishes the pending clear as well, dropping the fading lines.
    f.text->ClearPageNow();
    EXPECT_TRUE(f.text->IsClearDone());
    EXPECT_TRUE(f.text->GetFadingLines().empty());
    EXPECT_EQ(f.text->GetCharCount(), 0);
}

TEST(TextClearTest, AForcedLineBreakAloneIsAPageToClear) {
    CTextFixture f;
    f.text->NewLine();
    f.text->ClearPage({AlphaIn(10)});
    EXPECT_EQ(f.text->GetLineIndex(), 0);
    EXPECT_EQ(f.text->GetLines().size(), 1u);
    // A line break alone still counts as content, so both the empty first line and the line after
    // it fade.
    EXPECT_EQ(f.text->GetFadingLines().size(), 2u);
}

// ---- drawing through image layers ----

TEST(TextDrawTest, GlyphsDrawThroughImageLayers) {
    // A 24-pixel "あ" at left 4 covers x 4..27 below the 8-pixel ruby row, so y 8..31, and "a"
    // follows 12 pixels wide to x 39.
    test::CSoftwareLayerScene scene(64, 40);
    CTweenRegistry tweens;
    CMtRandom random(1);
    auto font =
        std::make_shared<CFontRenderer>(std::make_shared<CFakeGlyphSource>(),
                                        std::make_shared<CSurfaceFactory>(), std::make_shared<CGlyphCache>());
    CTextRenderer text(font, MakeLayerGlyphFactory(scene.LayerFactory()), random, tweens);
    text.SetCharset(kCharsetUtf8);
    CTextProperty p = text.GetProperty();
    p.color = 0xFF0000;
    p.left = 4;
    text.SetProperty(p);
    text.AddTextOnly("あa");
    scene.Renderer().Clear();
    text.Update(CMatrix2D(), 255.0f);
    text.Draw(CMatrix2D(), 255.0f);
    auto red = [&](int32_t x, int32_t y) { return (scene.Pixel(x, y) >> 16) & 0xFF; };
    // "あ" covers x 4..27 and y 8..31, "a" x 28..39.
    EXPECT_GT(red(4, 8), 250u);
    EXPECT_GT(red(27, 31), 250u);
    EXPECT_GT(red(39, 20), 250u);
    EXPECT_EQ(red(3, 20), 0u);
    EXPECT_EQ(red(40, 20), 0u);
    EXPECT_EQ(red(10, 7), 0u);
    EXPECT_EQ(red(10, 32), 0u);
}

TEST(TextDrawTest, OnePixelGlyphAtTheAtlasCornerShowsOnlyItself) {
    // With size 1 each glyph is one pixel, packed next to the others in the glyph cache's image.
    test::CSoftwareLayerScene scene(32, 32);
    CTweenRegistry tweens;
    CMtRandom random(1);
    auto font =
        std::make_shared<CFontRenderer>(std::make_shared<CFakeGlyphSource>(),
                                        std::make_shared<CSurfaceFactory>(), std::make_shared<CGlyphCache>());
    CTextRenderer text(font, MakeLayerGlyphFactory(scene.LayerFactory()), random, tweens);
    text.SetCharset(kCharsetUtf8);
    CTextProperty p = text.GetProperty();
    // A ruby size of 0 removes the ruby row, so the two lines sit at y 0 and y 1.
    p.size = 1;
    p.rubysize = 0;
    p.left = 5;
    p.color = 0xFF0000;
    text.SetProperty(p);
    // Atlas (0, 0) and (1, 0); on screen (5, 0) and, on the next line, (5, 1).
    text.AddTextOnly("あ");
    text.NewLine();
    text.AddTextOnly("い");
    const auto& glyph = text.GetLines()[0]->GetBlocks().at(0)->GetChars().at(0)->GetGlyph();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetWidth(), 2); // one transparent column left of the pixel
    scene.Renderer().Clear();
    text.Update(CMatrix2D(), 255.0f);
    text.Draw(CMatrix2D(), 255.0f);
    auto red = [&](int32_t x, int32_t y) { return (scene.Pixel(x, y) >> 16) & 0xFF; };
    // Both one-pixel glyphs must land at their own screen pixels.
    EXPECT_GT(red(5, 0), 250u);
    EXPECT_GT(red(5, 1), 250u);
    EXPECT_EQ(red(4, 0), 0u);
    EXPECT_EQ(red(6, 0), 0u); // the whole atlas would show the second glyph here
}

} // namespace
} // namespace vordane
