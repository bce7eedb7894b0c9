// The click glyph over the real layer tree: the message layers, the layer tags and the glyph layers of
// the engine, drawn by the software back end; and a golden frame of a message page.

#include "DISPLAY/GlyphLayers.h"
#include "DISPLAY/LayerSceneFixture.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/LayerTags.h"
#include "GoldenFrame.h"
#include "TEXT/MessageLayerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::CSoftwareLayerScene;
using test::MessageHarness;

const std::string kHead = "[&linetag allow=0]\n[debug mode=1 level=3]\n";
constexpr uint32_t kRed = 0xFFFF0000u;

// Empties the layer tree at every initialisation of the interpreter, as the graphics system does.
class CTreeReset : public IScriptState {
public:
    explicit CTreeReset(CSoftwareLayerScene& scene) : scene_(scene) {}
    void ResetScriptState() override { scene_.ResetRoot(); }

private:
    CSoftwareLayerScene& scene_;
};

// An interpreter with the message layers, the layer tags and the glyph layers over one software scene;
// `t_flip` commits the back page. Text glyphs are image layers of that scene.
class GlyphStage {
public:
    GlyphStage(const std::string& body, int32_t width, int32_t height,
               std::map<std::string, std::string> files = {})
        : scene(width, height), glyphLayers(scene), reset(scene),
          h(WithScript(body, std::move(files)), 1000, &glyphLayers,
            MakeLayerGlyphFactory(scene.LayerFactory())) {
        RegisterLayerTags(h.Script(), scene, log);
        h.Script().AddScriptState(reset);
        h.Script().RegisterTag("t_flip", [this](CMainScript&, CScriptBlock&, bool) {
            scene.Root().Commit();
            return false;
        });
    }

    void Tag(const std::string& command, CParameters parameters = {}) {
        h.Script().Dispatch(CScriptBlock(CScriptBlock::kTag, 0, command, std::move(parameters)), false);
    }
    // The fore page of the tree, then the message layers over it.
    void Draw() {
        scene.DrawFore();
        h.layers.Draw(CMatrix2D(), 255.0f);
    }
    // The end icon the current page shows, or null.
    std::shared_ptr<IDisplayObject> EndIcon(const std::string& layer = "") {
        for (const auto& line : h.Renderer(layer).GetLines()) {
            if (line->GetEndIcon()) {
                return line->GetEndIcon();
            }
            for (const auto& block : line->GetBlocks()) {
                if (block->GetEndIcon()) {
                    return block->GetEndIcon();
                }
            }
        }
        return nullptr;
    }
    std::shared_ptr<IDisplayObject> ForeChild(const std::string& id) {
        const auto& children = scene.Root().GetForeChildren();
        const size_t dot = id.find('.');
        auto it = children.find(id.substr(0, dot));
        if (it == children.end() || dot == std::string::npos) {
            return it == children.end() ? nullptr : it->second;
        }
        auto* set = dynamic_cast<CProgressiveDisplayObjectSet*>(it->second.get());
        if (!set) {
            return nullptr;
        }
        auto child = set->GetForeChildren().find(id.substr(dot + 1));
        return child == set->GetForeChildren().end() ? nullptr : child->second;
    }

    ScopedContext context;
    CSoftwareLayerScene scene;
    CGlyphLayers glyphLayers;
    CTreeReset reset;
    CLayerTagLog log;
    MessageHarness h;

private:
    static std::map<std::string, std::string> WithScript(const std::string& body,
                                                         std::map<std::string, std::string> files) {
        files["main.iet"] = kHead + body;
        files.emplace("glyph.png", test::MakeSolidPng(6, 6, kFormatRgb, kRed));
        files.emplace("other.png", test::MakeSolidPng(6, 6, kFormatRgb, 0xFF00FF00u));
        return files;
    }
};

struct CBox {
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    int64_t pixels = 0;
};

// Where pixels of colour `rgb` (or, with `other`, of any colour but black and `rgb`) are on the back
// buffer.
CBox Find(CSoftwareLayerScene& scene, int32_t width, int32_t height, uint32_t rgb, bool other = false) {
    CBox box;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = scene.Pixel(x, y) & 0xFFFFFFu;
            if (other ? pixel != 0 && pixel != (rgb & 0xFFFFFFu) : pixel == (rgb & 0xFFFFFFu)) {
                ++box.pixels;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

TEST(MessageGlyph, HomingGlyphIsDrawnOnceRightAfterTheText) {
    GlyphStage s("[lyc id=w.g file=glyph][lyprop id=w.g left=100 top=40][t_flip]\n"
                 "[glyph layer=w.g homing=1 left=2 top=1]abc@\n[t_rec]\n",
                 160, 64);
    s.h.Step(2);
    ASSERT_EQ(s.h.Script().GetState(), kStateClickWait);
    ASSERT_EQ(s.h.layers.ShownGlyph(), "w.g");
    std::shared_ptr<IDisplayObject> glyph = s.EndIcon();
    ASSERT_NE(glyph, nullptr);
    // Out of both pages of the tree while the text shows it.
    EXPECT_NE(s.scene.Root().GetChild("w.g"), glyph);
    EXPECT_EQ(s.ForeChild("w.g"), nullptr);

    s.Draw();
    const CBox text = Find(s.scene, 160, 64, kRed, true);
    const CBox red = Find(s.scene, 160, 64, kRed);
    ASSERT_GT(text.pixels, 0);
    // Once: 6 x 6 pixels, 2 px right of the last character's cell and 1 px down from the block's top,
    // which is the top of the ruby row above the characters.
    const CTextProperty& p = s.h.Renderer().GetProperty();
    EXPECT_EQ(red.pixels, 36);
    EXPECT_EQ(red.right - red.left, 5);
    EXPECT_EQ(red.left, text.right + 1 + 2);
    EXPECT_EQ(red.top, text.top - p.rubysize - p.spacetop + 1);

    // The click ends the wait: the glyph goes back under its id, on both pages, hidden.
    s.h.Step(2, {{0, {1}}});
    EXPECT_EQ(s.h.log, std::vector<std::string>{"t_rec"});
    EXPECT_EQ(s.EndIcon(), nullptr);
    EXPECT_EQ(s.scene.Root().GetChild("w.g"), glyph);
    EXPECT_EQ(s.ForeChild("w.g"), glyph);
    EXPECT_FALSE(glyph->GetVisible());
    s.Draw();
    EXPECT_EQ(Find(s.scene, 160, 64, kRed).pixels, 0);
}

TEST(MessageGlyph, NotHomingShowsTheLayerWhereItIs) {
    GlyphStage s("[lyc id=w.g file=glyph][lyprop id=w.g left=100 top=40][t_flip]\n"
                 "[glyph layer=w.g]abc@\n[t_rec]\n",
                 160, 64);
    s.h.Step(2);
    ASSERT_EQ(s.h.layers.ShownGlyph(), "w.g");
    EXPECT_EQ(s.EndIcon(), nullptr);
    s.Draw();
    const CBox red = Find(s.scene, 160, 64, kRed);
    EXPECT_EQ(red.pixels, 36);
    EXPECT_EQ(red.left, 100);
    EXPECT_EQ(red.top, 40);
    s.h.Step(2, {{0, {1}}});
    s.Draw();
    EXPECT_EQ(Find(s.scene, 160, 64, kRed).pixels, 0);
}

// What the tree holds under the glyph's id afterwards.
enum Holds { kNothing, kTheGlyph, kAnotherLayer };

TEST(MessageGlyph, HazardsWhileTheHomingGlyphIsOut) {
    struct Row {
        const char* name;
        std::function<void(GlyphStage&)> during; // runs in the click wait, as a key binding or Lua hook would
        bool click;                              // then a click ends the wait
        Holds back;
        Holds fore;
    };
    const std::vector<Row> rows = {
        {"nothing", [](GlyphStage&) {}, true, kTheGlyph, kTheGlyph},
        {"lydel of the glyph",
         [](GlyphStage& s) {
             s.Tag("lydel", {{"id", "w.g"}});
         },
         true, kNothing, kNothing},
        {"lydel of its container",
         [](GlyphStage& s) {
             s.Tag("lydel", {{"id", "w"}});
         },
         true, kNothing, kNothing},
        {"lyc on its id",
         [](GlyphStage& s) {
             s.Tag("lyc", {{"id", "w.g"}, {"file", "other"}});
         },
         true, kAnotherLayer, kNothing},
        {"lyc on its id, committed",
         [](GlyphStage& s) {
             s.Tag("lyc", {{"id", "w.g"}, {"file", "other"}});
             s.Tag("t_flip");
         },
         true, kAnotherLayer, kAnotherLayer},
        {"a transition commits", [](GlyphStage& s) { s.Tag("t_flip"); }, true, kTheGlyph, kTheGlyph},
        {"reset", [](GlyphStage& s) { s.Tag("reset"); }, false, kNothing, kNothing},
        // Which of the tree and the message layers an initialisation resets first is up to the wiring.
        {"tree reset before the message layers",
         [](GlyphStage& s) {
             s.scene.ResetRoot();
             s.h.layers.ResetScriptState();
         },
         false, kNothing, kNothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GlyphStage s("[lyc id=w.g file=glyph][t_flip]\n[glyph layer=w.g homing=1]abc@\n[t_rec]\n", 160, 64);
        s.h.Step(2);
        ASSERT_EQ(s.h.layers.ShownGlyph(), "w.g");
        std::weak_ptr<IDisplayObject> glyph = s.EndIcon();
        ASSERT_NE(glyph.lock(), nullptr);
        row.during(s);
        if (row.click) {
            s.h.Step(2, {{0, {1}}});
            EXPECT_EQ(s.h.log, std::vector<std::string>{"t_rec"});
        }
        EXPECT_EQ(s.h.layers.ShownGlyph(), "");
        EXPECT_EQ(s.EndIcon(), nullptr);
        const auto check = [&](const std::shared_ptr<IDisplayObject>& node, Holds holds) {
            switch (holds) {
            case kNothing:
                EXPECT_EQ(node, nullptr);
                break;
            case kTheGlyph:
                EXPECT_EQ(node, glyph.lock());
                break;
            case kAnotherLayer:
                EXPECT_NE(node, nullptr);
                EXPECT_NE(node, glyph.lock());
                break;
            }
        };
        check(s.scene.Root().GetChild("w.g"), row.back);
        check(s.ForeChild("w.g"), row.fore);
        // A glyph that does not go back is gone, not kept alive anywhere.
        EXPECT_EQ(glyph.expired(), row.back != kTheGlyph);
        if (!glyph.expired()) {
            EXPECT_FALSE(glyph.lock()->GetVisible());
        }
        s.Draw();
        EXPECT_EQ(Find(s.scene, 160, 64, kRed).pixels, 0);
    }
}

// ---- Golden frame ----

// A message page with ruby, a hovered link and the homing click glyph, through the software back end.
TEST(MessageGlyph, GoldenPageWithRubyLinkAndGlyph) {
    constexpr int32_t kWidth = 320, kHeight = 120;
    std::map<std::string, std::string> files;
    files["bg.png"] = test::MakePngBytes(kWidth, kHeight, kFormatRgb, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(0x18 + y / 8) << 8 | uint32_t(0x30 + x / 8);
    });
    // A small downward triangle.
    files["arrow.png"] = test::MakePngBytes(10, 8, kFormatRgba, [](int32_t x, int32_t y) {
        return (x >= y / 2 + y / 4 && x <= 9 - y / 2 - y / 4) ? 0xFFFFD040u : 0x00000000u;
    });
    const std::string kanji = "\xE6\xBC\xA2\xE5\xAD\x97";            // 漢字
    const std::string kana = "\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98"; // かんじ
    GlyphStage s("[lyc id=bg file=bg][lyc id=arrow file=arrow][t_flip]\n"
                 "[fontdefault left=12 top=10 width=296 height=100 color=E0E8FF][fontinit]\n"
                 "[glyph layer=arrow homing=1 left=3 top=14]\n"
                 "Read [ruby text=" +
                     kana + "]" + kanji +
                     "[/ruby] here,[rt]then [link label=x]this link[/link] ends@\n[t_rec]\n",
                 kWidth, kHeight, files);
    s.h.Step(2);
    ASSERT_EQ(s.h.layers.ShownGlyph(), "arrow");
    ASSERT_NE(s.EndIcon(), nullptr);
    // Hover the link: its highlight rises towards opacity 128 over 500 ms; stop near the top.
    const auto& links = s.h.Renderer().GetLinks();
    ASSERT_EQ(links.size(), 1u);
    std::vector<std::shared_ptr<CLinkableTextRenderer::CLinkableOneChar>> chars;
    for (const auto& weak : links[0]->GetChars()) {
        chars.push_back(weak.lock());
        ASSERT_NE(chars.back(), nullptr);
        chars.back()->RollOver();
    }
    ASSERT_GE(chars.size(), 8u);
    s.h.Step(30);
    ASSERT_TRUE(links[0]->IsHovered());
    const int32_t highlight = chars[0]->GetHitArea()->GetAlpha();
    EXPECT_GT(highlight, 100);
    EXPECT_LE(highlight, CLinkableTextRenderer::kHighlightAlpha);
    for (const auto& c : chars) {
        EXPECT_EQ(c->GetHitArea()->GetAlpha(), highlight);
    }

    s.Draw();
    CSurface picture;
    s.scene.Renderer().Capture(picture);
    std::string png;
    ASSERT_FALSE(CPng().Save(picture, png, 6));
    test::ExpectGoldenPicture("message-page", png);
}

} // namespace
} // namespace vordane
