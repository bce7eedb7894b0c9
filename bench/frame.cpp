// Whole frames of the graphics system on the software back end at 1280x720: the reference scene (a
// background, three 600x900 sprites with alpha, twenty small layers) drawn in full, the same scene when
// nothing changed (the frame is skipped), and a frame of a rule transition over it. Targets: 2 ms for the
// full frame, 0.05 ms for the idle one, and well below the 16.6 ms frame for the transition.

#include "APPLICATION/EngineContext.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/GraphicSystem.h"
#include "GRAPHICS/ScreenRevision.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace vordane {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::shared_ptr<CSurface> Picture(int width, int height, int format, unsigned seed) {
    auto surface = std::make_shared<CSurface>();
    surface->Init(width, height, format, 0);
    std::mt19937 random(seed);
    surface->Lock();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = surface->GetRow(y);
        for (int x = 0; x < surface->GetPitch(); ++x) {
            row[x] = static_cast<uint8_t>(random());
        }
        if (format == kFormatRgba) {
            // Sprites are mostly opaque or fully clear, with soft edges, like cut-out characters.
            for (int x = 0; x < width; ++x) {
                const int edge = std::min(x, width - 1 - x);
                row[x * 4 + 3] = edge < 40 ? 0 : edge < 48 ? static_cast<uint8_t>((edge - 40) * 32) : 255;
            }
        }
    }
    surface->Unlock();
    return surface;
}

struct Scene {
    Scene() {
        auto renderer = std::make_shared<CSoftwareRenderer>(kWidth, kHeight);
        software = renderer.get();
        auto chooser = std::make_shared<CGraphicRenderer>();
        chooser->AddBackEnd(renderer, std::make_unique<CLayerFactory>(renderer, MakeTransformedImages()),
                            std::make_unique<CSurfaceFactory>());
        CGraphicSystem::Settings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        std::string error;
        graphics.Create(chooser, nullptr, settings, nullptr, error);
        Add("0", Picture(kWidth, kHeight, kFormatRgb, 1), 0, 0);
        for (int i = 0; i < 3; ++i) {
            Add(std::to_string(1 + i), Picture(600, 900, kFormatRgba, 2 + i), 40 + 330 * i, -90);
        }
        for (int i = 0; i < 20; ++i) {
            Add("s" + std::to_string(i), Picture(64, 64, kFormatRgba, 10 + i), 30 + 60 * i, 600);
        }
        graphics.EndTransition();
        for (int i = 0; i < 3; ++i) {
            Frame();
        }
    }
    void Add(const std::string& id, std::shared_ptr<CSurface> image, int left, int top) {
        std::shared_ptr<ILayer> layer = graphics.LayerFactory().CreateLayer();
        layer->SetSurface(image);
        layer->SetLeft(left);
        layer->SetTop(top);
        graphics.Root().SetChild(id, std::make_shared<CVdsLayer>(layer));
    }
    bool Frame() {
        graphics.Update();
        return graphics.Render();
    }

    ScopedContext context;
    CSoftwareRenderer* software = nullptr;
    CGraphicSystem graphics;
};

void BM_ReferenceFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        MarkScreenChanged(); // something changed: the whole frame is drawn
        scene.software->DamageAll();
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_ReferenceFrame)->Unit(benchmark::kMillisecond);

void BM_IdleFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        if (scene.Frame()) {
            state.SkipWithError("an idle frame was drawn");
            break;
        }
    }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// A rule transition to a page with one more sprite: the back page is drawn into the transition surface
// once, then every frame recomputes the mask, rebuilds the masked image and blends it over the screen.
void BM_RuleTransitionFrame(benchmark::State& state) {
    Scene scene;
    scene.Add("9", Picture(600, 900, kFormatRgba, 99), 300, -100);
    auto rule = Picture(kWidth, kHeight, kFormatGrey, 7);
    scene.graphics.SetTransitionRunning();
    scene.graphics.SetVague(32);
    scene.graphics.SetRuleSurface(rule);
    int32_t progress = -32;
    for (auto _ : state) {
        scene.graphics.SetProgress(progress);
        progress = progress >= 287 ? -32 : progress + 1;
        benchmark::DoNotOptimize(scene.Frame());
    }
}
BENCHMARK(BM_RuleTransitionFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane
