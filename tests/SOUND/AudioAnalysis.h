#pragma once

// PCM WAVE files for tests: sine tones to play, and reading back and measuring what the engine played.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vordane::test {

struct PcmAudio {
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<float> samples; // interleaved, -1..1
    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// A canonical WAVE file of a sine tone at `hz` with peak `amplitude` (0..1) in every channel: 8-bit
// unsigned or 16-bit signed.
inline std::string MakeToneWave(int32_t rate, int bits, int channels, double seconds, double hz,
                                double amplitude) {
    std::string bytes;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            bytes += static_cast<char>(v >> (8 * i) & 0xFF);
        }
    };
    const auto frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    bytes += "RIFF";
    put(36 + frames * block, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate) * block, 4);
    put(block, 2);
    put(static_cast<uint32_t>(bits), 2);
    bytes += "data";
    put(frames * block, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                put(static_cast<uint32_t>(std::lround(128 + v * 127)), 1);
            } else {
                put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
            }
        }
    }
    return bytes;
}

// The samples of a canonical 16-bit PCM WAVE file (a "fmt " and a "data" chunk); none when the
// bytes are not one.
inline std::optional<PcmAudio> ReadPcm16Wave(const std::string& bytes) {
    auto u = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) {
            v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        }
        return v;
    };
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
        u(20, 2) != 1 || u(34, 2) != 16 || bytes.compare(36, 4, "data") != 0) {
        return std::nullopt;
    }
    PcmAudio audio;
    audio.channels = static_cast<int32_t>(u(22, 2));
    audio.rate = static_cast<int32_t>(u(24, 4));
    const size_t size = u(40, 4);
    if (size > bytes.size() - 44) {
        return std::nullopt;
    }
    for (size_t at = 44; at + 1 < 44 + size; at += 2) {
        audio.samples.push_back(static_cast<float>(static_cast<int16_t>(u(at, 2))) / 32768.0f);
    }
    return audio;
}

// The amplitude of the `hz` component of one channel over frames [from, to) (Goertzel): a sine of
// amplitude A at that frequency gives about A.
inline double ToneLevel(const PcmAudio& audio, int channel, double hz, size_t from, size_t to) {
    to = std::min(to, audio.Frames());
    if (from >= to) {
        return 0;
    }
    const double w = 2 * M_PI * hz / audio.rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double s =
            audio.samples[i * static_cast<size_t>(audio.channels) + static_cast<size_t>(channel)] +
            coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(to - from);
}

// The root mean square of one channel over frames [from, to).
inline double Rms(const PcmAudio& audio, int channel, size_t from, size_t to) {
    to = std::min(to, audio.Frames());
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        const double v =
            audio.samples[i * static_cast<size_t>(audio.channels) + static_cast<size_t>(channel)];
        sum += v * v;
    }
    return from < to ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

} // namespace vordane::test
