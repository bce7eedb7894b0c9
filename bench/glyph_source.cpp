// The FreeType glyph source on a page of new glyphs: 400 different kana and kanji at size 24, each loaded,
// hinted and rasterised once, as the font renderer asks for them on a cache miss. A page should take well
// under a frame (8 ms here). Also: reopening a face by name, as the text renderer does per text block, and
// the font list of get_font.

#include "RESOURCE/CharSet.h"
#include "TEXT/FreeType/FontConfigCatalog.h"
#include "TEXT/FreeType/FreeTypeGlyphSource.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace vordane;

namespace {

// 400 characters: hiragana, katakana and a run of CJK ideographs.
std::vector<char32_t> Page() {
    std::vector<char32_t> page;
    for (char32_t c = 0x3041; c <= 0x3093; ++c) {
        page.push_back(c);
    }
    for (char32_t c = 0x30A1; c <= 0x30F3; ++c) {
        page.push_back(c);
    }
    for (char32_t c = 0x4E00; page.size() < 400; c += 7) {
        page.push_back(c);
    }
    return page;
}

void BM_PageOfNewGlyphs(benchmark::State& state, const char* face, bool bold) {
    CFreeTypeGlyphSource source;
    std::unique_ptr<IGlyphFace> opened = source.OpenFace(face, 24, bold, false);
    if (!opened) {
        state.SkipWithError("no font");
        return;
    }
    const std::vector<char32_t> page = Page();
    CGlyphBitmap bitmap;
    for (char32_t c : page) { // the hinter's per-font set-up is paid once per process, not per page
        opened->RenderGlyph(c, bitmap);
    }
    for (auto _ : state) {
        for (char32_t c : page) {
            benchmark::DoNotOptimize(opened->RenderGlyph(c, bitmap));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK_CAPTURE(BM_PageOfNewGlyphs, gothic, "MS Gothic", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageOfNewGlyphs, gothic_bold, "MS Gothic", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageOfNewGlyphs, vertical, "@MS Gothic", false)->Unit(benchmark::kMillisecond);

void BM_ReopenFace(benchmark::State& state) {
    CFreeTypeGlyphSource source;
    source.OpenFace("MS Gothic", 24, false, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.OpenFace("MS Gothic", 24, false, false));
    }
}
BENCHMARK(BM_ReopenFace)->Unit(benchmark::kMicrosecond);

} // namespace

// get_font: one fontconfig enumeration of the Japanese fonts, with fontconfig already loaded.
void BM_FontCatalog(benchmark::State& state) {
    CFontConfigCatalog catalog(kCharsetShiftJis);
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog.Families(false, false));
    }
}
BENCHMARK(BM_FontCatalog)->Unit(benchmark::kMillisecond);
