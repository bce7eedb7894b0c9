// The mask of a rule transition, recomputed every frame it runs: one table lookup per pixel (what the
// engine does) against the float rule evaluated per pixel, at 1280x720 and 1920x1080. Compare with the
// 16.6 ms frame.

#include "DISPLAY/RuleMask.h"
#include "GRAPHICS/Surface.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace vordane {
namespace {

// A diagonal gradient rule of the given size and a mask beside it.
struct Surfaces {
    CSurface rule;
    CSurface mask;
    Surfaces(int32_t width, int32_t height) {
        rule.Init(width, height, kFormatGrey, 0);
        mask.Init(width, height, kFormatGrey, 0);
        rule.Lock();
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = rule.GetRow(y);
            for (int32_t x = 0; x < width; ++x) {
                row[x] = static_cast<uint8_t>((x + y) * 255 / (width + height));
            }
        }
        rule.Unlock();
    }
};

// Progress of a 1000 ms transition with vague 32, moved on 60 Hz frames.
int32_t ProgressOfFrame(int64_t frame) {
    const int64_t ms = (frame * 17066 / 1024) % 1000;
    return static_cast<int32_t>(-32 + (255 + 64) * ms / 1000);
}

void BM_RuleMaskTable(benchmark::State& state) {
    Surfaces s(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    int64_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeRuleMask(s.rule, s.mask, ProgressOfFrame(frame++), 32));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_RuleMaskTable)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_RuleMaskPerPixel(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    Surfaces s(width, height);
    int64_t frame = 0;
    for (auto _ : state) {
        const int32_t progress = ProgressOfFrame(frame++);
        s.mask.Lock();
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = static_cast<const CSurface&>(s.rule).GetRow(y);
            uint8_t* out = s.mask.GetRow(y);
            for (int32_t x = 0; x < width; ++x) {
                out[x] = RuleMaskValue(in[x], progress, 32);
            }
        }
        s.mask.Unlock();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_RuleMaskPerPixel)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane
