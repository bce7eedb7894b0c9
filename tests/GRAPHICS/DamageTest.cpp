// The software back end draws and presents only the damage, the areas where a frame's blits differ from
// the previous frame's. Its pictures must be those of full redraws: scenes are drawn both ways, frame by
// frame, and compared pixel for pixel.

#include "GRAPHICS/Software/Damage.h"
#include "FrameRun.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "TEXT/MessageLayerHarness.h"
#include "TEXT/TextRenderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vordane {
namespace {

// Rectangles are turned into text, in their order, so that a failure prints both lists readably.
std::string Describe(const std::vector<CPixelRect>& rects) {
    std::ostringstream out;
    for (const CPixelRect& r : rects) {
        out << "(" << r.left << "," << r.top << " " << r.width << "x" << r.height << ")";
    }
    return out.str();
}

TEST(DamageTest, RegionKeepsDisjointRectanglesInsideTheScreen) {
    const struct {
        const char* name;
        std::vector<CPixelRect> added;
        std::vector<CPixelRect> expected;
    } rows[] = {
        {"nothing", {}, {}},
        {"apart", {{0, 0, 4, 4}, {10, 10, 2, 2}}, {{0, 0, 4, 4}, {10, 10, 2, 2}}},
        {"overlapping: their bounding box", {{0, 0, 4, 4}, {2, 2, 4, 4}}, {{0, 0, 6, 6}}},
        {"touching edges stay apart", {{0, 0, 4, 4}, {4, 0, 4, 4}}, {{0, 0, 4, 4}, {4, 0, 4, 4}}},
        {"a merge that reaches a third",
         {{0, 0, 2, 2}, {8, 0, 2, 2}, {1, 1, 5, 1}, {5, 0, 4, 1}},
         {{0, 0, 10, 2}}},
        {"clipped to the screen", {{-5, -5, 10, 10}, {30, 20, 50, 50}}, {{0, 0, 5, 5}, {30, 20, 10, 10}}},
        {"outside or empty", {{40, 0, 5, 5}, {3, 3, 0, 7}}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CDamageRegion damage;
        // The screen size is set before any Add, because added rectangles are clipped to it.
        damage.SetScreen(40, 30);
        for (const CPixelRect& r : row.added) {
            damage.Add(r);
        }
        EXPECT_EQ(Describe(damage.Rects()), Describe(row.expected));
    }
    // Past sixteen rectangles the region is their bounding box.
    CDamageRegion many;
    many.SetScreen(100, 10);
    // Rectangles at x = 0, 5, ..., 80 with y from 0 to 2 span left 0 to 80 + 2 = 82 and top 0 to 2
    // + 2 = 4, so the box is (0,0,82,4).
    for (int i = 0; i < 17; ++i) {
        many.Add({i * 5, i % 3, 2, 2});
    }
    EXPECT_EQ(Describe(many.Rects()), Describe({{0, 0, 82, 4}}));
}

// A presenter that keeps the rectangles of each frame.
class CRecordingPresenter : public IFramePresenter {
public:
    // Each call keeps that frame's rectangles and adds their total area to pixels.
    void Present(const ISurface&, const std::vector<CPixelRect>& changed) override {
        frames.push_back(changed);
        for (const CPixelRect& r : changed) {
            pixels += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
        }
    }
    std::vector<std::vector<CPixelRect>> frames;
    uint64_t pixels = 0;
};

// Every byte of each row, up to the pitch, is filled from a seeded generator. Both Screens
// therefore get identical images. The Init result is not checked.
std::shared_ptr<CSurface> Image(int32_t width, int32_t height, int32_t format, uint32_t seed) {
    auto surface = std::make_shared<CSurface>();
    surface->Init(width, height, format, 0);
    std::mt19937 random(seed);
    surface->Lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = surface->GetRow(y);
        for (int32_t x = 0; x < surface->GetPitch(); ++x) {
            row[x] = static_cast<uint8_t>(random());
        }
    }
    surface->Unlock();
    return surface;
}

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;

// A graphics system on a software screen with a recording presenter, and the scene's images and nodes.
struct Screen {
    // With limited set, the software renderer draws and presents only the damage; otherwise it
    // redraws whole frames.
    explicit Screen(bool limited) {
        auto recording = std::make_unique<CRecordingPresenter>();
        // The raw pointer is taken before the presenter is moved into the renderer, so the test
        // can read its recorded frames later.
        presenter = recording.get();
        auto software = std::make_shared<CSoftwareRenderer>(kWidth, kHeight, std::move(recording));
        software->SetDamageLimited(limited);
        renderer = software.get();
        auto chooser = std::make_shared<CGraphicRenderer>();
        chooser->AddBackEnd(software, std::make_unique<CLayerFactory>(software, MakeTransformedImages()),
                            std::make_unique<CSurfaceFactory>());
        CGraphicSystem::Settings settings;
        std::string error;
        EXPECT_FALSE(graphics.Create(chooser, nullptr, settings, nullptr, error)) << error;
        // Image 0 covers the whole screen as an opaque background; images 1 to 3 are smaller, two
        // of them with a fourth byte.
        images = {Image(kWidth, kHeight, kFormatRgb, 1), Image(24, 32, kFormatRgba, 2),
                  Image(16, 16, kFormatRgb, 3), Image(40, 12, kFormatRgba, 4)};
        rule = Image(kWidth, kHeight, kFormatGrey, 5);
    }
    // Each frame runs Update, then Render, then copies the screen into picture for comparison.
    void Frame(CSurface& picture) {
        graphics.Update();
        graphics.Render();
        graphics.Capture(picture);
    }

    CRecordingPresenter* presenter = nullptr;
    CSoftwareRenderer* renderer = nullptr;
    CGraphicSystem graphics;
    std::vector<std::shared_ptr<CSurface>> images;
    std::shared_ptr<CSurface> rule;
    std::map<std::string, std::shared_ptr<CVdsLayer>> nodes;
};

// Sizes are compared first, then pitch times height bytes starting at row 0.
bool SamePixels(const CSurface& a, const CSurface& b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetRow(0), b.GetRow(0), static_cast<size_t>(a.GetPitch()) * a.GetHeight()) == 0;
}

// Random layers appear, move, fade, scale, turn, hide, change mode and disappear, images are edited in
// place, and cross-fades and rule transitions run, with and without an opaque background.
TEST(DamageTest, RandomScenesMatchFullRedrawsFrameByFrame) {
    ScopedContext context;
    // Both screens receive the same operations with the same random values, drawn once per step,
    // so their pictures must be identical at every step.
    Screen limited(true);
    Screen full(false);
    Screen* screens[] = {&limited, &full};
    std::mt19937 random(20261214);
    // The result is in 0..n-1.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto node = [&](Screen& s, const std::string& id) { return s.nodes.count(id) ? s.nodes[id] : nullptr; };
    int transitionFrames = 0;
    bool rule = false;
    int32_t progress = 0;
    CSurface a, b;
    for (int step = 0; step < 1500; ++step) {
        std::string op;
        // While a transition runs, each frame raises the progress by 23. A rule transition sets
        // that progress; a cross-fade sets a random alpha on the transition layer. The last frame
        // ends the transition.
        if (transitionFrames > 0) {
            progress += 23;
            const int32_t alpha = pick(256);
            op = "transition frame";
            for (Screen* s : screens) {
                if (rule) {
                    s->graphics.SetProgress(progress);
                } else {
                    s->graphics.TransitionLayer().SetAlpha(alpha);
                }
                if (transitionFrames == 1) {
                    s->graphics.EndTransition();
                }
            }
            --transitionFrames;
        } else {
            // Every seventh step works on the background "0"; the other steps pick one of layers
            // "1" to "6".
            const std::string id = step % 7 == 0 ? "0" : std::to_string(1 + pick(6));
            // The background is only replaced, edited or deleted: moved or faded, it would leave the screen
            // uncovered, and every frame would be drawn whole.
            const int kind = id == "0" ? std::vector<int>{0, 2, 8}[static_cast<size_t>(pick(3))] : pick(16);
            // Positions run from -20 to 20 beyond each screen edge, so layers often hang over the
            // border.
            const int v1 = pick(kWidth + 40) - 20;
            const int v2 = pick(kHeight + 40) - 20;
            const int v3 = pick(256);
            // The background always uses image 0; other layers use images 1 to 3.
            const int image = id == "0" ? 0 : 1 + pick(3);
            for (Screen* s : screens) {
                std::shared_ptr<CVdsLayer> n = node(*s, id);
                // A kind below 2, or any operation on a layer that does not exist yet, adds a
                // layer. Adding and deleting end the transition, so the change takes effect.
                if (kind <= 1 || !n) {
                    op = "add " + id;
                    auto layer = s->graphics.LayerFactory().CreateLayer();
                    layer->SetSurface(s->images[image]);
                    if (id != "0") {
                        layer->SetLeft(v1);
                        layer->SetTop(v2);
                    }
                    n = std::make_shared<CVdsLayer>(layer);
                    s->nodes[id] = n;
                    s->graphics.Root().SetChild(id, n);
                    s->graphics.EndTransition();
                } else if (kind == 2) {
                    op = "delete " + id;
                    s->nodes.erase(id);
                    s->graphics.Root().SetChild(id, nullptr);
                    s->graphics.EndTransition();
                } else if (kind == 3) {
                    op = "move " + id;
                    n->SetLeft(v1);
                    n->SetTop(v2);
                } else if (kind == 4) {
                    op = "fade " + id;
                    n->SetAlpha(v3);
                } else if (kind == 5) {
                    op = "scale and turn " + id;
                    n->SetXScale(0x8000 + v3 * 300);
                    n->SetRotate(v1);
                } else if (kind == 6) {
                    op = "show or hide " + id;
                    n->SetVisible(!n->GetVisible());
                } else if (kind == 7) {
                    op = "layer mode " + id;
                    // v3 % 5 gives modes 0 to 4.
                    n->SetLayerMode(v3 % 5);
                } else if (kind == 8) {
                    op = "edit image " + std::to_string(image);
                    CSurface& edited = *s->images[image];
                    edited.Lock();
                    for (int32_t y = 0; y < edited.GetHeight(); y += 1 + v3 % 5) {
                        // One byte is inverted in every (1 + v3 % 5)th row. Masking with 0x7FFF
                        // keeps the index non-negative, since v1 can be negative.
                        edited.GetRow(y)[(v1 & 0x7FFF) % edited.GetPitch()] ^= 0xFF;
                    }
                    edited.Unlock();
                } else if (kind == 9) {
                    op = "transition";
                    auto layer = s->graphics.LayerFactory().CreateLayer();
                    layer->SetSurface(s->images[image]);
                    layer->SetLeft(v1);
                    layer->SetTop(v2);
                    s->nodes[id] = std::make_shared<CVdsLayer>(layer);
                    s->graphics.Root().SetChild(id, s->nodes[id]);
                    // An even v3 starts a rule transition with a vague value from 1 to 64; an odd
                    // v3 starts a cross-fade with the transition layer at alpha 0.
                    s->graphics.SetTransitionRunning();
                    if (v3 % 2 == 0) {
                        s->graphics.SetRuleSurface(s->rule);
                        s->graphics.SetVague(1 + v3 % 64);
                        s->graphics.SetProgress(-32);
                    } else {
                        s->graphics.TransitionLayer().SetAlpha(0);
                    }
                } else if (kind < 15) {
                    op = "nudge " + id;
                    n->SetLeft(n->GetLeft() + v3 % 7 - 3);
                    n->SetTop(n->GetTop() + v3 % 5 - 2);
                } else {
                    op = "nothing";
                }
            }
            // The transition state is set once, after both screens have received the same
            // transition.
            if (kind == 9) {
                transitionFrames = 2 + v3 % 8;
                rule = v3 % 2 == 0;
                progress = -32;
            }
        }
        limited.Frame(a);
        full.Frame(b);
        // Any difference between the damage-limited and the full redraw stops the test at the step
        // that caused it.
        ASSERT_TRUE(SamePixels(a, b)) << "step " << step << ": " << op;
    }
    // Frames drawn only in part: the comparison covered the damage, not only whole redraws.
    int partial = 0;
    for (const auto& rects : limited.presenter->frames) {
        uint64_t area = 0;
        for (const CPixelRect& r : rects) {
            area += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
        }
        // Frames presenting less than the whole screen are counted; more than 600 of the 1500 must
        // be partial.
        partial += area < static_cast<uint64_t>(kWidth * kHeight) ? 1 : 0;
    }
    EXPECT_GT(partial, 600);
}

// Over an opaque background, a frame draws and presents only what changed: a moved layer's old and new
// rectangles, a faded layer's rectangle, an edited image's layer or the part of it the edit marked.
TEST(DamageTest, AMovedLayerPresentsItsOldAndNewRectangles) {
    ScopedContext context;
    Screen screen(true);
    CSurface picture;
    auto add = [&](const std::string& id, int image, int left, int top) {
        auto layer = screen.graphics.LayerFactory().CreateLayer();
        layer->SetSurface(screen.images[image]);
        layer->SetLeft(left);
        layer->SetTop(top);
        screen.nodes[id] = std::make_shared<CVdsLayer>(layer);
        screen.graphics.Root().SetChild(id, screen.nodes[id]);
    };
    add("0", 0, 0, 0);
    add("1", 1, 10, 8);
    add("2", 2, 60, 30);
    screen.graphics.EndTransition();
    // Three frames let the first whole-screen draw settle, and the recorded frames are then
    // cleared.
    for (int i = 0; i < 3; ++i) {
        screen.Frame(picture);
    }
    screen.presenter->frames.clear();
    screen.nodes["1"]->SetLeft(14);
    screen.Frame(picture);
    screen.nodes["2"]->SetAlpha(100);
    screen.Frame(picture);
    screen.images[2]->Lock();
    screen.images[2]->Unlock();
    screen.Frame(picture);
    // An edit that says what it changed (a glyph written into a text image) damages only that part.
    screen.images[2]->Lock();
    screen.images[2]->MarkDirty({2, 3, 4, 5});
    screen.images[2]->Unlock();
    screen.Frame(picture);
    ASSERT_EQ(screen.presenter->frames.size(), 4u);
    // Image 1 is 24 by 32. Moving it from left 10 to 14 damages (10,8,24,32) and (14,8,24,32);
    // these overlap, so they merge into (10,8,28,32).
    EXPECT_EQ(Describe(screen.presenter->frames[0]), Describe({{10, 8, 28, 32}}));
    // Fading changes only the 16 by 16 layer at (60,30).
    EXPECT_EQ(Describe(screen.presenter->frames[1]), Describe({{60, 30, 16, 16}}));
    // A Lock and Unlock with no marked area damages the layer's whole rectangle.
    EXPECT_EQ(Describe(screen.presenter->frames[2]), Describe({{60, 30, 16, 16}}));
    // The marked (2,3,4,5) is offset by the layer position (60,30), giving (62,33,4,5).
    EXPECT_EQ(Describe(screen.presenter->frames[3]), Describe({{62, 33, 4, 5}}));
}

// A message layer's text over a picture, run by script: glyphs (with ruby) fade and slide in one after
// another, a link's hit areas are highlighted and let go, a click ends the page and its glyphs fade out
// while the next page comes in. The text draws through the back end's layers after the layer tree.
TEST(DamageTest, MessageTextMatchesFullRedrawsFrameByFrame) {
    const std::string script =
        "[&linetag allow=0]\n"
        "[fontdefault width=88 height=56 size=12 color=3060A0 spacemiddle=3][fontinit]\n"
        "[scetween mode=add type=in param=alpha diff=-255 msec=90 delay=30]"
        "[scetween mode=add type=in param=top diff=-5 msec=90 delay=30]"
        "[scetween mode=add type=out param=alpha diff=-255 msec=150]\n"
        "あいab[ruby text=かん]漢[/ruby]c[rt][link label=x]リンク[/link]deう@\n"
        "[rp]えおfghか[rt]ijき@\n[stop]\n*x\n[stop]\n";
    constexpr int kFrames = 160;
    // The frames at which the link's glyphs are rolled over and rolled out, and at which a click
    // is sent.
    constexpr int kRollOver = 40, kRollOut = 75, kClick = 100;
    std::vector<std::string> pictures;
    // The damage-limited run must come first: it records the pictures that the whole-frame run is
    // then checked against.
    for (bool limited : {true, false}) {
        SCOPED_TRACE(limited ? "damage" : "whole frames");
        ScopedContext context;
        Screen screen(limited);
        auto add = [&](const std::string& id, int image, int left, int top) {
            auto layer = screen.graphics.LayerFactory().CreateLayer();
            layer->SetSurface(screen.images[static_cast<size_t>(image)]);
            layer->SetLeft(left);
            layer->SetTop(top);
            screen.graphics.Root().SetChild(id, std::make_shared<CVdsLayer>(layer));
        };
        add("0", 0, 0, 0);
        add("1", 1, 50, 20);
        screen.graphics.EndTransition();
        // Glyphs are made by the back end's layer factory, so the text draws through the same
        // layers as the scene.
        test::MessageHarness h({{"main.iet", script}}, test::kFrameRunStartMs, nullptr,
                               MakeLayerGlyphFactory(screen.graphics.LayerFactory()));
        ASSERT_FALSE(h.initFailed);
        auto timer = std::make_unique<test::FakeTimer>(test::kFrameRunStartMs);
        // The pointer is taken before the timer is handed to the context; each frame below sets
        // its time.
        test::FakeTimer* clock = timer.get();
        EngineContext::Instance().SetTimer(std::move(timer));
        screen.graphics.SetMessageLayers(&h.layers);
        h.Renderer().SetLeft(4);
        h.Renderer().SetTop(6);
        // The link's glyphs, found once the page is laid out.
        auto linkChars = [&] {
            std::vector<std::shared_ptr<CLinkableTextRenderer::CLinkableOneChar>> chars;
            for (const auto& link : h.Renderer().GetLinks()) {
                for (const auto& weak : link->GetChars()) {
                    if (auto c = weak.lock()) {
                        chars.push_back(std::move(c));
                    }
                }
            }
            return chars;
        };
        CSurface picture;
        uint64_t glyphFramePixels = 0;
        int glyphFrames = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const uint32_t now = test::FrameMs(static_cast<uint64_t>(frame));
            clock->now = now;
            // Key edges are cleared every frame, so the click is seen only on frame kClick.
            h.keys.edges.clear();
            if (frame == kClick) {
                h.keys.edges.insert(1);
            }
            if (frame == kRollOver || frame == kRollOut) {
                const auto chars = linkChars();
                ASSERT_FALSE(chars.empty());
                for (const auto& c : chars) {
                    frame == kRollOver ? c->RollOver() : c->RollOut();
                }
            }
            // Per frame, tweens advance first, then the script runs, then the frame is drawn, so
            // both runs see the same state when drawing.
            h.tweens.AdvanceAll(now);
            h.Script().OnFrame(now);
            const size_t presented = screen.presenter->frames.size();
            screen.Frame(picture);
            const std::string bytes(reinterpret_cast<const char*>(picture.GetRow(0)),
                                    static_cast<size_t>(picture.GetPitch()) * picture.GetHeight());
            if (limited) {
                pictures.push_back(bytes);
                // The frames of the first page's reveal.
                if (frame > 0 && frame < 12 && screen.presenter->frames.size() > presented) {
                    ++glyphFrames;
                    glyphFramePixels += screen.renderer->GetDamage().Area();
                }
            } else {
                ASSERT_EQ(bytes, pictures[static_cast<size_t>(frame)]) << "frame " << frame;
            }
        }
        EXPECT_TRUE(h.reports.lines.empty()) << h.reports.lines.front();
        // The whole story ran: the click ended the first page and the second one waits at its end.
        EXPECT_EQ(h.Script().GetState(), kStateClickWait);
        EXPECT_EQ(h.Renderer().GetCharCount(), 9);
        if (limited) {
            // While glyphs came in, frames drew and presented only a few glyph cells, not the screen.
            EXPECT_GE(glyphFrames, 8);
            // On average, each of these frames damaged less than a quarter of the screen.
            EXPECT_LT(glyphFramePixels, static_cast<uint64_t>(glyphFrames) * kWidth * kHeight / 4);
        }
    }
}

// The golden scenes and a few animated ones, run by script with and without the damage.
TEST(DamageTest, GoldenScenesMatchFullRedrawsFrameByFrame) {
    // Builds PNG bytes of the given size and format from a per-pixel colour function.
    auto image = [](int32_t w, int32_t h, int32_t format, std::function<uint32_t(int32_t, int32_t)> f) {
        return test::MakePngBytes(w, h, format, std::move(f));
    };
    std::map<std::string, std::string> files = {
        {"bg.png", image(160, 120, kFormatRgb,
                         [](int x, int y) {
                             return 0xFF000000u | uint32_t(x * 255 / 159) << 16 |
                                    uint32_t(y * 255 / 119) << 8 | 0x60u;
                         })},
        {"ball.png", image(40, 40, kFormatRgba,
                           [](int x, int y) {
                               const double d = std::hypot(x - 19.5, y - 19.5);
                               // The alpha is 255 within radius 14 and falls linearly to 0 at
                               // radius 20; for example, at distance 17 it is 3 * 255 / 6 = 127.
                               const int a = d < 14 ? 255 : d < 20 ? static_cast<int>((20 - d) * 255 / 6) : 0;
                               return uint32_t(a) << 24 | 0xF08020u;
                           })},
        {"stripes.png",
         image(32, 32, kFormatRgb,
               [](int x, int y) { return ((x / 4 + y / 8) % 2) ? 0xFF2040E0u : 0xFFE0E0E0u; })},
        {"fade.png", image(32, 32, kFormatGrey, [](int x, int) { return uint32_t(x * 255 / 31); })},
        {"rule.png",
         image(160, 120, kFormatGrey, [](int x, int y) { return uint32_t(((x + y) * 255) / 278); })},
    };
    const struct {
        const char* name;
        std::string script;
    } rows[] = {
        {"layers",
         "[lyc id=0 file=bg]\n"
         "[lyc id=1 file=ball]\n[lyprop id=1 left=4 top=6]\n"
         "[lyc id=2 file=ball]\n[lyprop id=2 left=60 top=30 xscale=150 yscale=120 rotate=30 alpha=170]\n"
         "[lyc id=3 file=stripes mask=fade]\n[lyprop id=3 left=118 top=80]\n"
         "[lyc id=4 file=stripes]\n[lyprop id=4 left=10 top=80 reversex=1 clip=4,4,20,20 rotate=-15]\n"
         "[flip]\n[stop]\n"},
        {"modes", "[lyc id=0 file=bg]\n"
                  "[lyc id=1 file=stripes]\n[lyprop id=1 left=4 top=4 layermode=add]\n"
                  "[lyc id=2 file=stripes]\n[lyprop id=2 left=44 top=4 layermode=multiply alpha=200]\n"
                  "[lyc id=3 file=stripes]\n[lyprop id=3 left=84 top=4 layermode=screen]\n"
                  "[lyc id=4 file=ball]\n[lyprop id=4 left=120 top=60 layermode=add alpha=128]\n"
                  "[lyc id=c.1 file=ball]\n[lyprop id=c left=20 top=50 xscale=50 yscale=50 alpha=128]\n"
                  "[flip]\n[stop]\n"},
        {"rule", "[lyc id=bg file=stripes]\n[lyprop id=bg xscale=500 yscale=375]\n[flip]\n"
                 "[lyc id=bg file=bg]\n[lyc id=fg file=ball]\n[lyprop id=fg left=60 top=40]\n"
                 "[trans type=2 rule=rule time=1000 vague=48 input=0]\n[stop]\n"},
        {"accumulate", "[lyc id=1 file=ball]\n[lyprop id=1 left=20 top=30 alpha=64]\n"
                       "[lyc id=2 file=stripes]\n[lyprop id=2 left=90 top=40 alpha=40]\n[flip]\n[stop]\n"},
        {"tweens, an animation, a deletion, a cross-fade and an edit",
         "[lyc id=0 file=bg]\n[lyc id=1 file=ball]\n[lyc id=2 file=stripes]\n[lyprop id=2 left=100 top=70]\n"
         "[anime id=m mode=init file=ball]\n[anime id=m mode=add file=stripes time=100]\n"
         "[anime id=m mode=end time=200]\n[lyprop id=m left=120 top=10]\n[flip]\n"
         "[lytween id=1 param=left from=0 to=110 msec=700]\n[lytween id=1 param=alpha from=255 to=90 "
         "msec=500]\n"
         "[lytween id=2 param=rotate from=0 to=40 msec=500]\n[wait time=800]\n"
         "[lydel id=2]\n[flip]\n[lyc id=3 file=stripes]\n[lyprop id=3 left=70]\n"
         "[trans type=1 time=300]\n[wait time=400]\n[lyedit id=3 mode=negative]\n[stop]\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto withScript = files;
        withScript["main.iet"] = row.script;
        std::vector<std::string> pictures;
        for (bool damageLimited : {true, false}) {
            // Each script runs twice on a 160 by 120 screen, first with damage-limited drawing,
            // then with whole redraws.
            test::FrameRun run(withScript, 160, 120, damageLimited);
            CSurface picture;
            for (int frame = 0; frame < 100; ++frame) {
                // The script is run one frame at a time, and each picture is captured for
                // comparison.
                run.Run(1);
                run.Capture(picture);
                const std::string bytes(reinterpret_cast<const char*>(picture.GetRow(0)),
                                        static_cast<size_t>(picture.GetPitch()) * picture.GetHeight());
                if (damageLimited) {
                    pictures.push_back(bytes);
                } else {
                    // Every whole-redraw picture must match the damage-limited picture of the same
                    // frame, byte for byte.
                    ASSERT_EQ(bytes, pictures[static_cast<size_t>(frame)]) << "frame " << frame;
                }
            }
            EXPECT_TRUE(run.Reports().empty()) << run.Reports().front();
        }
    }
}

} // namespace
} // namespace vordane
