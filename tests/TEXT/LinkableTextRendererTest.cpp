/*
 * Runs the linkable text renderer inside the message harness. Each test writes a script with link
 * tags, steps frames so the interpreter lays out the page, and then reaches the glyphs of a link
 * through LinkChars, which returns only glyphs that still exist. The tests then click, hover or
 * roll out of those glyphs and check enabling, running tweens, hit-area alpha and hit-area sizes.
 * A click takes effect over two frames: the link update posts the action in one frame, and the
 * interpreter runs it in the next.
 */
#include "TEXT/LinkableTextRenderer.h"

#include "TEXT/MessageLayerHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::LinkChars;
using test::MessageHarness;
using CChar = CLinkableTextRenderer::CLinkableOneChar;

const std::string kHead = "[&linetag allow=0]\n";
// A 240 x 64 box. Its two lines are filled by two [rt], which leaves no line for any glyph that
// follows.
const std::string kBox = "[fontdefault width=240 height=64][fontinit]\n";

// Two links share one label, so one test covers both the click itself and the way a click turns
// off every other link on the page.
TEST(LinkableTextRenderer, ClickRunsTheActionOnceNextFrameAndDisablesEveryLink) {
    // The caret halts at [stop]. Only the jump to *target moves it, so a change of caret index
    // shows that the action ran.
    MessageHarness h({{"main.iet", kHead + "[link label=target]ab[/link][link label=target]cd[/link][stop]\n"
                                           "[t_rec x=no]\n*target\n[t_rec x=yes]\n"}});
    h.Step(1);
    ASSERT_EQ(h.Renderer().GetLinks().size(), 2u);
    const auto first = LinkChars(h.Renderer(), 0);
    const auto second = LinkChars(h.Renderer(), 1);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // The caret position before the click, which both later frames are compared against.
    const int32_t before = h.Script().Caret().index;
    // Clicking the second glyph disables the whole first link, not just the glyph that was
    // clicked, and the second link as well.
    first[1]->Click();
    h.Step(1); // frame N: the link update sees the click and posts the action
    EXPECT_EQ(h.Script().Caret().index, before);
    for (const auto& c : first) {
        EXPECT_FALSE(c->IsEnabled());
    }
    for (const auto& c : second) {
        EXPECT_FALSE(c->IsEnabled());
    }
    h.Step(1); // frame N+1: the action ran (the jump to the label)
    const int32_t after = h.Script().Caret().index;
    EXPECT_NE(after, before);
    // Disabled links ignore clicks until linkenable.
    second[0]->Click();
    // Two frames cover both the posting frame and the running frame, so a stray action would have
    // moved the caret by now.
    h.Step(2);
    EXPECT_EQ(h.Script().Caret().index, after);
    // Dispatched directly rather than from the script, so the caret does not move and only the
    // enabled state changes.
    h.Script().Dispatch(CScriptBlock(CScriptBlock::kTag, 1, "linkenable"), false);
    for (const auto& c : second) {
        EXPECT_TRUE(c->IsEnabled());
    }
    h.Script().Dispatch(CScriptBlock(CScriptBlock::kTag, 1, "linkdisable"), false);
    EXPECT_FALSE(second[0]->IsEnabled());
    // linkreset turns links back on after a linkdisable.
    h.Script().Dispatch(CScriptBlock(CScriptBlock::kTag, 1, "linkreset"), false);
    EXPECT_TRUE(second[0]->IsEnabled());
}

TEST(LinkableTextRendererHazards, HoverThenClearStopsTheHighlights) {
    MessageHarness h({{"main.iet", kHead + "[link label=x]abc[/link][stop]\n*x\n"}});
    h.Step(1);
    // Tweens already running before the hover, so that only the highlight tweens are counted.
    const size_t baseline = h.tweens.RunningCount();
    auto chars = LinkChars(h.Renderer(), 0);
    ASSERT_EQ(chars.size(), 3u);
    chars[0]->RollOver();
    h.Step(1);
    EXPECT_TRUE(h.Renderer().GetLinks()[0]->IsHovered());
    // One highlight tween for each of the link's three glyphs.
    EXPECT_EQ(h.tweens.RunningCount(), baseline + 3);
    h.Step(20);
    // 20 frames is 320 ms on the harness clock, so the highlight has risen above zero.
    EXPECT_GT(chars[1]->GetHitArea()->GetAlpha(), 0);
    // Clearing the page must stop the highlight tweens and drop the links, while the test still
    // holds the glyphs.
    h.Script().Dispatch(CScriptBlock(CScriptBlock::kTag, 1, "rp"), false);
    EXPECT_EQ(h.tweens.RunningCount(), baseline);
    EXPECT_TRUE(h.Renderer().GetLinks().empty());
    // Releasing the test's references lets the glyphs go. Later frames must not start the tweens
    // again.
    chars.clear();
    h.Step(40);
    EXPECT_EQ(h.tweens.RunningCount(), baseline);
}

TEST(LinkableTextRendererHazards, RollOutLetsTheHighlightEndAtZero) {
    MessageHarness h({{"main.iet", kHead + "[link label=x]a[/link][stop]\n*x\n"}});
    h.Step(1);
    auto c = LinkChars(h.Renderer(), 0).at(0);
    c->RollOver();
    h.Step(10);
    c->RollOut();
    // 80 frames is 1280 ms, long enough for the falling highlight to finish.
    h.Step(80);
    EXPECT_FALSE(h.Renderer().GetLinks()[0]->IsHovered());
    EXPECT_FALSE(h.tweens.IsRunning(c->GetHighlightTween()));
    EXPECT_EQ(c->GetHitArea()->GetAlpha(), 0);
}

TEST(LinkableTextRendererHazards, PageFullDiscardLeavesNoDanglingGlyph) {
    const std::string a = "\xE3\x81\x82";
    // The two [rt] fill the box, so both glyphs of the link are discarded while the link record
    // stays.
    MessageHarness h({{"main.iet", kHead + kBox + "[rt][rt][link label=x]" + a + a + "[/link][stop]\n*x\n"}});
    h.Step(1);
    ASSERT_EQ(h.Renderer().GetLinks().size(), 1u);
    for (const auto& weak : h.Renderer().GetLinks()[0]->GetChars()) {
        EXPECT_TRUE(weak.expired());
    }
    // The link update runs on a link whose glyphs have all expired, and it must not touch them.
    h.Step(5); // the link update reads the link every frame
}

TEST(LinkableTextRendererHazards, ActionThatClearsThePageAndResets) {
    for (const std::string target : {"[rp]", "[reset]"}) {
        SCOPED_TRACE(target);
        // Both links jump to *x, where the page is cleared by [rp] or the interpreter is reset.
        MessageHarness h({{"main.iet", kHead + "[link label=x]ab[/link][link label=x]cd[/link][stop]\n*x\n" +
                                           target + "\n[t_rec]\n"}});
        h.Step(1);
        // Both links are clicked in the same frame, second link first, so two actions compete.
        LinkChars(h.Renderer(), 1).at(0)->Click();
        LinkChars(h.Renderer(), 0).at(0)->Click();
        // A key is pressed in the fourth frame.
        h.Step(10, {{3, {1}}});
        // An empty string means the interpreter stayed within the block budget of 100000 that the
        // harness sets.
        EXPECT_EQ(h.Script().BudgetExceeded(), "");
    }
}

TEST(LinkableTextRenderer, LayoutEndsAnOpenLink) {
    // The @ waits for a click between A and B, inside the open link.
    MessageHarness h({{"main.iet", kHead + "[link label=x]A@B[/link][stop]\n*x\n"}});
    h.Step(3);
    h.Step(2, {{0, {1}}});
    ASSERT_EQ(h.Renderer().GetLinks().size(), 1u);
    // Only A belongs to the link: the click wait ended the open link, so B is laid out outside it.
    EXPECT_EQ(LinkChars(h.Renderer(), 0).size(), 1u);
}

TEST(LinkableTextRenderer, HitAreaSizes) {
    struct Row {
        const char* name;
        std::string font;
        bool ruby;
        int32_t width;
        int32_t height;
        int32_t top;
    };
    const std::vector<Row> rows = {
        {"base", "", false, 12, 24, 0},
        {"base with spacing", "spacemiddle=5 spacebottom=3", false, 12, 32, -5},
        {"ruby", "spacetop=2", true, 4, 10, -2},
        {"huge spacing is capped", "spacebottom=100000000 height=200000000", false, 12, 4096, 0},
        {"negative height has none", "spacemiddle=-100", false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Ruby rows check the hit area of the ruby glyph r instead of the base glyph.
        const std::string text = row.ruby ? "[ruby text=r]a[/ruby]" : "a";
        MessageHarness h(
            {{"main.iet", kHead + "[font " + row.font + "][link label=x]" + text + "[/link][stop]\n*x\n"}});
        h.Step(1);
        auto chars = LinkChars(h.Renderer(), 0);
        std::shared_ptr<CChar> c;
        for (const auto& line : h.Renderer().GetLines()) {
            for (const auto& block : line->GetBlocks()) {
                const auto& list = row.ruby ? block->GetRubyChars() : block->GetChars();
                if (!list.empty()) {
                    // If several blocks hold glyphs, the last non-empty block wins.
                    c = std::dynamic_pointer_cast<CChar>(list[0]);
                }
            }
        }
        ASSERT_TRUE(c);
        // A ruby link holds its base glyph and its ruby glyph.
        EXPECT_EQ(chars.size(), row.ruby ? 2u : 1u);
        const auto& area = c->GetHitArea();
        if (row.width == 0) {
            EXPECT_FALSE(area);
            continue;
        }
        ASSERT_TRUE(area);
        EXPECT_EQ(area->GetWidth(), row.width);
        EXPECT_EQ(area->GetHeight(), row.height);
        EXPECT_EQ(area->GetTop(), row.top);
        // Hit areas start transparent; the highlight tween raises their alpha only on hover.
        EXPECT_EQ(area->GetAlpha(), 0);
        EXPECT_EQ(area->GetLayerMode(), 1);
    }
}

} // namespace
} // namespace vordane
