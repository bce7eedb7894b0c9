#include "GRAPHICS/GraphicSystem.h"

#include "APPLICATION/EngineContext.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/Transitions.h"
#include "DISPLAY/Tween.h"
#include "DISPLAY/TweenRegistry.h"
#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/ScreenRevision.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

// The software back end of a given output size, with a log of the frame-level calls.
class CRecordingRenderer : public CSoftwareRenderer {
public:
    using CSoftwareRenderer::CSoftwareRenderer;
    void RenderStart() override {
        calls.push_back("start");
        CSoftwareRenderer::RenderStart();
    }
    void RenderEnd() override {
        calls.push_back("end");
        CSoftwareRenderer::RenderEnd();
    }
    void Clear() override {
        calls.push_back("clear");
        CSoftwareRenderer::Clear();
    }
    std::vector<std::string> calls;
};

struct Screen {
    Screen(int32_t outputWidth, int32_t outputHeight, int32_t logicalWidth, int32_t logicalHeight,
           bool sideCut) {
        auto renderer = std::make_shared<CRecordingRenderer>(outputWidth, outputHeight);
        device = renderer.get();
        auto chooser = std::make_shared<CGraphicRenderer>();
        chooser->AddBackEnd(renderer, std::make_unique<CLayerFactory>(renderer, MakeTransformedImages()),
                            std::make_unique<CSurfaceFactory>());
        CGraphicSystem::Settings settings;
        settings.width = logicalWidth;
        settings.height = logicalHeight;
        settings.sideCut = sideCut;
        std::string error;
        failed = graphics.Create(chooser, nullptr, settings, nullptr, error);
    }
    // A committed image layer of one colour under the root.
    std::shared_ptr<CVdsLayer> AddLayer(const std::string& id, int32_t w, int32_t h, uint32_t colour,
                                        int32_t format = kFormatRgb) {
        auto surface = std::make_shared<CSurface>();
        surface->Init(w, h, format, 0);
        surface->Fill(colour);
        std::shared_ptr<ILayer> layer = graphics.LayerFactory().CreateLayer();
        layer->SetSurface(surface);
        auto node = std::make_shared<CVdsLayer>(layer);
        graphics.Root().SetChild(id, node);
        graphics.EndTransition();
        return node;
    }
    uint32_t Pixel(int32_t x, int32_t y) {
        CSurface picture;
        graphics.Capture(picture);
        return picture.GetPixel(x, y);
    }

    ScopedContext context;
    CGraphicSystem graphics;
    CRecordingRenderer* device = nullptr;
    bool failed = true;
};

TEST(GraphicSystemTest, LetterboxLayout) {
    struct Row {
        const char* name;
        int32_t w, h, lw, lh;
        bool sideCut;
        float scale, x, y;
        bool bars;
        int32_t barLeft, barTop, barWidth, barHeight; // the second bar
    } rows[] = {
        {"exact fit", 800, 600, 800, 600, false, 1, 0, 0, false, 0, 0, 0, 0},
        {"wide window: bars left and right", 1280, 720, 800, 600, false, 1.2f, 160, 0, true, 1120, 0, 160,
         720},
        {"tall window: bars above and below", 800, 800, 800, 600, false, 1, 0, 100, true, 0, 700, 800, 100},
        {"wide window with side cut", 1280, 720, 800, 600, true, 1.6f, 0, -120, false, 0, 0, 0, 0},
        {"odd bar", 801, 600, 800, 600, false, 1, 0.5f, 0, true, 800, 0, 1, 600},
        {"empty output keeps the identity layout", 0, 0, 800, 600, false, 1, 0, 0, false, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Screen screen(row.w, row.h, row.lw, row.lh, row.sideCut);
        ASSERT_FALSE(screen.failed);
        CGraphicSystem& g = screen.graphics;
        EXPECT_FLOAT_EQ(g.GetScale(), row.scale);
        EXPECT_FLOAT_EQ(g.GetXOffset(), row.x);
        EXPECT_FLOAT_EQ(g.GetYOffset(), row.y);
        EXPECT_EQ(g.Bar(0).GetVisible(), row.bars);
        EXPECT_EQ(g.Bar(1).GetVisible(), row.bars);
        if (row.bars) {
            EXPECT_EQ(g.Bar(0).GetLeft(), 0);
            EXPECT_EQ(g.Bar(0).GetTop(), 0);
            EXPECT_EQ(g.Bar(1).GetLeft(), row.barLeft);
            EXPECT_EQ(g.Bar(1).GetTop(), row.barTop);
            EXPECT_EQ(g.Bar(1).GetWidth(), row.barWidth);
            EXPECT_EQ(g.Bar(1).GetHeight(), row.barHeight);
        }
        EXPECT_EQ(g.GetScreenWidth(), row.lw);
        EXPECT_EQ(g.GetScreenHeight(), row.lh);
    }
}

TEST(GraphicSystemTest, LogicalScreenIsScaledIntoTheOutputBetweenBlackBars) {
    Screen screen(40, 20, 20, 20, false);
    ASSERT_FALSE(screen.failed);
    screen.AddLayer("bg", 20, 20, 0xFFFFFFFF);
    screen.graphics.Update();
    screen.graphics.Render();
    // Factor 1, bars of 10 pixels on each side; the white screen lies between them.
    EXPECT_EQ(screen.Pixel(9, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(screen.Pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(screen.Pixel(29, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(screen.Pixel(30, 10) & 0xFFFFFF, 0u);
}

TEST(GraphicSystemTest, ClearsTwiceThenOnlyWhileTheRootIsEmpty) {
    Screen screen(16, 16, 16, 16, false);
    ASSERT_FALSE(screen.failed);
    auto frame = [&] {
        screen.device->calls.clear();
        MarkScreenChanged();
        screen.graphics.Update();
        screen.graphics.Render();
        return screen.device->calls;
    };
    const std::vector<std::string> cleared = {"start", "clear", "end"};
    const std::vector<std::string> drawn = {"start", "end"};
    EXPECT_EQ(frame(), cleared);
    EXPECT_EQ(frame(), cleared);
    EXPECT_EQ(frame(), cleared); // the root is empty
    screen.AddLayer("a", 4, 4, 0xFF00FF00);
    EXPECT_EQ(frame(), drawn);
    EXPECT_EQ(frame(), drawn);
}

TEST(GraphicSystemTest, IdleFramesAreSkippedAndKeepThePicture) {
    Screen screen(16, 16, 16, 16, false);
    ASSERT_FALSE(screen.failed);
    std::shared_ptr<CVdsLayer> node = screen.AddLayer("a", 8, 8, 0xFF0000FF);
    auto frame = [&] {
        screen.graphics.Update();
        return screen.graphics.Render();
    };
    EXPECT_TRUE(frame());
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    EXPECT_EQ(screen.Pixel(2, 2) & 0xFFFFFF, 0x0000FFu);

    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"position", [&] { node->SetLeft(4); }},
        {"pixels", [&] { node->GetSurface()->Fill(0xFF00FF00); }},
        {"a new layer", [&] { screen.AddLayer("b", 2, 2, 0xFFFFFFFF); }},
        {"a deleted layer",
         [&] {
             screen.graphics.Root().SetChild("b", nullptr);
             screen.graphics.EndTransition();
         }},
        {"alpha", [&] { node->SetAlpha(128); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        EXPECT_TRUE(frame());
        // A translucent layer over nothing grows more opaque with every frame, so it is never skipped.
        EXPECT_EQ(frame(), node->GetAlpha() != 255);
        if (std::string(change.name) == "a deleted layer") {
            // The skipped frames still show the last picture.
            EXPECT_EQ(screen.Pixel(5, 2) & 0xFFFFFF, 0x00FF00u);
        }
    }
}

// A frame in which nothing changed is skipped only when drawing it again would give the same pixels: it
// does not depend on the picture under it, because an opaque untransformed layer (format 1, normal mode,
// opacity 255, no mask) covers the whole screen, or because nothing it draws reads the pixels under it.
TEST(GraphicSystemTest, IdleFramesAreSkippedOnlyWhenTheyDoNotDependOnThePictureUnderThem) {
    const struct {
        const char* name;
        std::function<void(Screen&)> build;
        bool skipped;
    } rows[] = {
        {"an opaque background", [](Screen& s) { s.AddLayer("0", 16, 16, 0xFF204060); }, true},
        {"a translucent layer over an opaque background",
         [](Screen& s) {
             s.AddLayer("0", 16, 16, 0xFF204060);
             s.AddLayer("1", 8, 8, 0xFFFFFFFF)->SetAlpha(128);
         },
         true},
        {"a translucent layer, then an opaque background over it",
         [](Screen& s) {
             s.AddLayer("0", 8, 8, 0xFFFFFFFF)->SetAlpha(128);
             s.AddLayer("1", 16, 16, 0xFF204060);
         },
         true},
        {"opaque layers that leave part of the screen uncovered",
         [](Screen& s) {
             s.AddLayer("0", 8, 8, 0xFFFFFFFF);
             s.AddLayer("1", 4, 4, 0xFF00FF00)->SetLeft(10);
         },
         true},
        {"a scaled opaque layer", [](Screen& s) { s.AddLayer("0", 8, 8, 0xFFFFFFFF)->SetXScale(0x20000); },
         true},
        {"a translucent layer with nothing under it",
         [](Screen& s) { s.AddLayer("0", 8, 8, 0xFFFFFFFF)->SetAlpha(128); }, false},
        {"a translucent layer over an opaque layer that leaves the screen uncovered",
         [](Screen& s) {
             s.AddLayer("0", 8, 8, 0xFFFFFFFF);
             s.AddLayer("1", 8, 8, 0xFF00FF00)->SetAlpha(128);
         },
         false},
        {"a whole-screen image with alpha",
         [](Screen& s) { s.AddLayer("0", 16, 16, 0xFFFFFFFF, kFormatRgba); }, false},
        {"a whole-screen layer at opacity 254",
         [](Screen& s) { s.AddLayer("0", 16, 16, 0xFF204060)->SetAlpha(254); }, false},
        {"a whole-screen layer in add mode",
         [](Screen& s) { s.AddLayer("0", 16, 16, 0xFF204060)->SetLayerMode(kLayerModeAdd); }, false},
        {"a whole-screen masked layer",
         [](Screen& s) {
             std::shared_ptr<CVdsLayer> node = s.AddLayer("0", 16, 16, 0xFF204060);
             auto mask = std::make_shared<CSurface>();
             mask->Init(16, 16, kFormatGrey, 0);
             mask->Fill(255);
             std::shared_ptr<ILayer> layer;
             ASSERT_FALSE(s.graphics.Root().FindLayer("0", layer));
             layer->SetMask(mask);
             ASSERT_TRUE(layer->GetMask());
         },
         false},
        {"a scaled opaque layer over the whole screen, then a translucent one",
         [](Screen& s) {
             std::shared_ptr<CVdsLayer> background = s.AddLayer("0", 8, 8, 0xFF204060);
             background->SetXScale(0x20000);
             background->SetYScale(0x20000);
             s.AddLayer("1", 4, 4, 0xFFFFFFFF)->SetAlpha(128);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Screen screen(16, 16, 16, 16, false);
        ASSERT_FALSE(screen.failed);
        row.build(screen);
        auto frame = [&] {
            screen.graphics.Update();
            return screen.graphics.Render();
        };
        EXPECT_TRUE(frame()); // the two frames that begin with a clear
        EXPECT_TRUE(frame());
        EXPECT_EQ(frame(), !row.skipped);
        EXPECT_EQ(frame(), !row.skipped);
    }
}

// A transition started while the tween of an earlier one still runs (a flip leaves it running) stops
// that tween first: its completion would otherwise end the new transition early.
TEST(GraphicSystemTest, ANewTransitionStopsTheTweenOfTheOldOne) {
    Screen screen(8, 8, 8, 8, false);
    ASSERT_FALSE(screen.failed);
    CTransitions transitions(screen.graphics);
    CTweenRegistry& tweens = EngineContext::Instance().TweenRegistry();
    int firstDone = 0;
    int secondDone = 0;
    tweens.AdvanceAll(0);
    transitions.StartCrossFade(1000, [&] { ++firstDone; });
    tweens.AdvanceAll(100);
    transitions.Flip();
    EXPECT_FALSE(screen.graphics.IsTransitionRunning());
    transitions.StartCrossFade(1000, [&] { ++secondDone; });
    tweens.AdvanceAll(200);  // the second fade starts here
    tweens.AdvanceAll(1100); // the first would have ended here
    EXPECT_EQ(firstDone, 0);
    EXPECT_TRUE(screen.graphics.IsTransitionRunning());
    tweens.AdvanceAll(1200);
    EXPECT_EQ(secondDone, 1);
    EXPECT_FALSE(screen.graphics.IsTransitionRunning());
    EXPECT_EQ(firstDone, 0);
}

// What an initialisation of the interpreter does here: a running rule transition ends without its
// completion and without committing the back page; then the root is replaced, so every layer of the old
// tree goes, with the tweens recorded on it.
TEST(GraphicSystemTest, ResetEndsTheTransitionAndDropsTheTree) {
    Screen screen(8, 8, 8, 8, false);
    ASSERT_FALSE(screen.failed);
    CTransitions transitions(screen.graphics);
    CTweenRegistry& tweens = EngineContext::Instance().TweenRegistry();
    std::shared_ptr<CVdsLayer> shown = screen.AddLayer("a", 8, 8, 0xFFFF0000u);
    shown->AddTween(
        tweens.Register(std::make_unique<TTween<int32_t>>([](int32_t) { return true; }, 0, 100, 1000)));
    std::weak_ptr<CVdsLayer> old = shown;
    shown.reset();
    std::shared_ptr<ILayer> layer = screen.graphics.LayerFactory().CreateLayer();
    screen.graphics.Root().SetChild("b", std::make_shared<CVdsLayer>(layer));
    auto rule = std::make_shared<CSurface>();
    rule->Init(8, 8, kFormatGrey, 0);
    int done = 0;
    transitions.StartRule(rule, 0, 1000, [&] { ++done; });
    ASSERT_TRUE(screen.graphics.IsTransitionRunning());
    ASSERT_EQ(tweens.RunningCount(), 2u);

    transitions.ResetScriptState();
    EXPECT_FALSE(screen.graphics.IsTransitionRunning());
    EXPECT_EQ(tweens.RunningCount(), 1u);
    EXPECT_EQ(screen.graphics.Root().GetForeChildren().count("b"), 0u);

    screen.graphics.ResetScriptState();
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(tweens.RunningCount(), 0u);
    EXPECT_TRUE(screen.graphics.Root().GetForeChildren().empty());
    EXPECT_TRUE(screen.graphics.Root().GetBackChildren().empty());
    tweens.AdvanceAll(0);
    tweens.AdvanceAll(2000);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(screen.graphics.Render());
    EXPECT_EQ(screen.Pixel(3, 3) & 0xFFFFFF, 0u);
}

} // namespace
} // namespace vordane
