// gen-demo-sounds: composes the demo game's music and sound effects (no third-party recordings) and
// writes them as Ogg Vorbis and WAVE files.
//
//   gen-demo-sounds examples/demo/sound
//
// The music is an intro ("dusk_a.ogg") that runs into a loop ("dusk_b.ogg"), and a second loop for the
// night ("night.ogg"); the effects are a bell ("chime.wav") and a wind loop ("wind.ogg"). Notes that ring
// past the end of a loop are wrapped round to its start, so each loop repeats without a seam. Everything
// comes from fixed seeds, so running it again writes the same sounds.

#include "gen-vorbis-seeds/VorbisEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

// A stereo buffer of float samples in -1..1.
struct Track {
    explicit Track(double seconds) : left(static_cast<size_t>(seconds * kRate)), right(left.size()) {}
    std::vector<float> left, right;
    size_t Frames() const { return left.size(); }
};

double NoteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Adds a voice into the track from `start` seconds; with `wrap`, samples past the end go round to the
// start (a loop), otherwise they are cut.
template <class Voice>
void Add(Track& track, double start, double seconds, double pan, bool wrap, Voice voice) {
    const size_t frames = static_cast<size_t>(seconds * kRate);
    const size_t first = static_cast<size_t>(start * kRate);
    const double l = std::cos(pan * M_PI / 2), r = std::sin(pan * M_PI / 2);
    for (size_t i = 0; i < frames; ++i) {
        size_t at = first + i;
        if (at >= track.Frames()) {
            if (!wrap) {
                break;
            }
            at %= track.Frames();
        }
        const double v = voice(static_cast<double>(i) / kRate);
        track.left[at] += static_cast<float>(v * l);
        track.right[at] += static_cast<float>(v * r);
    }
}

// A soft plucked note: a few harmonics with an exponential decay.
auto Pluck(double hz, double level, double decay) {
    return [=](double t) {
        const double attack = std::min(1.0, t / 0.005);
        const double body = std::sin(2 * M_PI * hz * t) +
                            0.35 * std::sin(4 * M_PI * hz * t) * std::exp(-t * 3) +
                            0.12 * std::sin(6 * M_PI * hz * t) * std::exp(-t * 6);
        return level * attack * std::exp(-t / decay) * body;
    };
}

// A slow pad chord tone: two slightly detuned sines with a long attack and release.
auto Pad(double hz, double level, double seconds) {
    return [=](double t) {
        const double env = std::min({1.0, t / 1.2, (seconds - t) / 1.2});
        return level * std::max(0.0, env) * 0.5 *
               (std::sin(2 * M_PI * hz * t) + std::sin(2 * M_PI * hz * 1.003 * t));
    };
}

// One pass of a chord progression with an arpeggiated melody over it, `bars` bars at `bpm` in 4/4.
void Compose(Track& track, double offset, const std::vector<std::vector<int>>& chords, int bars, double bpm,
             unsigned seed, bool wrap, double padLevel) {
    const double beat = 60.0 / bpm;
    std::mt19937 random(seed);
    for (int bar = 0; bar < bars; ++bar) {
        const std::vector<int>& chord = chords[static_cast<size_t>(bar) % chords.size()];
        const double barStart = offset + bar * 4 * beat;
        for (size_t n = 0; n < chord.size(); ++n) {
            Add(track, barStart, 4 * beat + 1.2, 0.3 + 0.2 * static_cast<double>(n), wrap,
                Pad(NoteHz(chord[n] - 12), padLevel, 4 * beat + 1.2));
        }
        for (int step = 0; step < 8; ++step) {
            if (step % 2 == 1 && random() % 3 == 0) {
                continue;
            }
            const int note = chord[random() % chord.size()] + (random() % 2 ? 12 : 0);
            Add(track, barStart + step * beat / 2, 2.5, 0.25 + 0.5 * (random() % 100) / 100.0, wrap,
                Pluck(NoteHz(note), 0.16, 0.6));
        }
    }
}

// A bell: inharmonic partials of 880 Hz, each dying away at its own pace.
Track Chime() {
    Track track(1.6);
    const double partials[][3] = {{1.0, 1.0, 0.9}, {2.76, 0.45, 0.35}, {5.4, 0.25, 0.18}, {8.93, 0.12, 0.1}};
    for (const auto& p : partials) {
        Add(track, 0, 1.6, 0.5, false, [&](double t) {
            return 0.35 * p[1] * std::min(1.0, t / 0.002) * std::exp(-t / p[2]) *
                   std::sin(2 * M_PI * 880 * p[0] * t);
        });
    }
    return track;
}

// Wind: noise through a slowly swept low-pass filter, its level breathing; the sweep and the breathing
// complete whole cycles over the loop, so the loop has no seam.
Track Wind() {
    Track track(6.0);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    double low[2] = {0, 0};
    // Run the filter over the loop twice and keep the second pass, so it starts in its settled state.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < track.Frames(); ++i) {
            const double phase = static_cast<double>(i) / static_cast<double>(track.Frames());
            const double cutoff = 0.004 + 0.003 * (1 + std::sin(2 * M_PI * phase * 2));
            const double level = 0.5 + 0.3 * std::sin(2 * M_PI * phase * 3 + 1);
            for (int c = 0; c < 2; ++c) {
                low[c] += cutoff * (noise(random) - low[c]);
            }
            track.left[i] = static_cast<float>(low[0] * level * 2.5);
            track.right[i] = static_cast<float>(low[1] * level * 2.5);
        }
    }
    return track;
}

// Scales the tracks by one factor so that the loudest sample of them all reaches `peak`.
void Normalise(const std::vector<Track*>& tracks, double peak) {
    float most = 0;
    for (const Track* track : tracks) {
        for (size_t i = 0; i < track->Frames(); ++i) {
            most = std::max({most, std::fabs(track->left[i]), std::fabs(track->right[i])});
        }
    }
    if (most == 0) {
        return;
    }
    const float scale = static_cast<float>(peak / most);
    for (Track* track : tracks) {
        for (size_t i = 0; i < track->Frames(); ++i) {
            track->left[i] *= scale;
            track->right[i] *= scale;
        }
    }
}

// Fades the last `seconds` out, so that notes cut at the end stop without a click.
void FadeEnd(Track& track, double seconds) {
    const size_t frames = std::min(track.Frames(), static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < frames; ++i) {
        const float gain = static_cast<float>(i) / static_cast<float>(frames);
        track.left[track.Frames() - 1 - i] *= gain;
        track.right[track.Frames() - 1 - i] *= gain;
    }
}

bool WriteOgg(const std::string& path, const Track& track) {
    vordane::test::VorbisLink link{kRate, 2, {}};
    link.samples.reserve(track.Frames() * 2);
    for (size_t i = 0; i < track.Frames(); ++i) {
        link.samples.push_back(track.left[i]);
        link.samples.push_back(track.right[i]);
    }
    const std::string bytes = vordane::test::EncodeVorbis({link});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return !bytes.empty() && static_cast<bool>(out.flush());
}

// A mono 16-bit WAVE file of the left channel.
bool WriteWav(const std::string& path, const Track& track) {
    std::string bytes;
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            bytes += static_cast<char>(v >> (8 * i) & 0xFF);
        }
    };
    const uint32_t data = static_cast<uint32_t>(track.Frames() * 2);
    bytes += "RIFF";
    le(36 + data, 4);
    bytes += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(kRate, 4);
    le(kRate * 2, 4);
    le(2, 2);
    le(16, 2);
    bytes += "data";
    le(data, 4);
    for (float v : track.left) {
        le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767))), 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: gen-demo-sounds FOLDER\n"
                     "Composes the demo game's music and sound effects into FOLDER (Ogg Vorbis and WAVE).\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string folder = argv[1];
    // Dusk: A minor, F, C, G at 84 beats per minute; a two-bar intro, then an eight-bar loop.
    const std::vector<std::vector<int>> dusk = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};
    const double bpm = 84;
    const double bar = 4 * 60.0 / bpm;
    Track intro(2 * bar);
    Compose(intro, 0, {{57, 60, 64}, {55, 59, 62}}, 2, bpm, 3, false, 0.06);
    Track loop(8 * bar);
    Compose(loop, 0, dusk, 8, bpm, 5, true, 0.07);
    // Night: slower, lower, D minor and B flat.
    const std::vector<std::vector<int>> night = {{50, 53, 57}, {46, 50, 53}, {48, 52, 55}, {45, 49, 52}};
    Track nightLoop(8 * 4 * 60.0 / 66);
    Compose(nightLoop, 0, night, 8, 66, 9, true, 0.08);
    Track chime = Chime();
    Track wind = Wind();
    // The intro ends on the loop's last chord, whose ringing notes the loop's start carries on; the few
    // notes of the intro cut at its end fade out quickly. The intro and its loop share one scale, so the
    // join keeps its level.
    FadeEnd(intro, 0.08);
    Normalise({&intro, &loop}, 0.5);
    Normalise({&nightLoop}, 0.5);
    Normalise({&chime}, 0.7);
    Normalise({&wind}, 0.35);
    bool ok = WriteOgg(folder + "/dusk_a.ogg", intro) && WriteOgg(folder + "/dusk_b.ogg", loop) &&
              WriteOgg(folder + "/night.ogg", nightLoop) && WriteOgg(folder + "/wind.ogg", wind) &&
              WriteWav(folder + "/chime.wav", chime);
    if (!ok) {
        std::fprintf(stderr, "gen-demo-sounds: cannot write the sounds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
