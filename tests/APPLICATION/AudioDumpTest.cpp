/*
 * Checks that CAudioDump writes interleaved float stereo frames as a 16-bit PCM WAVE file. Each
 * sample is scaled by 32768 and clamped to plus or minus 32767, and frames from separate Write
 * calls follow one another. The header's sizes match the data written, and Open fails when the
 * target folder does not exist.
 */
#include "APPLICATION/Headless/AudioDump.h"

#include "SOUND/AudioAnalysis.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace vordane {
namespace {

TEST(AudioDumpTest, WritesClampedSixteenBitStereoWithTheSizesInTheHeader) {
    test::TempDir dir;
    const std::vector<float> first = {0.0f, 0.5f, -0.5f, 1.0f};
    // Three frames: 2.0 and -3.0 lie beyond full scale, and 1e-6 and -1e-6 are small enough to
    // round to zero.
    const std::vector<float> second = {-1.0f, 2.0f, -3.0f, 0.25f, 1e-6f, -1e-6f};
    {
        CAudioDump dump;
        ASSERT_TRUE(dump.Open(dir / "out.wav", 44100));
        // The count is in frames, not samples, so 2 consumes all four floats of first.
        dump.Write(first.data(), 2);
        dump.Write(second.data(), 3);
        EXPECT_TRUE(dump.Close());
    }
    const std::string bytes = dir.Read("out.wav");
    // A 44-byte header plus five frames of two 16-bit samples each: (2 + 3) × 4 = 20 data bytes.
    ASSERT_EQ(bytes.size(), 44u + 5 * 4);
    std::optional<test::PcmAudio> audio = test::ReadPcm16Wave(bytes);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->rate, 44100);
    EXPECT_EQ(audio->channels, 2);
    // Samples beyond full scale are clamped, not wrapped round.
    const std::vector<float> expected = {0.0f,
                                         16384 / 32768.0f,
                                         -16384 / 32768.0f,
                                         32767 / 32768.0f,
                                         -32767 / 32768.0f,
                                         32767 / 32768.0f,
                                         -32767 / 32768.0f,
                                         8192 / 32768.0f,
                                         0.0f,
                                         0.0f};
    ASSERT_EQ(audio->samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The tolerance is one 16-bit step, so only the integer the sample was stored as matters.
        EXPECT_NEAR(audio->samples[i], expected[i], 1.0 / 32768) << "sample " << i;
    }
    // The RIFF size counts everything after its own field.
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8, 36 + 20);

    // Open returns false when the file cannot be created, here because the folders in the path do
    // not exist.
    EXPECT_FALSE(CAudioDump().Open(dir / "no/such/folder/out.wav", 48000));
}

} // namespace
} // namespace vordane
