// A page of text being revealed on a 1280x720 software screen, played for 30 s of virtual time at 60
// frames a second: a background, two 400x600 sprites with alpha, a translucent 1200x210 message window
// and text over it, one 26 px glyph every 30 ms; 120 glyphs to a page, the next page 1.5 s after a page
// is shown, and a 1 s cross-fade to every third page. BM_TextPagePlay writes the glyph cells into one
// text image; BM_MessageLayerPlay runs the pages by script through a message layer (glyph layers made
// by the layer glyph factory over a fake glyph source, fading in), drawn after the layer tree. The
// presenter copies the rectangles it is given, as the window surface's conversion does. Reported per
// second of play: CPU time, and bytes presented. Argument 0 draws and presents every frame whole (the
// behaviour before the damage region), 1 only the damage.

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/FakeInputDevices.h"
#include "CopyingPresenter.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/GraphicSystem.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "TEXT/MessageLayerHarness.h"
#include "TEXT/TextRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vordane {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kGlyph = 26;
constexpr int kGlyphsPerPage = 120;
constexpr int kPlayMs = 30000;

std::shared_ptr<CSurface> Picture(int width, int height, int format, unsigned seed, int alpha) {
    auto surface = std::make_shared<CSurface>();
    surface->Init(width, height, format, 0);
    std::mt19937 random(seed);
    surface->Lock();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = surface->GetRow(y);
        for (int x = 0; x < surface->GetPitch(); ++x) {
            row[x] = static_cast<uint8_t>(random());
        }
        for (int x = 0; format == kFormatRgba && x < width; ++x) {
            const int edge = std::min(x, width - 1 - x);
            row[x * 4 + 3] = alpha >= 0 ? static_cast<uint8_t>(alpha) : edge < 40 ? 0 : 255;
        }
    }
    surface->Unlock();
    return surface;
}

// The screen and its picture layers: background, sprites and message window.
struct Scene {
    explicit Scene(bool limited) {
        auto presenting = std::make_unique<CCopyingPresenter>(kWidth, kHeight);
        presenter = presenting.get();
        auto renderer = std::make_shared<CSoftwareRenderer>(kWidth, kHeight, std::move(presenting));
        renderer->SetDamageLimited(limited);
        auto chooser = std::make_shared<CGraphicRenderer>();
        chooser->AddBackEnd(renderer, std::make_unique<CLayerFactory>(renderer, MakeTransformedImages()),
                            std::make_unique<CSurfaceFactory>());
        CGraphicSystem::Settings settings;
        std::string error;
        graphics.Create(chooser, nullptr, settings, nullptr, error);
        Add("0", Picture(kWidth, kHeight, kFormatRgb, 1, -1), 0, 0);
        Add("1", Picture(400, 600, kFormatRgba, 2, -1), 100, 60);
        Add("2", Picture(400, 600, kFormatRgba, 3, -1), 780, 60);
        Add("3", Picture(1200, 210, kFormatRgba, 4, 160), 40, 490);
    }
    void Add(const std::string& id, std::shared_ptr<CSurface> image, int left, int top) {
        std::shared_ptr<ILayer> layer = graphics.LayerFactory().CreateLayer();
        layer->SetSurface(image);
        layer->SetLeft(left);
        layer->SetTop(top);
        graphics.Root().SetChild(id, std::make_shared<CVdsLayer>(layer));
    }

    ScopedContext context;
    CCopyingPresenter* presenter = nullptr;
    CGraphicSystem graphics;
};

struct Play : Scene {
    explicit Play(bool limited) : Scene(limited) {
        text = std::make_shared<CSurface>();
        text->Init(1160, 180, kFormatRgba, 0);
        Add("4", text, 60, 505);
        graphics.EndTransition();
    }
    // Writes glyph k of the page into its cell of the text image.
    void Reveal(int k) {
        const CPixelRect cell{(k % 40) * 29, (k / 40) * 60, kGlyph, kGlyph};
        text->Lock();
        text->MarkDirty(cell);
        for (int y = 0; y < cell.height; ++y) {
            uint8_t* p = text->GetRow(cell.top + y) + cell.left * 4;
            for (int x = 0; x < cell.width; ++x, p += 4) {
                p[0] = p[1] = p[2] = 0xF0;
                p[3] = static_cast<uint8_t>((x * 37 + y * 11 + k) & 0xFF);
            }
        }
        text->Unlock();
    }
    // Plays kPlayMs of virtual time.
    void Run() {
        const int pageMs = kGlyphsPerPage * 30 + 1500;
        int page = 0;
        int pageStart = 0;
        int revealed = 0;
        int fadeStart = -1;
        for (int frame = 0;; ++frame) {
            const int now = frame * 1000 / 60;
            if (now >= kPlayMs) {
                break;
            }
            if (fadeStart >= 0) {
                const int t = now - fadeStart;
                graphics.TransitionLayer().SetAlpha(std::min(255, t * 255 / 1000));
                if (t >= 1000) {
                    graphics.EndTransition();
                    fadeStart = -1;
                    pageStart = now;
                }
            } else if (now - pageStart >= pageMs) {
                ++page;
                revealed = 0;
                text->Clear();
                if (page % 3 == 0) {
                    graphics.SetTransitionRunning();
                    graphics.TransitionLayer().SetAlpha(0);
                    fadeStart = now;
                } else {
                    pageStart = now;
                }
            }
            while (fadeStart < 0 && revealed < kGlyphsPerPage && now - pageStart >= revealed * 30) {
                Reveal(revealed++);
            }
            graphics.Update();
            graphics.Render();
        }
    }

    std::shared_ptr<CSurface> text;
};

// The same play with a message layer run by script: six pages of 120 Japanese characters, each glyph
// fading in 30 ms after the one before, a click 1.5 s after a page is shown.
struct MessagePlay : Scene {
    static std::string Script() {
        std::string script = "[&linetag allow=0]\n[fontdefault width=1160 height=180 size=26][fontinit]\n"
                             "[scetween mode=add type=in param=alpha diff=-255 msec=30 delay=30]\n";
        for (int page = 0; page < 6; ++page) {
            for (int k = 0; k < kGlyphsPerPage; ++k) {
                // Hiragana from U+3042 on, three bytes each in UTF-8.
                const int c = 0x3042 + (page * 7 + k) % 80;
                script += static_cast<char>(0xE0 | c >> 12);
                script += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                script += static_cast<char>(0x80 | (c & 0x3F));
            }
            script += page < 5 ? "@\n[rp]" : "@\n[stop]\n";
        }
        return script;
    }
    explicit MessagePlay(bool limited) : Scene(limited) {
        graphics.EndTransition();
        harness = std::make_unique<test::MessageHarness>(
            std::map<std::string, std::string>{{"main.iet", Script()}}, 0, nullptr,
            MakeLayerGlyphFactory(graphics.LayerFactory()));
        auto timer = std::make_unique<test::FakeTimer>(0);
        clock = timer.get();
        EngineContext::Instance().SetTimer(std::move(timer));
        graphics.SetMessageLayers(&harness->layers);
        harness->Renderer().SetLeft(60);
        harness->Renderer().SetTop(505);
    }
    // Plays kPlayMs of virtual time; the number of pages shown.
    int Run() {
        int pages = 0;
        int shownAt = -1;
        int fadeStart = -1;
        for (int frame = 0;; ++frame) {
            const int now = frame * 1000 / 60;
            if (now >= kPlayMs) {
                break;
            }
            clock->now = static_cast<uint32_t>(now);
            harness->keys.edges.clear();
            if (fadeStart >= 0) {
                const int t = now - fadeStart;
                graphics.TransitionLayer().SetAlpha(std::min(255, t * 255 / 1000));
                if (t >= 1000) {
                    graphics.EndTransition();
                    fadeStart = -1;
                }
            } else if (harness->Script().GetState() == kStateClickWait && harness->layers.IsRevealDone()) {
                if (shownAt < 0) {
                    shownAt = now;
                    ++pages;
                } else if (now - shownAt >= 1500) {
                    harness->keys.edges.insert(1);
                    shownAt = -1;
                    if (pages % 3 == 0) {
                        graphics.SetTransitionRunning();
                        graphics.TransitionLayer().SetAlpha(0);
                        fadeStart = now;
                    }
                }
            }
            harness->tweens.AdvanceAll(static_cast<uint32_t>(now));
            harness->Script().OnFrame(static_cast<uint32_t>(now));
            graphics.Update();
            graphics.Render();
        }
        return pages;
    }

    test::FakeTimer* clock = nullptr;
    std::unique_ptr<test::MessageHarness> harness;
};

// Builds a play per iteration outside the timing (argument 1: damage only), runs it with `run` and
// reports the CPU time and the bytes presented per second of play.
template <class P, class F> void MeasurePlays(benchmark::State& state, F run) {
    double cpuMs = 0;
    uint64_t bytes = 0;
    int plays = 0;
    for (auto _ : state) {
        state.PauseTiming();
        P play(state.range(0) != 0);
        state.ResumeTiming();
        timespec start{}, end{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        run(play);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        cpuMs += static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                 static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
        bytes += play.presenter->bytes;
        ++plays;
    }
    const double seconds = kPlayMs / 1000.0 * plays;
    state.counters["cpu_ms_per_s"] = cpuMs / seconds;
    state.counters["presented_MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
}

void BM_TextPagePlay(benchmark::State& state) {
    MeasurePlays<Play>(state, [](Play& play) { play.Run(); });
}
BENCHMARK(BM_TextPagePlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MessageLayerPlay(benchmark::State& state) {
    int pages = 0;
    MeasurePlays<MessagePlay>(state, [&pages](MessagePlay& play) { pages += play.Run(); });
    state.counters["pages_shown"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MessageLayerPlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace vordane
