// What a game plays, heard as the player hears it: a headless run writes the mixer's output on the
// virtual clock (--audio-out), and a windowed run plays through SDL's "disk" audio driver, which writes
// the device's samples into a file.

#include "RunProgram.h"
#include "SOUND/AudioAnalysis.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::BuiltProgram;
using test::PcmAudio;
using test::ProgramResult;
using test::RunProgram;
using test::TempDir;
using test::ToneLevel;

// Music: a 440 Hz tone of 2 s that loops (a whole number of periods, so the loop has no seam). An
// effect: a 1000 Hz beep of 0.5 s, stored as 8-bit stereo at another rate.
void WriteToneGame(const TempDir& dir, const std::string& script) {
    dir.Write("game/system.ini", "[SYSTEM]\nBOOT=main.iet\n[WINDOW]\nWIDTH=160\nHEIGHT=120\n");
    dir.Write("game/sound/tone440.wav", test::MakeToneWave(44100, 16, 1, 2.0, 440, 0.5));
    dir.Write("game/sound/beep.wav", test::MakeToneWave(22050, 8, 2, 0.5, 1000, 0.5));
    dir.Write("game/main.iet", script);
}

// Plays the tone game headless and reads what it played; none (with the reason as a test failure) when the
// run fails or writes no audio.
std::optional<PcmAudio> PlayHeadless(const TempDir& dir) {
    ProgramResult r =
        RunProgram(BuiltProgram("vordane"),
                   {"--headless", "--audio-out", dir / "out.wav", "--save-dir", dir / "save", dir / "game"},
                   {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::optional<PcmAudio> audio = test::ReadPcm16Wave(dir.Read("out.wav"));
    EXPECT_TRUE(audio) << "no audio written";
    return r.exitCode == 0 ? audio : std::nullopt;
}

size_t At(const PcmAudio& audio, double seconds) {
    return static_cast<size_t>(seconds * audio.rate);
}

TEST(SoundTest, HeadlessRunHearsMusicAndEffectsOnTheVirtualClock) {
    TempDir dir;
    WriteToneGame(dir, "[splay file=sound/tone440]\n[wait time=1000]\n[seplay id=fx file=sound/beep]\n"
                       "[wait time=1500]\n[sstop]\n[wait time=500]\n[exit]\n");
    std::optional<PcmAudio> audio = PlayHeadless(dir);
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->channels, 2);
    // The run lasts about 3 s of virtual time.
    EXPECT_NEAR(static_cast<double>(audio->Frames()) / audio->rate, 3.0, 0.1);
    struct Span {
        double from, to;
        double music, effect; // expected levels of 440 Hz and 1000 Hz
    };
    // The music starts at once, the effect when the first wait ends (1 s, within a frame), and the music
    // loops at 2 s without a gap until [sstop] at 2.5 s.
    const Span spans[] = {
        {0.02, 0.98, 0.5, 0.0}, {1.05, 1.45, 0.5, 0.5}, {1.6, 1.98, 0.5, 0.0},
        {1.98, 2.02, 0.5, 0.0}, {2.05, 2.48, 0.5, 0.0}, {2.55, 2.95, 0.0, 0.0},
    };
    for (int channel = 0; channel < 2; ++channel) {
        for (const Span& s : spans) {
            const size_t from = At(*audio, s.from), to = At(*audio, s.to);
            EXPECT_NEAR(ToneLevel(*audio, channel, 440, from, to), s.music, 0.03)
                << "440 Hz from " << s.from << " s, channel " << channel;
            EXPECT_NEAR(ToneLevel(*audio, channel, 1000, from, to), s.effect, 0.05)
                << "1000 Hz from " << s.from << " s, channel " << channel;
        }
    }
    // The effect begins within one frame of the end of the wait.
    double onset = 0;
    for (double t = 0.9; t < 1.2; t += 0.002) {
        if (ToneLevel(*audio, 0, 1000, At(*audio, t), At(*audio, t + 0.004)) > 0.2) {
            onset = t;
            break;
        }
    }
    EXPECT_NEAR(onset, 1.0, 0.03);
}

// A fade-in heard in the output: the level follows the ease-in sine from volume 1 to 1000 over 1 s through
// the decibel mapping (77 per mille is -2227 mB, a gain of 0.077). A tween moves from the frame after
// the tag, and the mixer hears each new volume from the frame after that, so the output runs about 1.5
// frames (25 ms) behind the curve.
TEST(SoundTest, FadeInFollowsItsCurveThroughTheVolumeMapping) {
    TempDir dir;
    WriteToneGame(dir, "[sfadein file=sound/tone440 time=1000]\n[wait time=1500]\n[exit]\n");
    std::optional<PcmAudio> audio = PlayHeadless(dir);
    ASSERT_TRUE(audio);
    for (double t : {0.15, 0.25, 0.5, 0.75, 0.9, 1.2}) {
        const double ms = std::min(1000.0, t * 1000 - 25);
        const double volume = 1 + 999 * (1 - std::cos(ms / 1000 * M_PI / 2));
        const double millibels = std::trunc(std::log10(volume / 1000) * 2000);
        const double expected = 0.5 * std::pow(10.0, millibels / 2000);
        EXPECT_NEAR(ToneLevel(*audio, 0, 440, At(*audio, t - 0.01), At(*audio, t + 0.01)), expected,
                    0.15 * expected + 0.002)
            << "at " << t << " s";
    }
}

// A Shift_JIS game in a folder with a Japanese name, run with relative paths: [splay file=表_a] (表 ends in
// 0x5C) plays the intro 表_a.wav, runs on into 表_b.wav and then loops only that.
TEST(SoundTest, ShiftJisIntroRunsOnIntoItsLoop) {
    TempDir dir;
    dir.Write("ゲーム/system.ini", "[SYSTEM]\nBOOT=main.iet\n[WINDOW]\nWIDTH=160\nHEIGHT=120\n");
    dir.Write("ゲーム/音/表_a.wav", test::MakeToneWave(44100, 16, 2, 1.0, 440, 0.5));
    dir.Write("ゲーム/音/表_b.wav", test::MakeToneWave(44100, 16, 2, 1.0, 660, 0.5));
    dir.Write("ゲーム/main.iet", "[splay file=\x89\xB9/\x95\x5C_a]\n[wait time=3000]\n[exit]\n");
    ProgramResult r = RunProgram(
        BuiltProgram("vordane"), {"--headless", "--audio-out", "out.wav", "--save-dir", "save", "ゲーム"},
        {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}}, {}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::optional<PcmAudio> audio = test::ReadPcm16Wave(dir.Read("out.wav"));
    ASSERT_TRUE(audio);
    const struct {
        double from, to, intro, loop;
    } spans[] = {{0.02, 0.98, 0.5, 0.0}, {1.02, 1.98, 0.0, 0.5}, {2.02, 2.98, 0.0, 0.5}};
    for (const auto& s : spans) {
        const size_t from = At(*audio, s.from), to = At(*audio, s.to);
        EXPECT_NEAR(ToneLevel(*audio, 0, 440, from, to), s.intro, 0.03) << "from " << s.from << " s";
        EXPECT_NEAR(ToneLevel(*audio, 0, 660, from, to), s.loop, 0.03) << "from " << s.from << " s";
    }
}

TEST(SoundTest, WindowedRunPlaysThroughTheAudioDevice) {
    TempDir dir;
    WriteToneGame(dir, "[splay file=sound/tone440]\n[wait time=1500]\n[exit]\n");
    ProgramResult r = RunProgram(BuiltProgram("vordane"), {"--save-dir", dir / "save", dir / "game"},
                                 {{"SDL_VIDEODRIVER", "offscreen"},
                                  {"SDL_AUDIODRIVER", "disk"},
                                  {"SDL_DISKAUDIOFILE", dir / "device.raw"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The log names the device the engine got; the disk driver writes its samples as they are played:
    // stereo 32-bit float at the rate in the log.
    const size_t logged = r.err.find("audio device: disk, ");
    ASSERT_NE(logged, std::string::npos) << r.err;
    PcmAudio audio;
    audio.channels = 2;
    audio.rate = std::stoi(r.err.substr(logged + std::strlen("audio device: disk, ")));
    const std::string raw = dir.Read("device.raw");
    audio.samples.resize(raw.size() / sizeof(float));
    std::memcpy(audio.samples.data(), raw.data(), audio.samples.size() * sizeof(float));
    // About 1.5 s of the tone at its level (the device may have started a little before the music and
    // played on a little after).
    ASSERT_GT(audio.Frames(), At(audio, 1.2));
    size_t start = 0;
    while (start < audio.Frames() && std::abs(audio.samples[2 * start]) < 0.01f) {
        ++start;
    }
    ASSERT_LT(start + At(audio, 1.0), audio.Frames()) << "the tone is not in the device's output";
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(ToneLevel(audio, channel, 440, start + At(audio, 0.1), start + At(audio, 1.0)), 0.5,
                    0.03);
        EXPECT_LT(ToneLevel(audio, channel, 1000, start + At(audio, 0.1), start + At(audio, 1.0)), 0.01);
    }
}

} // namespace
} // namespace vordane
