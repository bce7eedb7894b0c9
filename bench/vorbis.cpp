// Sound decoding: CVorbis::Read of one second of 44.1 kHz stereo against a bare ov_read loop over the same
// bytes in memory (both open the stream each time, as a rewind does), and CWave::Read of the same second
// from a loose file and from a pack entry against fread of the same bytes.
#include "SOUND/Vorbis.h"
#include "APPLICATION/EngineContext.h"
#include "RESOURCE/PackFile.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/PackWriter.h"
#include "SCRIPT/DynamicVariables.h"
#include "SOUND/Wave.h"

#include "TempDir.h"
#include "gen-vorbis-seeds/VorbisEncoder.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace vordane;

constexpr long kRate = 44100;
// 44100 frames times 2 channels times 2 bytes = 176400 bytes.
constexpr size_t kSecondBytes = kRate * 4; // one second of 16-bit stereo

// One second of music-like sound: two tones and some noise, so that every band is coded.
test::VorbisLink Music() {
    // A 1-second, 2-channel 220 Hz tone at 0.3. To it are added a 1250 Hz tone at 0.2 and uniform
    // noise within ±0.1, drawn from a fixed seed so every run encodes the same samples.
    test::VorbisLink link = test::SineLink(kRate, 2, 1.0, 220, 0.3);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (size_t i = 0; i < link.samples.size(); ++i) {
        link.samples[i] +=
            0.2f * static_cast<float>(std::sin(2 * M_PI * 1250.0 * static_cast<double>(i / 2) / kRate));
        link.samples[i] += noise(random);
    }
    return link;
}

// Little-endian bytes of v, lowest first, truncated to `bytes`; for example, Le(16, 4) gives 0x10,
// 0x00, 0x00, 0x00.
std::string Le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(v >> (8 * i) & 0xFF);
    }
    return out;
}

// The files, made once for the whole run.
struct Fixture {
    test::TempDir dir;
    std::string ogg;
    std::string wav;

    Fixture() {
        // The encoded bytes stay in memory as well as on disk, for the bare ov_read reference.
        ogg = test::EncodeVorbis({Music()}, 0.3f);
        dir.Write("loose/music.ogg", ogg);
        // One second of random PCM bytes from a fixed seed.
        std::string pcm(kSecondBytes, '\0');
        std::mt19937 random(3);
        for (char& c : pcm) {
            c = static_cast<char>(random());
        }
        // A 44-byte header: "RIFF" plus size (4+4), "WAVE" (4), the "fmt " chunk (8 + 16: format
        // 1, 2 channels, 44100 Hz, 176400 bytes/s, block 4, 16 bits) and the "data" chunk header
        // (8). That is 12 + 24 + 8 = 44.
        wav = "RIFF" + Le(36 + kSecondBytes, 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) +
              Le(kRate, 4) + Le(kRate * 4, 4) + Le(4, 2) + Le(16, 2) + "data" + Le(kSecondBytes, 4) + pcm;
        dir.Write("loose/music.wav", wav);
        std::string pack, error;
        // The same WAV bytes as the pack entry "music.wav"; the error string is not checked.
        BuildPack({{"music.wav", wav}}, PackVersion::kPf2, 0, pack, error);
        dir.Write("packed/root.pfs", pack);
    }
};

Fixture& Shared() {
    // Built on first use, then shared by every benchmark in the run.
    static Fixture fixture;
    return fixture;
}

void BM_CVorbisRead_1s(benchmark::State& state) {
    Fixture& f = Shared();
    ScopedContext context;
    // Set before the file is opened, so "music.ogg" is looked for under loose.
    CDynamicVariables::Instance().SetString("GameDataPath", f.dir / "loose");
    auto file = std::shared_ptr<CFile>(CVdsPackFileFactory().Create());
    CVorbis vorbis;
    // Both calls report failure as a true value.
    if (file->Open("music.ogg") || vorbis.Open(file)) {
        state.SkipWithError("open failed");
        return;
    }
    std::string buffer(kSecondBytes, '\0');
    for (auto _ : state) {
        vorbis.Rewind();
        // Anything but a full second ends the benchmark.
        if (vorbis.Read(buffer.data(), buffer.size()) != static_cast<int64_t>(kSecondBytes)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSecondBytes));
}
BENCHMARK(BM_CVorbisRead_1s)->Unit(benchmark::kMillisecond);

// The reference: libvorbisfile alone over the same bytes, as a plain decoding loop would use it.
struct Memory {
    // A read cursor over the in-memory Ogg bytes; `at` is the current offset.
    const std::string* bytes;
    size_t at;
};

void BM_BareOvRead_1s(benchmark::State& state) {
    Fixture& f = Shared();
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto* m = static_cast<Memory*>(source);
        // Clamped to the bytes left, so at the end it returns 0, which ov_read takes as end of
        // stream; the count is returned in whole elements.
        const size_t n = std::min(size * count, m->bytes->size() - m->at);
        std::memcpy(out, m->bytes->data() + m->at, n);
        m->at += n;
        return n / size;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        auto* m = static_cast<Memory*>(source);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? int64_t(m->at)
                                                  : int64_t(m->bytes->size());
        m->at = static_cast<size_t>(base + offset);
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long {
        return static_cast<long>(static_cast<Memory*>(source)->at);
    };
    std::string buffer(kSecondBytes, '\0');
    for (auto _ : state) {
        // A fresh cursor at offset 0, so each pass opens the stream from its start.
        Memory memory{&f.ogg, 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        size_t total = 0;
        int link = 0;
        // The arguments ask for little-endian (0), 16-bit (2), signed (1) samples. The loop stops
        // at a full second, at end of stream (0) or on an error (negative).
        for (long n; total < kSecondBytes &&
                     (n = ov_read(&vf, buffer.data() + total, static_cast<int>(kSecondBytes - total), 0, 2, 1,
                                  &link)) > 0;) {
            total += static_cast<size_t>(n);
        }
        // Cleared before the size check, so a short read still frees the decoder.
        ov_clear(&vf);
        if (total != kSecondBytes) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSecondBytes));
}
BENCHMARK(BM_BareOvRead_1s)->Unit(benchmark::kMillisecond);

void WaveRead(benchmark::State& state, bool packed) {
    Fixture& f = Shared();
    ScopedContext context;
    // With packed set, GameDataPath points at the pack's directory and the registry's root pack is
    // the built root.pfs. Otherwise the loose WAV is opened by the same name.
    CDynamicVariables::Instance().SetString("GameDataPath", f.dir / (packed ? "packed" : "loose"));
    if (packed) {
        EngineContext::Instance().PackRegistry().SetRootPackPath(f.dir / "packed/root.pfs");
    }
    auto file = std::shared_ptr<CFile>(CVdsPackFileFactory().Create());
    CWave wave;
    if (file->Open("music.wav") || wave.Open(file)) {
        state.SkipWithError("open failed");
        return;
    }
    std::string buffer(kSecondBytes, '\0');
    for (auto _ : state) {
        wave.Rewind();
        if (wave.Read(buffer.data(), buffer.size()) != static_cast<int64_t>(kSecondBytes)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSecondBytes));
}

void BM_CWaveRead_1s_LooseFile(benchmark::State& state) {
    WaveRead(state, false);
}
BENCHMARK(BM_CWaveRead_1s_LooseFile)->Unit(benchmark::kMicrosecond);

void BM_CWaveRead_1s_PackEntry(benchmark::State& state) {
    WaveRead(state, true);
}
BENCHMARK(BM_CWaveRead_1s_PackEntry)->Unit(benchmark::kMicrosecond);

// The reference: fread of the same data bytes from the loose file.
void BM_Fread_1s(benchmark::State& state) {
    Fixture& f = Shared();
    FILE* file = std::fopen((f.dir / "loose/music.wav").c_str(), "rb");
    if (!file) {
        state.SkipWithError("open failed");
        return;
    }
    std::string buffer(kSecondBytes, '\0');
    for (auto _ : state) {
        // Skips the 44-byte header that Fixture wrote, so only the data bytes are read, as CWave
        // returns them.
        std::fseek(file, 44, SEEK_SET);
        if (std::fread(buffer.data(), 1, buffer.size(), file) != kSecondBytes) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    std::fclose(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSecondBytes));
}
BENCHMARK(BM_Fread_1s)->Unit(benchmark::kMicrosecond);

} // namespace
