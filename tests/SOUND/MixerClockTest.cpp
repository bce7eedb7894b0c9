/*
 * Checks that CMixerClock, driven by millisecond timestamps, pulls from its mixer exactly the
 * frames due since its first Advance and passes them to the sink in order, at several rates and
 * across a wrap of the 32-bit clock.
 */
#include "SOUND/MixerClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vordane {
namespace {

// The mixer stand-in numbers every frame it produces, so the sink shows order, gaps and repeats.
struct CountingMixer {
    int64_t next = 0;
    void Pull(float* out, size_t frames) {
        for (size_t i = 0; i < frames; ++i, ++next) {
            out[2 * i] = static_cast<float>(next);
            out[2 * i + 1] = -static_cast<float>(next);
        }
    }
};

TEST(MixerClockTest, PullsTheFramesDueByTheClockAcrossItsWrap) {
    struct Case {
        int32_t rate;
        uint32_t startMs;
        std::vector<uint32_t> steps; // milliseconds between calls
    };
    const Case cases[] = {
        {48000, 0, {16, 17, 17, 16, 17, 17}},
        {44100, 1000, {16, 17, 17, 1, 0, 3000}},
        {22050, 0xFFFFFF00u, {100, 100, 100, 100}}, // the clock wraps after the third step
        {48000, 5, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        CountingMixer mixer;
        std::vector<float> heard;
        CMixerClock clock(
            c.rate, [&](float* out, size_t frames) { mixer.Pull(out, frames); },
            [&](const float* samples, size_t frames) {
                heard.insert(heard.end(), samples, samples + 2 * frames);
            });
        uint32_t now = c.startMs;
        // The first Advance only sets the starting time, so nothing is due yet.
        clock.Advance(now);
        EXPECT_EQ(clock.FramesPulled(), 0);
        int64_t elapsed = 0;
        for (uint32_t step : c.steps) {
            // now is unsigned 32-bit and wraps past zero in the third case, while elapsed keeps
            // the true total.
            now += step;
            elapsed += step;
            clock.Advance(now);
            // The expected count comes from the total elapsed time, truncated, so fractions carry
            // over between calls: at 44100 Hz, 16 ms gives 705 (not 705.6) and 33 ms gives 1455,
            // one more than 705 + 749 from the steps alone.
            EXPECT_EQ(clock.FramesPulled(), elapsed * c.rate / 1000)
                << c.rate << " Hz after " << elapsed << " ms";
        }
        ASSERT_EQ(static_cast<int64_t>(heard.size()), 2 * clock.FramesPulled());
        for (size_t i = 0; i < heard.size() / 2; ++i) {
            // Frames numbered from zero show that none was skipped, repeated or reordered.
            ASSERT_EQ(heard[2 * i], static_cast<float>(i)) << "frame " << i << " at " << c.rate << " Hz";
            ASSERT_EQ(heard[2 * i + 1], -static_cast<float>(i));
        }
    }
}

} // namespace
} // namespace vordane
