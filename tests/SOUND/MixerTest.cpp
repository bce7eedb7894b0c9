#include "SOUND/Mixer.h"

#include "SOUND/FFmpeg/SwrResampler.h"
#include "SOUND/MixSound.h"
#include "SOUND/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace vordane {
namespace {

constexpr int32_t kRate = 8000;
constexpr int64_t kHalf = kRate; // frames in a streaming half of 1000 ms
constexpr int64_t kStep = 160;   // frames pulled per 20 ms frame

enum class Wave { Ramp, Sine, Flat };

// What the fake sound holds: frame k of a ramp is k mod 32768 (16 bits) or k mod 256 (8 bits) on every
// channel, so any stale, repeated or missing frame shows in the output.
struct FakeContent {
    int64_t frames = 0;
    int32_t rate = kRate;
    int32_t channels = 1;
    int32_t bits = 16;
    Wave wave = Wave::Ramp;
    int64_t claimedBytes = -1;  // GetDataSize; -1: the real size
    bool emptyOnceRead = false; // nothing to read once it was read to the end
    // Read calls (numbered from 1) from `answerFrom` to `answerTo` return `answer` instead of data.
    int answerFrom = 0;
    int answerTo = -1;
    int64_t answer = -2;
    std::mutex* probe = nullptr; // a lock that must be free whenever the sound is read
};

// The 16-bit value the mixer should make of frame k.
int32_t Expected(const FakeContent& content, int64_t k) {
    if (content.wave == Wave::Flat) {
        return content.bits == 8 ? (0x11 - 128) * 256 : 0x1111;
    }
    if (content.wave == Wave::Sine) {
        return static_cast<int32_t>(
            std::lround(16384 * std::sin(2 * std::numbers::pi * 1000 * k / content.rate)));
    }
    return content.bits == 8 ? static_cast<int32_t>(k % 256 - 128) * 256 : static_cast<int32_t>(k % 32768);
}

class CFakeSound : public ISound {
public:
    explicit CFakeSound(FakeContent content) : content_(std::move(content)) {}
    bool Open(std::shared_ptr<CFile>) override { return false; }
    int64_t Read(void* buffer, size_t n) override {
        ++reads_;
        if (content_.probe && content_.probe->try_lock()) {
            content_.probe->unlock();
        } else if (content_.probe) {
            ++lockedReads_;
        }
        if (reads_ >= content_.answerFrom && reads_ <= content_.answerTo) {
            return content_.answer;
        }
        const int64_t block = content_.channels * content_.bits / 8;
        const int64_t frames = std::min(static_cast<int64_t>(n) / block, content_.frames - position_);
        auto* out = static_cast<uint8_t*>(buffer);
        if (content_.wave == Wave::Flat) {
            std::memset(out, 0x11, static_cast<size_t>(frames * block));
            position_ += frames;
            return frames * block;
        }
        for (int64_t f = 0; f < frames; ++f, ++position_) {
            const int32_t value = Expected(content_, position_);
            for (int32_t c = 0; c < content_.channels; ++c) {
                if (content_.bits == 8) {
                    *out++ = static_cast<uint8_t>(value / 256 + 128);
                } else {
                    *out++ = static_cast<uint8_t>(value & 0xFF);
                    *out++ = static_cast<uint8_t>(value >> 8 & 0xFF);
                }
            }
        }
        if (content_.emptyOnceRead && position_ == content_.frames) {
            content_.frames = 0;
        }
        return frames * block;
    }
    void Rewind() override { position_ = 0; }
    int32_t GetSampleRate() const override { return content_.rate; }
    int32_t GetBitsPerSample() const override { return content_.bits; }
    int32_t GetChannels() const override { return content_.channels; }
    int64_t GetDataSize() const override {
        return content_.claimedBytes >= 0 ? content_.claimedBytes
                                          : content_.frames * content_.channels * content_.bits / 8;
    }
    int Reads() const { return reads_; }
    int LockedReads() const { return lockedReads_; }

private:
    FakeContent content_;
    int64_t position_ = 0;
    int reads_ = 0;
    int lockedReads_ = 0;
};

CMixer::ResamplerFactory Swr() {
    return [](int32_t sourceRate, int32_t sourceChannels, int32_t outputRate) {
        return CSwrResampler::Make(sourceRate, sourceChannels, outputRate);
    };
}

// What a run heard: the left channel as 16-bit values, and after how many frames (counted at the Update
// that follows each pull) the player first said it was not playing.
struct Heard {
    std::vector<int32_t> left;
    int64_t stoppedAt = -1;
    bool sidesEqual = true;
};

// Pulls `total` frames in steps, with an Update after each pull except those that end inside the gap.
Heard PullAndUpdate(CMixer& mixer, CMixSound& player, int64_t total, int64_t step = kStep,
                    int64_t gapFrom = 0, int64_t gapTo = 0) {
    Heard heard;
    std::vector<float> out;
    for (int64_t pulled = 0; pulled < total;) {
        const auto n = static_cast<size_t>(std::min(step, total - pulled));
        out.assign(n * 2, 99.0f);
        mixer.Pull(out.data(), n);
        for (size_t i = 0; i < n; ++i) {
            heard.left.push_back(static_cast<int32_t>(std::lround(out[2 * i] * 32768.0)));
            heard.sidesEqual = heard.sidesEqual && out[2 * i] == out[2 * i + 1];
        }
        pulled += static_cast<int64_t>(n);
        if (pulled <= gapFrom || pulled >= gapTo) {
            player.Update();
        }
        if (!player.IsPlaying() && heard.stoppedAt < 0) {
            heard.stoppedAt = pulled;
        }
    }
    return heard;
}

// A stretch of expected output: silence, or the sound's frames from `first` on (wrapping at `loop`).
struct Segment {
    int64_t count;
    bool silence;
    int64_t first = 0;
    int64_t loop = 0;
};

std::vector<int32_t> Build(const FakeContent& content, const std::vector<Segment>& segments) {
    std::vector<int32_t> out;
    for (const Segment& s : segments) {
        for (int64_t i = 0; i < s.count; ++i) {
            const int64_t k = s.first + i;
            out.push_back(s.silence ? 0 : Expected(content, s.loop ? k % s.loop : k));
        }
    }
    return out;
}

// The first frame where two outputs differ, or -1.
int64_t FirstDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return static_cast<int64_t>(i);
        }
    }
    return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

TEST(MixSoundTest, PlaybackRows) {
    struct Row {
        const char* name;
        FakeContent sound;
        bool isStatic;
        bool loop;
        int64_t total;
        std::vector<Segment> expected;
        int64_t stoppedAt; // -1: still playing at the end
        int reads = -1;    // Read calls in all; -1: not checked
        int64_t gapFrom = 0;
        int64_t gapTo = 0;
    };
    const Row rows[] = {
        // The rest of the first half is silence (not a tail), then three silent refills: the third
        // comes when the cursor enters the first half again.
        {"short stream once",
         {.frames = 2000},
         false,
         false,
         20000,
         {{2000, false}, {18000, true}},
         2 * kHalf,
         4},
        {"0.3 s stream looping", {.frames = 2400}, false, true, 40000, {{40000, false, 0, 2400}}, -1},
        {"stereo stream looping",
         {.frames = 2400, .channels = 2},
         false,
         true,
         20000,
         {{20000, false, 0, 2400}},
         -1},
        // From 7680 no Update for 1.5 s: the second half plays out, the first half (already played) is not
        // heard again; after the refill the sound goes on where it stopped.
        {"1.5 s without Update",
         {.frames = 80000},
         false,
         false,
         40000,
         {{16000, false}, {3680, true}, {20320, false, 16000}},
         -1,
         -1,
         7680,
         19680},
        // The refill of the first half (read 3) answers "not ready" twice: it is retried at the next two
        // Updates before anything else, and lands long before the cursor needs it. Reads 6 and 7 are the
        // refills at 16000 and 24000.
        {"not ready twice, then data",
         {.frames = 80000, .answerFrom = 3, .answerTo = 4},
         false,
         false,
         24000,
         {{24000, false}},
         -1,
         7},
        // Not ready until the cursor reaches the half: silence there, then the sound goes on.
        {"not ready past the cursor",
         {.frames = 80000, .answerFrom = 3, .answerTo = 60},
         false,
         false,
         24000,
         {{16000, false}, {1280, true}, {6720, false, 16000}},
         -1},
        {"nothing after the rewind, looping",
         {.frames = 800, .emptyOnceRead = true},
         false,
         true,
         20000,
         {{800, false}, {19200, true}},
         -1},
        {"8-bit stream once: silence is 0x80",
         {.frames = 1000, .bits = 8},
         false,
         false,
         10000,
         {{1000, false}, {9000, true}},
         -1},
        {"8-bit static once",
         {.frames = 1000, .bits = 8},
         true,
         false,
         3000,
         {{1000, false}, {2000, true}},
         1120},
        {"static once", {.frames = 2000}, true, false, 4000, {{2000, false}, {2000, true}}, 2080},
        {"static looping", {.frames = 2000}, true, true, 7000, {{7000, false, 0, 2000}}, -1},
        // -1 at the first refill stops the buffer at once; a looping player still counts as playing.
        {"read -1 stops the buffer, looping",
         {.frames = 80000, .answerFrom = 2, .answerTo = 2, .answer = -1},
         false,
         true,
         2000,
         {{160, false}, {1840, true}},
         -1},
        {"read -1 stops the buffer, once",
         {.frames = 80000, .answerFrom = 2, .answerTo = 2, .answer = -1},
         false,
         false,
         2000,
         {{160, false}, {1840, true}},
         160},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMixer mixer(kRate, Swr());
        CMixSound player(mixer);
        auto sound = std::make_shared<CFakeSound>(row.sound);
        ASSERT_FALSE(player.SetSound(sound, row.isStatic));
        ASSERT_FALSE(player.Play(row.loop));
        const Heard heard = PullAndUpdate(mixer, player, row.total, kStep, row.gapFrom, row.gapTo);
        const std::vector<int32_t> expected = Build(row.sound, row.expected);
        const int64_t at = FirstDifference(heard.left, expected);
        EXPECT_EQ(at, -1) << "heard "
                          << (at >= 0 && at < static_cast<int64_t>(heard.left.size()) ? heard.left[at] : 0)
                          << ", expected "
                          << (at >= 0 && at < static_cast<int64_t>(expected.size()) ? expected[at] : 0);
        EXPECT_TRUE(heard.sidesEqual);
        EXPECT_EQ(heard.stoppedAt, row.stoppedAt);
        if (row.reads >= 0) {
            EXPECT_EQ(sound->Reads(), row.reads);
        }
    }
}

TEST(MixSoundTest, SoundsWithoutAFrameOrInAnUnplayableFormatAreRefused) {
    struct Row {
        const char* name;
        FakeContent sound;
    };
    const Row rows[] = {
        {"no data", {.frames = 0}},
        {"less than one frame", {.frames = 1, .channels = 2, .claimedBytes = 2}},
        {"12 bits", {.frames = 100, .bits = 12}},
        {"3 channels", {.frames = 100, .channels = 3}},
        {"rate 0", {.frames = 100, .rate = 0}},
        {"rate the resampler refuses", {.frames = 100, .rate = 100000000}},
    };
    for (const Row& row : rows) {
        for (const bool isStatic : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (isStatic ? " static" : " streaming"));
            CMixer mixer(kRate, Swr());
            CMixSound player(mixer);
            EXPECT_TRUE(player.SetSound(std::make_shared<CFakeSound>(row.sound), isStatic));
            EXPECT_TRUE(player.Play(true));
            EXPECT_FALSE(player.IsPlaying());
            player.Update();
            std::vector<float> out(200, 1.0f);
            mixer.Pull(out.data(), 100);
            EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 200);
        }
    }
}

TEST(MixSoundTest, StaticBuffersHoldWhatTheSoundHasUpToItsSize) {
    struct Row {
        const char* name;
        FakeContent sound;
        size_t bytes;
    };
    const Row rows[] = {
        {"size as claimed", {.frames = 2000}, 4000},
        {"claims 4 GiB", {.frames = 2000, .claimedBytes = int64_t{1} << 32}, 4000},
        {"claims less: only that much", {.frames = 2000, .claimedBytes = 1001}, 1000},
        {"endless: cut at the cap",
         {.frames = int64_t{1} << 40, .wave = Wave::Flat, .claimedBytes = int64_t{1} << 40},
         CMixSound::kMaxBufferBytes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMixer mixer(kRate, Swr());
        CMixSound player(mixer);
        ASSERT_FALSE(player.SetSound(std::make_shared<CFakeSound>(row.sound), true));
        EXPECT_EQ(player.BufferBytes(), row.bytes);
    }
}

TEST(MixSoundTest, StreamingBufferIsTwoHalvesOfWholeFrames) {
    CMixer mixer(kRate, Swr());
    CMixSound player(mixer);
    // 333 ms of 44100 Hz stereo 16-bit: 58741.2 bytes, cut to 14685 whole frames.
    ASSERT_FALSE(
        player.Open(std::make_shared<CFakeSound>(FakeContent{.frames = 80000, .rate = 44100, .channels = 2}),
                    false, 333));
    EXPECT_EQ(player.BufferBytes(), 2u * 58740u);
    ASSERT_FALSE(
        player.Open(std::make_shared<CFakeSound>(FakeContent{.frames = 80000, .rate = 44100}), false, 1000));
    EXPECT_EQ(player.BufferBytes(), 2u * 88200u);
    // Halves beyond the buffer cap are refused, whatever their length in milliseconds.
    EXPECT_TRUE(player.Open(std::make_shared<CFakeSound>(FakeContent{.frames = 80000, .rate = 44100}), false,
                            INT32_MAX));
}

// Refills decode with the mixer's lock free (the audio thread would wait for the decoder otherwise); only
// the copy into the half takes it.
TEST(MixSoundTest, RefillsReadTheSoundOutsideTheMixersLock) {
    CMixer mixer(kRate, Swr());
    CMixSound player(mixer);
    auto sound = std::make_shared<CFakeSound>(FakeContent{.frames = 80000, .probe = &mixer.Mutex()});
    ASSERT_FALSE(player.SetSound(sound, false));
    ASSERT_FALSE(player.Play(false));
    PullAndUpdate(mixer, player, 40000);
    // The first fill, the second half at the first Update, and one refill at each of the 5 crossings.
    EXPECT_EQ(sound->Reads(), 7);
    EXPECT_EQ(sound->LockedReads(), 0);
}

TEST(MixSoundTest, VolumeMapping) {
    struct Row {
        int32_t volume;
        int32_t stored;
        int32_t millibels;
        float gain;
    };
    const Row rows[] = {
        {1500, 1000, 0, 1.0f},  {1000, 1000, 0, 1.0f},    {999, 999, 0, 1.0f},
        {500, 500, -602, 0.5f}, {250, 250, -1204, 0.25f}, {10, 10, -4000, 0.01f},
        {1, 1, -6000, 0.001f},  {0, 0, -10000, 0.0f},     {-5, 0, -10000, 0.0f},
    };
    const FakeContent content{.frames = 2000};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.volume);
        CMixer mixer(kRate, Swr());
        CMixSound player(mixer);
        ASSERT_FALSE(player.SetSound(std::make_shared<CFakeSound>(content), true));
        player.SetVolume(row.volume);
        EXPECT_EQ(player.GetVolume(), row.stored);
        EXPECT_EQ(player.GetMillibels(), row.millibels);
        EXPECT_NEAR(player.Gain(), row.gain, row.gain * 0.002);
        if (row.millibels == -10000) {
            EXPECT_EQ(player.Gain(), 0.0f);
        }
        // The gain reaches the output.
        ASSERT_FALSE(player.Play(false));
        std::vector<float> out(2000 * 2);
        mixer.Pull(out.data(), 2000);
        for (int64_t k = 0; k < 2000; k += 97) {
            EXPECT_NEAR(out[2 * k], player.Gain() * Expected(content, k) / 32768.0, 1e-6);
        }
    }
}

TEST(MixSoundTest, ReleaseAndPlayAgain) {
    CMixer mixer(kRate, Swr());
    CMixSound player(mixer);
    const FakeContent content{.frames = 80000};
    ASSERT_FALSE(player.SetSound(std::make_shared<CFakeSound>(content), false));
    player.SetVolume(300);
    ASSERT_FALSE(player.Play(false));
    Heard first = PullAndUpdate(mixer, player, 500);
    // Playing again starts from the first frame.
    ASSERT_FALSE(player.Play(false));
    Heard second = PullAndUpdate(mixer, player, 500);
    EXPECT_EQ(first.left, second.left);
    EXPECT_NE(first.left.back(), 0);
    player.Release();
    EXPECT_EQ(player.GetVolume(), 1000);
    EXPECT_EQ(player.GetMillibels(), 0);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.Play(false));
    EXPECT_EQ(PullAndUpdate(mixer, player, 100).left, std::vector<int32_t>(100, 0));
}

TEST(MixSoundTest, ADestroyedPlayerLeavesTheMix) {
    CMixer mixer(kRate, Swr());
    CMixSound kept(mixer);
    const FakeContent content{.frames = 2000};
    ASSERT_FALSE(kept.SetSound(std::make_shared<CFakeSound>(content), true));
    ASSERT_FALSE(kept.Play(true));
    {
        CMixSoundFactory factory(mixer);
        std::shared_ptr<ISoundPlayer> gone = factory.Create();
        ASSERT_FALSE(gone->SetSound(std::make_shared<CFakeSound>(content), true));
        ASSERT_FALSE(gone->Play(true));
        std::vector<float> out(200);
        mixer.Pull(out.data(), 100);
        EXPECT_EQ(std::lround(out[2 * 50] * 32768.0), 2 * 50); // both players
    }
    std::vector<float> out(200);
    mixer.Pull(out.data(), 100);
    EXPECT_EQ(std::lround(out[2 * 50] * 32768.0), 150); // only the kept one, from frame 100 on
}

// A 1 kHz sine at 44100 Hz, looping, through the real resampler into a 48000 Hz mix.
TEST(MixerResampleTest, SineKeepsItsFrequencyAndLevel) {
    for (const int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        CMixer mixer(48000, Swr());
        CMixSound player(mixer);
        ASSERT_FALSE(
            player.SetSound(std::make_shared<CFakeSound>(FakeContent{
                                .frames = 44100, .rate = 44100, .channels = channels, .wave = Wave::Sine}),
                            true));
        ASSERT_FALSE(player.Play(true));
        std::vector<float> out(48000 * 2);
        for (size_t at = 0; at < 48000; at += 1024) {
            mixer.Pull(out.data() + at * 2, std::min<size_t>(1024, 48000 - at));
        }
        // The last 0.9 s: the resampler's start-up delay is long over.
        int crossings = 0;
        double square = 0;
        float peak = 0;
        for (size_t i = 4800; i < 48000; ++i) {
            crossings += out[2 * (i - 1)] < 0 && out[2 * i] >= 0;
            square += out[2 * i] * out[2 * i];
            peak = std::max(peak, std::abs(out[2 * i]));
            ASSERT_EQ(out[2 * i], out[2 * i + 1]);
        }
        EXPECT_NEAR(crossings, 900, 1);
        EXPECT_NEAR(std::sqrt(square / 43200), 0.5 / std::numbers::sqrt2, 0.005);
        EXPECT_NEAR(peak, 0.5, 0.01);
    }
}

TEST(MixerResampleTest, AStaticEffectEndsWhenItsDurationIsPulled) {
    CMixer mixer(48000, Swr());
    CMixSound player(mixer);
    // 0.5 s at 44100 Hz: 24000 frames at the output rate.
    ASSERT_FALSE(
        player.SetSound(std::make_shared<CFakeSound>(FakeContent{.frames = 22050, .rate = 44100}), true));
    ASSERT_FALSE(player.Play(false));
    const Heard heard = PullAndUpdate(mixer, player, 30000, 960);
    EXPECT_EQ(heard.stoppedAt, 24000);
}

} // namespace
} // namespace vordane
