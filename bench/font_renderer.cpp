// Glyph rasterising costs: a page of 400 new Japanese glyphs at size 24 through the FreeType source and
// every pass of the font renderer (plain, and outline with shadow), beside FreeType's own load and render
// of the same glyphs in the same run (the ratio shows what the passes and the atlas add); and a cache hit.
// Goals: a hit within 100 ns; a page of 400 new glyphs within 8 ms (half a frame).

#include "GRAPHICS/SurfaceFactory.h"
#include "RESOURCE/CodePage.h"
#include "TEXT/FontRenderer.h"
#include "TEXT/FreeType/FreeTypeGlyphSource.h"
#include "TEXT/GlyphCache.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <chrono>
#include <memory>
#include <vector>

namespace vordane {
namespace {

constexpr int kPage = 400;
constexpr uint8_t kSize = 24;
// "ＭＳ ゴシック" in Shift_JIS.
const std::string kFace = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

// 400 consecutive kanji from the start of the first level of Shift_JIS.
std::vector<uint16_t> PageCodes() {
    std::vector<uint16_t> codes;
    for (int lead = 0x88; codes.size() < kPage; ++lead) {
        for (int trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC && codes.size() < kPage; ++trail) {
            if (trail != 0x7F) {
                codes.push_back(static_cast<uint16_t>(lead * 256 + trail));
            }
        }
    }
    return codes;
}

// FreeType alone: the same file, the same em, light hinting, every glyph loaded and rendered.
class CRawFreeType {
public:
    explicit CRawFreeType(const CFreeTypeGlyphSource::CFontFile& file) {
        FT_Init_FreeType(&library_);
        if (FT_New_Face(library_, file.path.c_str(), file.index, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        const double cell = os2 ? os2->usWinAscent + os2->usWinDescent : face_->units_per_EM;
        FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(kSize * face_->units_per_EM / cell * 64), 72, 72);
    }
    ~CRawFreeType() {
        if (face_) {
            FT_Done_Face(face_);
        }
        FT_Done_FreeType(library_);
    }
    bool Ok() const { return face_ != nullptr; }
    int Render(char32_t c) {
        FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL);
        return face_->glyph->bitmap.rows;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_GlyphPageMiss(benchmark::State& state) {
    const bool styled = state.range(0) != 0;
    auto source = std::make_shared<CFreeTypeGlyphSource>();
    auto file = source->Resolve("IPAGothic", false, false);
    if (!file) {
        state.SkipWithError("IPAGothic is not installed");
        return;
    }
    CRawFreeType raw(*file);
    const std::vector<uint16_t> codes = PageCodes();
    std::vector<char32_t> unicode;
    for (uint16_t code : codes) {
        unicode.push_back(DecodeCp932Char(code).value_or(0));
    }
    auto surfaces = std::make_shared<CSurfaceFactory>();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CFontRenderer renderer(source, surfaces, std::make_shared<CGlyphCache>());
        renderer.SelectFont(false, kFace, kSize, false, false, false, false);
        renderer.SetShadow(styled);
        renderer.SetOutline(styled);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (uint16_t code : codes) {
            benchmark::DoNotOptimize(renderer.RenderGlyph(code, 0xFFFFFF, 0x000000, 0x202020));
        }
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        for (char32_t c : unicode) {
            benchmark::DoNotOptimize(raw.Render(c));
        }
        theirs += Milliseconds(std::chrono::steady_clock::now() - middle);
        ours += Milliseconds(middle - start);
        state.ResumeTiming();
    }
    const double pages = static_cast<double>(state.iterations());
    state.counters["page_ms"] = ours / pages;
    state.counters["freetype_page_ms"] = theirs / pages;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_GlyphPageMiss)->Arg(0)->Arg(1)->ArgName("outline_shadow")->Unit(benchmark::kMillisecond);

void BM_GlyphHit(benchmark::State& state) {
    auto source = std::make_shared<CFreeTypeGlyphSource>();
    CFontRenderer renderer(source, std::make_shared<CSurfaceFactory>(), std::make_shared<CGlyphCache>());
    renderer.SelectFont(false, kFace, kSize, false, false, false, false);
    const std::vector<uint16_t> codes = PageCodes();
    for (uint16_t code : codes) {
        renderer.RenderGlyph(code, 0xFFFFFF, 0, 0);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.RenderGlyph(codes[i], 0xFFFFFF, 0, 0));
        i = i + 1 == codes.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlyphHit);

} // namespace
} // namespace vordane
