// Tween costs per frame: the registry pass over N live layer tweens (1 000 as a busy scene, 10 000 as a
// page of per-character reveal tweens), each easing curve against linear, and the frame choice of an
// animation with few and many frames. Compare the pass time with the 16.6 ms frame.

#include "DISPLAY/Tween.h"
#include "DISPLAY/AnimationFrames.h"
#include "DISPLAY/Easing.h"
#include "DISPLAY/TweenRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

struct Target {
    int value = 0;
    void Set(int v) { value = v; }
};

// N tweens over every curve, reaching their targets through weak setters as layer tweens do; endless
// back-and-forth runs, so the set stays the same size while the clock moves on 60 Hz frames.
void BM_AdvanceAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<Target>> targets;
    CTweenRegistry registry;
    for (int i = 0; i < count; ++i) {
        targets.push_back(std::make_shared<Target>());
        auto tween = std::make_unique<TTween<int>>(
            WeakSetter<int>(std::weak_ptr<Target>(targets.back()), &Target::Set), 0, 640 + i % 7,
            400 + i % 900);
        tween->SetEase(i % kEaseCount);
        tween->SetYoyo(-1);
        registry.Register(std::move(tween));
    }
    uint32_t now = 1000;
    int frame = 0;
    for (auto _ : state) {
        registry.AdvanceAll(now);
        ++frame;
        now = 1000 + static_cast<uint32_t>(17066LL * frame / 1024);
    }
    benchmark::DoNotOptimize(targets.front()->value);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AdvanceAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Ease(benchmark::State& state) {
    const int32_t ease = static_cast<int32_t>(state.range(0));
    state.SetLabel(ease == 0 ? "linear" : std::string(EaseName(ease)));
    double t = 1;
    double sum = 0;
    for (auto _ : state) {
        sum += Ease(ease, t, 0, 640, 1000);
        t = t >= 999 ? 1 : t + 1;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Ease)->DenseRange(0, kEaseCount - 1);

struct Frame {};

void BM_AnimationSelect(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TAnimationFrames<Frame> frames;
    frames.Init(std::make_shared<Frame>(), 0);
    for (int i = 1; i < count; ++i) {
        frames.AddFrame(std::make_shared<Frame>(), i * 50);
    }
    frames.AddFrame(nullptr, count * 50);
    uint32_t now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames.Select(now));
        now += 16;
    }
}
BENCHMARK(BM_AnimationSelect)->Arg(2)->Arg(200);

} // namespace
} // namespace vordane
