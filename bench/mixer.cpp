// The mixer at 48 kHz as the audio device pulls it, 1024 frames at a time, with 2 streaming players
// (44.1 kHz stereo music, looping, refilled by Update between pulls) and 32 static players (44.1 kHz mono
// effects, looping), all resampled. Reported as CPU time per second of audio (10 ms per s is 1 % of a
// core), beside libswresample alone converting the same input for the same 34 sources. BM_StreamRefill
// times one Update that refills a 1000 ms half of a 44.1 kHz stereo WAVE file, against the 16.7 ms frame.

#include "SOUND/Mixer.h"
#include "APPLICATION/EngineContext.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"
#include "SOUND/FFmpeg/SwrResampler.h"
#include "SOUND/MixSound.h"
#include "SOUND/Sound.h"
#include "SOUND/Wave.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vordane {
namespace {

constexpr int32_t kOutputRate = 48000;
constexpr int32_t kSourceRate = 44100;
constexpr size_t kPeriod = 1024;
constexpr int kStreams = 2;
constexpr int kEffects = 32;
// Periods in about one second of audio.
constexpr int kPeriodsPerIteration = kOutputRate / kPeriod;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// 16-bit noise at a moderate level, the same for every source of a kind.
std::vector<int16_t> Noise(size_t samples, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(-8000, 8000);
    std::vector<int16_t> out(samples);
    for (int16_t& s : out) {
        s = static_cast<int16_t>(level(random));
    }
    return out;
}

// A sound held in memory, read like a decoder would give it.
class CMemorySound : public ISound {
public:
    CMemorySound(const std::vector<int16_t>& pcm, int32_t channels) : pcm_(pcm), channels_(channels) {}
    bool Open(std::shared_ptr<CFile>) override { return false; }
    int64_t Read(void* buffer, size_t n) override {
        const size_t bytes = std::min(n, pcm_.size() * 2 - position_);
        std::memcpy(buffer, reinterpret_cast<const uint8_t*>(pcm_.data()) + position_, bytes);
        position_ += bytes;
        return static_cast<int64_t>(bytes);
    }
    void Rewind() override { position_ = 0; }
    int32_t GetSampleRate() const override { return kSourceRate; }
    int32_t GetBitsPerSample() const override { return 16; }
    int32_t GetChannels() const override { return channels_; }
    int64_t GetDataSize() const override { return static_cast<int64_t>(pcm_.size() * 2); }

private:
    const std::vector<int16_t>& pcm_;
    int32_t channels_;
    size_t position_ = 0;
};

std::unique_ptr<IResampler> Swr(int32_t sourceRate, int32_t sourceChannels, int32_t outputRate) {
    return CSwrResampler::Make(sourceRate, sourceChannels, outputRate);
}

void BM_MixerPull(benchmark::State& state) {
    const std::vector<int16_t> music = Noise(size_t{kSourceRate} * 2 * 20, 1); // 20 s stereo
    const std::vector<int16_t> effect = Noise(size_t{kSourceRate} * 3 / 2, 2); // 1.5 s mono
    CMixer mixer(kOutputRate, Swr);
    CMixSoundFactory factory(mixer);
    std::vector<std::shared_ptr<ISoundPlayer>> streams;
    std::vector<std::shared_ptr<ISoundPlayer>> effects;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(factory.Create());
        streams.back()->SetSound(std::make_shared<CMemorySound>(music, 2), false);
        streams.back()->Play(true);
        streams.back()->SetVolume(700);
    }
    for (int i = 0; i < kEffects; ++i) {
        effects.push_back(factory.Create());
        effects.back()->SetSound(std::make_shared<CMemorySound>(effect, 1), true);
        effects.back()->Play(true);
        effects.back()->SetVolume(500);
    }
    std::vector<float> out(kPeriod * 2);
    double cpu = 0;
    for (auto _ : state) {
        for (int p = 0; p < kPeriodsPerIteration; ++p) {
            const double start = ThreadCpuSeconds();
            mixer.Pull(out.data(), kPeriod);
            cpu += ThreadCpuSeconds() - start;
            benchmark::DoNotOptimize(out.data());
            for (auto& stream : streams) {
                stream->Update();
            }
        }
    }
    const double audio =
        static_cast<double>(state.iterations()) * kPeriodsPerIteration * kPeriod / kOutputRate;
    state.counters["cpu_ms_per_s"] = cpu * 1e3 / audio;
    state.counters["playing"] = static_cast<double>(
        std::count_if(streams.begin(), streams.end(), [](auto& p) { return p->IsPlaying(); }) +
        std::count_if(effects.begin(), effects.end(), [](auto& p) { return p->IsPlaying(); }));
}
BENCHMARK(BM_MixerPull)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The reference: libswresample alone on the same sources, the input one period needs, no mixing.
void BM_SwrAlone(benchmark::State& state) {
    const std::vector<int16_t> music = Noise(size_t{kSourceRate} * 2 * 20, 1);
    const std::vector<int16_t> effect = Noise(size_t{kSourceRate} * 3 / 2, 2);
    struct Source {
        std::unique_ptr<IResampler> resampler;
        const std::vector<int16_t>* pcm;
        size_t channels;
        size_t position = 0;
    };
    std::vector<Source> sources;
    for (int i = 0; i < kStreams + kEffects; ++i) {
        const size_t channels = i < kStreams ? 2 : 1;
        sources.push_back({Swr(kSourceRate, static_cast<int32_t>(channels), kOutputRate),
                           i < kStreams ? &music : &effect, channels});
    }
    std::vector<float> out(kPeriod * 2);
    // 1024 frames at 48 kHz need 940.8 source frames: 940 and 941 in turn keep the resamplers level.
    constexpr size_t kInput = kPeriod * kSourceRate / kOutputRate;
    double cpu = 0;
    for (auto _ : state) {
        for (int p = 0; p < kPeriodsPerIteration; ++p) {
            const size_t frames = kInput + static_cast<size_t>(p % 5 != 0);
            const double start = ThreadCpuSeconds();
            for (Source& s : sources) {
                if (s.position + frames * s.channels > s.pcm->size()) {
                    s.position = 0;
                }
                s.resampler->Convert(s.pcm->data() + s.position, frames, out.data(), kPeriod);
                s.position += frames * s.channels;
            }
            cpu += ThreadCpuSeconds() - start;
            benchmark::DoNotOptimize(out.data());
        }
    }
    const double audio =
        static_cast<double>(state.iterations()) * kPeriodsPerIteration * kPeriod / kOutputRate;
    state.counters["cpu_ms_per_s"] = cpu * 1e3 / audio;
}
BENCHMARK(BM_SwrAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);

std::string Le32(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
            static_cast<char>(v >> 24 & 0xFF)};
}

// A canonical 44.1 kHz stereo 16-bit WAVE file of `seconds` of noise.
std::string WaveFile(int seconds) {
    const std::vector<int16_t> pcm = Noise(size_t{kSourceRate} * 2 * static_cast<size_t>(seconds), 3);
    const auto dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string fmt = std::string("\x01\x00\x02\x00", 4) + Le32(kSourceRate) + Le32(kSourceRate * 4) +
                      std::string("\x04\x00\x10\x00", 4);
    std::string body = "WAVEfmt " + Le32(16) + fmt + "data" + Le32(dataBytes) +
                       std::string(reinterpret_cast<const char*>(pcm.data()), dataBytes);
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

// Counts the reads of the decoder under it, so that only the Updates that refilled a half are timed.
class CCountingSound : public ISound {
public:
    explicit CCountingSound(std::shared_ptr<ISound> sound) : sound_(std::move(sound)) {}
    bool Open(std::shared_ptr<CFile> file) override { return sound_->Open(std::move(file)); }
    int64_t Read(void* buffer, size_t n) override {
        ++reads;
        return sound_->Read(buffer, n);
    }
    void Rewind() override { sound_->Rewind(); }
    int32_t GetSampleRate() const override { return sound_->GetSampleRate(); }
    int32_t GetBitsPerSample() const override { return sound_->GetBitsPerSample(); }
    int32_t GetChannels() const override { return sound_->GetChannels(); }
    int64_t GetDataSize() const override { return sound_->GetDataSize(); }
    int64_t reads = 0;

private:
    std::shared_ptr<ISound> sound_;
};

void BM_StreamRefill(benchmark::State& state) {
    ScopedContext context;
    test::TempDir dir;
    CDynamicVariables::Instance().SetString("GameDataPath", dir.Path());
    dir.Write("bgm.wav", WaveFile(60));
    auto file = std::make_shared<CFile>();
    auto wave = std::make_shared<CWave>();
    if (file->Open("bgm.wav") || wave->Open(file)) {
        state.SkipWithError("cannot open the WAVE file");
        return;
    }
    auto sound = std::make_shared<CCountingSound>(wave);
    CMixer mixer(kOutputRate, Swr);
    CMixSound player(mixer);
    player.SetSound(sound, false);
    player.Play(true);
    std::vector<float> out(kPeriod * 2);
    double cpu = 0;
    int64_t refills = 0;
    for (auto _ : state) {
        // Play on until the cursor enters the next half, then time the Update that refills the other one.
        state.PauseTiming();
        const int64_t before = sound->reads;
        for (int p = 0; p < kPeriodsPerIteration + 2; ++p) {
            mixer.Pull(out.data(), kPeriod);
        }
        state.ResumeTiming();
        const double start = ThreadCpuSeconds();
        player.Update();
        const double spent = ThreadCpuSeconds() - start;
        if (sound->reads > before) {
            cpu += spent;
            ++refills;
        }
    }
    state.counters["refill_ms"] = refills ? cpu * 1e3 / static_cast<double>(refills) : 0;
    state.counters["refills"] = static_cast<double>(refills);
}
BENCHMARK(BM_StreamRefill)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace vordane
