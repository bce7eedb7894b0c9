// From [splay] to the first audible sample. The tag runs on the main thread as in a frame (load an Ogg
// Vorbis track, open its first half, start it) while the audio device pulls the mixer every period on
// its own thread. The time of each iteration is that latency: from the start of the tag to the moment the
// device plays the track's first sample (the start of the callback that carries it plus the sample's
// place in the period). Goal: at most one device period plus one frame (16.7 ms). The device is SDL's
// default one; with SDL_AUDIODRIVER unset the benchmark asks for "dummy", whose thread keeps the pace of
// a real device without a sound card.

#include "APPLICATION/EngineContext.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/MainScript.h"
#include "SOUND/FFmpeg/SwrResampler.h"
#include "SOUND/Mixer.h"
#include "SOUND/Sdl/SdlAudioDevice.h"
#include "SOUND/SoundLoaders.h"
#include "SOUND/SoundTags.h"
#include "TempDir.h"
#include "gen-vorbis-seeds/VorbisEncoder.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace vordane {
namespace {

using Clock = std::chrono::steady_clock;

void BM_SplayToAudible(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    test::TempDir dir;
    dir.Write("tone.ogg", test::EncodeVorbis({test::SineLink(44100, 2, 10.0, 440, 0.5)}));
    dir.Write("main.iet", "[stop]\n");
    CDynamicVariables& values = CDynamicVariables::Instance();
    values.SetString("GameDataPath", dir.Path());
    values.SetString("SaveDataPath", dir.Path());
    values.SetString("ini.Boot", "main.iet");

    // The device is declared after the mixer and closed before it, so no callback reaches a mixer that is
    // gone.
    std::unique_ptr<CMixer> mixer;
    CSdlAudioDevice device;
    std::string error;
    if (device.Open(error)) {
        state.SkipWithError(("no audio device: " + error).c_str());
        return;
    }
    mixer = std::make_unique<CMixer>(device.Rate(), &CSwrResampler::Make);
    // Set by the main thread just before the tag; the callback that first carries sound records when
    // that sound is played and disarms.
    std::atomic<bool> armed{false};
    std::atomic<int64_t> heardNs{0};
    device.Start([&](float* out, size_t frames) {
        const auto start = Clock::now();
        mixer->Pull(out, frames);
        if (!armed.load()) {
            return;
        }
        for (size_t i = 0; i < frames; ++i) {
            if (std::fabs(out[2 * i]) > 1e-4f) {
                const auto at = start + std::chrono::nanoseconds(static_cast<int64_t>(i) * 1000000000 /
                                                                 mixer->OutputRate());
                heardNs.store(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
                armed.store(false);
                return;
            }
        }
    });

    auto tags = std::make_shared<CSoundTags>(MakeSoundLoaders(), std::make_shared<CMixSoundFactory>(*mixer));
    CMainScript::Services services;
    services.soundSystem = tags.get();
    CMainScript script(services);
    RegisterSoundTags(script, tags);
    if (script.Initialize()) {
        state.SkipWithError("the script does not start");
        return;
    }
    CParameters file;
    file.insert_or_assign("file", "tone");
    const CScriptBlock splay(CScriptBlock::kTag, 1, "splay", file);
    const CScriptBlock sstop(CScriptBlock::kTag, 2, "sstop");

    const double periodMs = 1000.0 * device.PeriodFrames() / device.Rate();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(periodMs * 1000));
    double worst = 0;
    for (auto _ : state) {
        script.Dispatch(sstop, false);
        // Start the tag at any point of the device's period.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(periodMs)) +
                                    std::chrono::microseconds(phase(random)));
        heardNs.store(0);
        armed.store(true);
        const auto t0 = Clock::now();
        script.Dispatch(splay, false);
        while (heardNs.load() == 0 && Clock::now() - t0 < std::chrono::seconds(2)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (heardNs.load() == 0) {
            state.SkipWithError("the track was never heard");
            break;
        }
        const double seconds =
            static_cast<double>(
                heardNs.load() -
                std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()) /
            1e9;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["period_ms"] = periodMs;
    state.counters["goal_ms"] = periodMs + 1000.0 / 60;
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_SplayToAudible)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
} // namespace vordane
