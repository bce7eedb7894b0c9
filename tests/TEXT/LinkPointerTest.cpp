// Text links driven by the mouse end to end: the link tags place glyphs whose hit areas are image layers
// of the software back end, the engine's input object reads a fake mouse, and the frames run in the
// player's order (input, message layer update, interpreter, link update).

#include "APPLICATION/FakeInputDevices.h"
#include "APPLICATION/Input.h"
#include "DISPLAY/Layer.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "TEXT/LinkableTextRenderer.h"
#include "TEXT/MessageLayerHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::FakeKeySource;
using test::LinkChars;
using test::MessageHarness;
using CChar = CLinkableTextRenderer::CLinkableOneChar;

const std::string kHead = "[&linetag allow=0]\n";

class LinkScreen {
public:
    // With `mirrorButton` the interpreter's keys see the left button as the player's do; without, the
    // test gives the interpreter its keys itself.
    explicit LinkScreen(const std::string& script, bool mirrorButton = true)
        : renderer_(std::make_shared<CSoftwareRenderer>(640, 480)),
          layerFactory_(renderer_, MakeTransformedImages()),
          h({{"main.iet", kHead + script}}, 1000, nullptr, MakeLayerGlyphFactory(layerFactory_)),
          mirror_(mirrorButton) {
        auto owned = std::make_unique<FakeKeySource>();
        mouse = owned.get();
        EngineContext::Instance().Input().SetSource(std::move(owned));
    }

    // One frame with the pointer at (x, y) and the left button held or not.
    void Frame(int32_t x, int32_t y, bool button) {
        mouse->cursor = MousePoint{x, y};
        mouse->keys[kKeyLeftButton] = button;
        if (mirror_) {
            h.keys.edges.clear();
            h.keys.held.clear();
            if (button) {
                (held_ ? h.keys.held : h.keys.edges).insert(kKeyLeftButton);
            }
        }
        held_ = button;
        h.PlayerFrame();
    }
    void Frame(const MousePoint& p, bool button) { Frame(p.x, p.y, button); }
    void Away(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            Frame(630, 470, false);
        }
    }

    // The middle of a glyph's hit area on the screen, from the layer's own matrix.
    static MousePoint Centre(const CChar& c) {
        auto* area = dynamic_cast<CLayer*>(c.GetHitArea().get());
        EXPECT_NE(area, nullptr);
        if (!area || !area->IsInverseValid()) {
            return {};
        }
        CMatrix2D world = area->GetInverseMatrix();
        world.Invert();
        const auto p = world.TransformPoint(static_cast<float>(area->GetWidth()) / 2.0f,
                                            static_cast<float>(area->GetHeight()) / 2.0f);
        return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)};
    }

private:
    std::shared_ptr<CSoftwareRenderer> renderer_;
    CLayerFactory layerFactory_;

public:
    MessageHarness h;
    FakeKeySource* mouse = nullptr;

private:
    bool mirror_;
    bool held_ = false;
};

TEST(LinkPointerTest, HoverHighlightsAndAClickRunsTheActionOnce) {
    LinkScreen s("[link label=target]ab[/link]xy[link label=target]cd[/link][stop]\n"
                 "[t_rec x=no]\n*target\n[t_rec x=yes]\n");
    s.Away(2);
    CLinkableTextRenderer& r = s.h.Renderer();
    ASSERT_EQ(r.GetLinks().size(), 2u);
    const auto first = LinkChars(r, 0);
    const auto second = LinkChars(r, 1);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    const size_t baseline = s.h.tweens.RunningCount();

    // A press away from the links does nothing.
    s.Frame(630, 470, true);
    s.Away(2);
    EXPECT_TRUE(s.h.log.empty());
    EXPECT_TRUE(first[0]->IsEnabled());

    // Hovering a glyph highlights its whole link; moving within the link changes nothing.
    s.Frame(LinkScreen::Centre(*first[0]), false);
    EXPECT_TRUE(r.GetLinks()[0]->IsHovered());
    EXPECT_FALSE(r.GetLinks()[1]->IsHovered());
    EXPECT_EQ(s.h.tweens.RunningCount(), baseline + 2);
    s.Frame(LinkScreen::Centre(*first[1]), false);
    EXPECT_TRUE(r.GetLinks()[0]->IsHovered());
    EXPECT_EQ(s.h.tweens.RunningCount(), baseline + 2);
    s.Away(10);
    EXPECT_GT(first[0]->GetHitArea()->GetAlpha(), 0);
    // Moving away turns the highlight off: it runs back to opacity 0 and ends.
    EXPECT_FALSE(r.GetLinks()[0]->IsHovered());
    s.Away(80);
    EXPECT_EQ(s.h.tweens.RunningCount(), baseline);
    EXPECT_EQ(first[0]->GetHitArea()->GetAlpha(), 0);

    // Frame N sees the click: every link is disabled and the action waits for the next frame.
    const int32_t before = s.h.Script().Caret().index;
    const MousePoint target = LinkScreen::Centre(*second[0]);
    s.Frame(target, true);
    for (const auto& c : first) {
        EXPECT_FALSE(c->IsEnabled());
    }
    for (const auto& c : second) {
        EXPECT_FALSE(c->IsEnabled());
    }
    EXPECT_EQ(s.h.Script().Caret().index, before);
    EXPECT_TRUE(s.h.log.empty());
    // Frame N+1 runs it, once, whatever the button does afterwards.
    s.Frame(target, true);
    EXPECT_EQ(s.h.log, (std::vector<std::string>{"t_rec x=yes"}));
    s.Frame(target, false);
    s.Frame(target, true);
    s.Frame(LinkScreen::Centre(*first[0]), false);
    s.Frame(LinkScreen::Centre(*first[0]), true);
    s.Away(3);
    EXPECT_EQ(s.h.log, (std::vector<std::string>{"t_rec x=yes"}));
    EXPECT_FALSE(r.GetLinks()[0]->IsHovered());
    EXPECT_EQ(s.h.tweens.RunningCount(), baseline);
}

TEST(LinkPointerTest, AClickDuringAClickableWaitIsQueuedUntilTheWaitEnds) {
    LinkScreen s("[link label=target handler=t_rec]ab[/link][t_wait2]\n[t_rec x=after]\n*target\n"
                 "[t_rec x=yes]\n",
                 false);
    s.h.Script().RegisterTag("t_wait2", [](CMainScript& script, CScriptBlock&, bool) {
        script.SetState(kStateClickableWait);
        return true;
    });
    s.Away(2);
    ASSERT_EQ(s.h.Script().GetState(), kStateClickableWait);
    const int32_t before = s.h.Script().Caret().index;
    const MousePoint target = LinkScreen::Centre(*LinkChars(s.h.Renderer(), 0).at(0));
    s.Frame(target, true);
    s.Frame(target, false);
    // Queued: the handler, then the jump; nothing has run and the caret has not moved.
    std::vector<std::string> pending;
    for (const CScriptBlock& block : s.h.Script().Caret().pending) {
        pending.push_back(block.command);
    }
    EXPECT_EQ(pending, (std::vector<std::string>{"t_rec", "jump"}));
    EXPECT_EQ(s.h.Script().Caret().index, before);
    EXPECT_TRUE(s.h.log.empty());
    // The click that ends the wait runs the handler, then the jump.
    s.h.keys.edges = {kKeyLeftButton};
    s.Away();
    s.h.keys.edges.clear();
    ASSERT_EQ(s.h.log.size(), 2u);
    EXPECT_EQ(s.h.log[0].rfind("t_rec ", 0), 0u);
    EXPECT_NE(s.h.log[0].find("label=target"), std::string::npos);
    EXPECT_EQ(s.h.log[1], "t_rec x=yes");
}

// The action clears the page or resets the interpreter, which replaces the glyphs and hit areas under
// the pointer; the pointer goes on pressing there (ASan watches), and the new page's first link answers
// the mouse in its turn.
TEST(LinkPointerTest, ActionThatClearsThePageOrResetsUnderThePointer) {
    struct Row {
        const char* target;
        size_t links; // on the page after the first action
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {"[rp][link label=again]zz[/link][stop]\n*again\n[t_rec x=again]\n", 1, {"t_rec x=again"}},
        // The reset waits for a click, which starts the boot script again.
        {"[t_rec x=reset][reset]\n", 2, {"t_rec x=reset", "t_rec x=reset"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        LinkScreen s(std::string("[link label=x]ab[/link][link label=x]cd[/link][stop]\n*x\n") + row.target);
        s.Away(2);
        const MousePoint target = LinkScreen::Centre(*LinkChars(s.h.Renderer(), 1).at(0));
        for (bool press : {true, false, true, false}) {
            s.Frame(target, press);
        }
        ASSERT_EQ(s.h.Renderer().GetLinks().size(), row.links);
        const MousePoint again = LinkScreen::Centre(*LinkChars(s.h.Renderer(), 0).at(0));
        s.Frame(again, true);
        s.Frame(again, false);
        s.Away(2);
        EXPECT_EQ(s.h.log, row.log);
        EXPECT_EQ(s.h.Script().BudgetExceeded(), "");
    }
}

} // namespace
} // namespace vordane
