#include "TEXT/MessageWindows.h"

#include "TEXT/MessageLayerHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vordane {
namespace {

using test::CGlyphObject;
using test::MessageHarness;

const std::string kHead = "[&linetag allow=0]\n";

// The alpha of every base glyph on the current page of a layer.
std::vector<int32_t> GlyphAlphas(MessageHarness& h, const std::string& layer) {
    std::vector<int32_t> out;
    for (const auto& line : h.Renderer(layer).GetLines()) {
        for (const auto& block : line->GetBlocks()) {
            for (const auto& c : block->GetChars()) {
                out.push_back(c->GetAlpha());
            }
        }
    }
    return out;
}

std::vector<bool> LinkStates(MessageHarness& h) {
    std::vector<bool> out;
    for (size_t link = 0; link < h.Renderer().GetLinks().size(); ++link) {
        for (const auto& c : test::LinkChars(h.Renderer(), link)) {
            out.push_back(c->IsEnabled());
        }
    }
    return out;
}

// Space at a click wait hides the message windows: the tree's interaction goes off, the listed layers
// (one of the tree, one message layer) are hidden, the page's links are switched off and its glyphs run
// the hide tweens; any key brings it all back through the show tweens, and the same wait goes on.
TEST(MessageWindows, SpaceHidesTheWindowsAndAnyKeyShowsThemAgain) {
    MessageHarness h({{"main.iet", kHead + "[hide allow=1 window=panel,~note]\n"
                                           "[scetween mode=add type=hide param=alpha diff=-255 msec=100]\n"
                                           "[scetween mode=add type=show param=alpha diff=-255 msec=100]\n"
                                           "[chgmsg id=note]x[/chgmsg]\n"
                                           "[link label=next]ab[/link]cd@\n[t_rec]\n"}});
    ASSERT_FALSE(h.initFailed);
    h.glyphs.tree["panel"] = std::make_shared<CGlyphObject>(CPixelRect{0, 0, 8, 8});
    int waits = 0;
    h.Script().SetWaitListener([&waits](int32_t) { ++waits; });
    h.Step(3);
    ASSERT_EQ(h.Script().GetState(), kStateClickWait);
    EXPECT_EQ(GlyphAlphas(h, ""), std::vector<int32_t>(4, 255));

    h.Step(1, {{0, {32}}});
    EXPECT_EQ(h.Script().GetState(), kStateMessagesHidden);
    EXPECT_EQ(h.interaction, std::vector<bool>{false});
    EXPECT_FALSE(h.glyphs.tree["panel"]->GetVisible());
    EXPECT_FALSE(h.layers.FindDisplayObject("note")->GetVisible());
    EXPECT_EQ(LinkStates(h), std::vector<bool>(2, false));
    h.Step(10);
    EXPECT_EQ(GlyphAlphas(h, ""), std::vector<int32_t>(4, 0));

    h.Step(1, {{0, {13}}});
    EXPECT_EQ(h.Script().GetState(), kStateClickWait);
    EXPECT_EQ(h.interaction, (std::vector<bool>{false, true}));
    EXPECT_TRUE(h.glyphs.tree["panel"]->GetVisible());
    EXPECT_TRUE(h.layers.FindDisplayObject("note")->GetVisible());
    EXPECT_EQ(LinkStates(h), std::vector<bool>(2, true));
    h.Step(10);
    EXPECT_EQ(GlyphAlphas(h, ""), std::vector<int32_t>(4, 255));
    EXPECT_TRUE(h.log.empty()); // still waiting
    EXPECT_EQ(waits, 1);        // coming back from the hidden state is not a new wait
}

// Each message layer has its own auto-mode indicator; auto mode shows the current layer's one, and every
// initialisation drops them all.
TEST(MessageWindows, AutoModeIndicatorBelongsToTheCurrentLayer) {
    MessageHarness h({{"main.iet", kHead + "[automode allow=1 layer=ind]\n"
                                           "[chgmsg id=b][automode allow=1 layer=other][/chgmsg]\nabc@\n"}});
    ASSERT_FALSE(h.initFailed);
    h.glyphs.tree["ind"] = std::make_shared<CGlyphObject>(CPixelRect{0, 0, 8, 8});
    h.glyphs.tree["ind"]->SetVisible(false);
    h.Step(2);
    EXPECT_EQ(h.windows.Indicator(), "ind");
    EXPECT_EQ(h.layers.Get("b").indicator, "other");
    h.Step(1, {{0, {65}}}); // A: auto mode on
    EXPECT_TRUE(h.glyphs.tree["ind"]->GetVisible());
    h.layers.ResetScriptState();
    EXPECT_EQ(h.windows.Indicator(), "");
    EXPECT_EQ(h.layers.Get("b").indicator, "");
}

// The default face is named in Shift_JIS; in a UTF-8 game the font renderer is asked for the same name.
TEST(MessageWindows, DefaultFaceIsNamedInTheScriptCharset) {
    MessageHarness h({{"main.iet", kHead + "abc@\n"}});
    ASSERT_FALSE(h.initFailed);
    h.Step(2);
    const std::string gothic = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
    EXPECT_EQ(h.layers.DefaultFont().face, gothic);
    ASSERT_FALSE(h.source->opened.empty());
    EXPECT_EQ(h.source->opened.front(), gothic + "/24/--");
}

} // namespace
} // namespace vordane
