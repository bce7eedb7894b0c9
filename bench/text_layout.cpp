// Text layout costs with the fixed-advance fake glyph source (glyph images come from the cache after the
// first pass): AddText of a 2,000-character page, and Layout plus one update and draw of a 300-glyph
// page through the software back end's image layers. Goal: a page laid out in 0.2 ms, well inside the
// 16.6 ms frame.

#include "DISPLAY/Layer.h"
#include "DISPLAY/TweenRegistry.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/SurfaceFactory.h"
#include "RESOURCE/CharSet.h"
#include "SCRIPT/Random.h"
#include "TEXT/FakeGlyphSource.h"
#include "TEXT/GlyphCache.h"
#include "TEXT/TextRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace vordane {
namespace {

// Kana, kanji, punctuation and English words, `count` characters.
std::string PageText(size_t count) {
    const std::string pattern = "吾輩は猫である。名前はまだ無い。The quick brown fox, "
                                "どこで生れたかとんと見当がつかぬ「何でも」薄暗い所で泣いていた。";
    std::string text;
    size_t n = 0;
    size_t i = 0;
    while (n < count) {
        const size_t length = CharLen(pattern.data() + i, pattern.data() + pattern.size(), kCharsetUtf8);
        text.append(pattern, i, length);
        ++n;
        i = (i + length) % pattern.size();
    }
    return text;
}

std::shared_ptr<CFontRenderer> MakeFont() {
    return std::make_shared<CFontRenderer>(std::make_shared<test::CFakeGlyphSource>(),
                                           std::make_shared<CSurfaceFactory>(),
                                           std::make_shared<CGlyphCache>());
}

void BM_AddTextPage2000(benchmark::State& state) {
    CTweenRegistry tweens;
    CMtRandom random(1);
    CTextRenderer text(
        MakeFont(),
        [](const CFontRenderer::CClippedSurface&) -> std::shared_ptr<IDisplayObject> {
            return std::make_shared<CDisplayObject>();
        },
        random, tweens);
    text.SetCharset(kCharsetUtf8);
    CTextProperty p = text.GetProperty();
    p.height = 1 << 20;
    text.SetProperty(p);
    const std::string page = PageText(2000);
    text.AddTextOnly(page); // fills the glyph cache
    for (auto _ : state) {
        state.PauseTiming();
        text.ClearPageNow();
        state.ResumeTiming();
        benchmark::DoNotOptimize(text.AddTextOnly(page));
    }
    state.counters["glyphs"] = text.GetCharCount();
    state.counters["lines"] = text.GetLineIndex() + 1;
}
BENCHMARK(BM_AddTextPage2000)->Unit(benchmark::kMicrosecond);

struct CDrawScene {
    CDrawScene()
        : renderer(std::make_shared<CSoftwareRenderer>(640, 480)), layers(renderer),
          text(MakeFont(), MakeLayerGlyphFactory(layers), random, tweens) {
        renderer->Init(nullptr);
        text.SetCharset(kCharsetUtf8);
        CTextProperty p = text.GetProperty();
        p.left = 16;
        p.top = 16;
        p.width = 600;
        text.SetProperty(p);
        text.AddTextOnly(PageText(300));
    }
    std::shared_ptr<CSoftwareRenderer> renderer;
    CLayerFactory layers;
    CTweenRegistry tweens;
    CMtRandom random{1};
    CTextRenderer text;
};

void BM_LayoutAndDraw300(benchmark::State& state) {
    CDrawScene scene;
    for (auto _ : state) {
        scene.text.FinishRevealAndRelayout();
        scene.text.Update(CMatrix2D(), 255.0f);
        scene.text.Draw(CMatrix2D(), 255.0f);
    }
    state.counters["glyphs"] = scene.text.GetCharCount();
}
BENCHMARK(BM_LayoutAndDraw300)->Unit(benchmark::kMicrosecond);

void BM_Layout300(benchmark::State& state) {
    CDrawScene scene;
    for (auto _ : state) {
        scene.text.FinishRevealAndRelayout();
        scene.text.Layout();
    }
}
BENCHMARK(BM_Layout300)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vordane
