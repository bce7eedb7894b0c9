/*
 * Tests the Ogg Vorbis decoder CVorbis and its in-memory reader CVorbisMemory on files encoded
 * during the test. Helpers split the encoded bytes into Ogg pages, so tests can cut, drop or
 * rewrite pages, with the checksum redone after a granule change. Decoded PCM is checked for
 * length, frequency and level. Open returns true to refuse, and Read answers -1 when nothing
 * usable is open. Chained links, intro files continuing into a loop file and loop files of another
 * format are all read in the first link's frame size.
 */
#include "SOUND/Vorbis.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"
#include "SOUND/SoundFileTest.h"
#include "TempDir.h"
#include "gen-vorbis-seeds/VorbisEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::EncodeVorbis;
using test::SineLink;
using test::TempDir;
using test::VorbisLink;

// The Ogg pages of a file, each with its header and body.
std::vector<std::string> Pages(const std::string& bytes) {
    // Each Ogg page has a 27-byte header whose byte 26 counts the lacing values that follow. Their
    // sum is the body length. The walk stops once fewer than 27 bytes remain, and a page cut short
    // is returned cut.
    std::vector<std::string> pages;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += static_cast<uint8_t>(bytes[at + 27 + i]);
        }
        const size_t length = 27 + segments + body;
        pages.push_back(bytes.substr(at, length));
        at += length;
    }
    return pages;
}

// A page with its granule position replaced and its checksum made right again.
std::string WithGranule(std::string page, int64_t granule) {
    // Writes the granule position, header bytes 6 to 13, least significant byte first; the
    // unsigned cast keeps the shifts defined for any value.
    for (int i = 0; i < 8; ++i) {
        page[6 + static_cast<size_t>(i)] =
            static_cast<char>(static_cast<uint64_t>(granule) >> (8 * i) & 0xFF);
    }
    // The Ogg page CRC covers the whole page with its checksum field zeroed. It is computed MSB
    // first with polynomial 0x04C11DB7, starting from 0 with no final inversion.
    std::memset(page.data() + 22, 0, 4);
    uint32_t crc = 0;
    for (const char c : page) {
        crc ^= uint32_t{static_cast<uint8_t>(c)} << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? crc << 1 ^ 0x04C11DB7u : crc << 1;
        }
    }
    // The checksum is stored least significant byte first in bytes 22 to 25.
    for (int i = 0; i < 4; ++i) {
        page[22 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i) & 0xFF);
    }
    return page;
}

// Copies in host byte order; an odd trailing byte is dropped.
std::vector<int16_t> Samples(const std::string& pcm) {
    std::vector<int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

class VorbisTest : public test::SoundFileTest {
protected:
    static std::string ReadAll(CVorbis& sound, size_t step = 4096) {
        return SoundFileTest::ReadAll(sound, step);
    }
};

TEST_F(VorbisTest, DecodesMonoAndStereoAtLowAndHighRates) {
    struct Row {
        long rate;
        int channels;
    } rows[] = {{8000, 1}, {8000, 2}, {48000, 1}, {48000, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, " + std::to_string(row.channels) + " channels");
        const VorbisLink link = SineLink(row.rate, row.channels, 0.5, 440, 0.5);
        CVorbis vorbis;
        ASSERT_FALSE(vorbis.Open(File("sine.ogg", EncodeVorbis({link}))));
        EXPECT_EQ(vorbis.GetSampleRate(), row.rate);
        EXPECT_EQ(vorbis.GetChannels(), row.channels);
        EXPECT_EQ(vorbis.GetBitsPerSample(), 16);
        // Expected bytes are frames × channels × 2 for 16-bit samples.
        const int64_t bytes = int64_t{link.frames()} * row.channels * 2;
        EXPECT_EQ(vorbis.GetDataSize(), bytes);
        const std::vector<int16_t> samples = Samples(ReadAll(vorbis, 1000));
        ASSERT_EQ(static_cast<int64_t>(samples.size()) * 2, bytes);
        // Each channel comes back at its frequency (440 Hz × channel number) and near its level.
        for (int c = 0; c < row.channels; ++c) {
            const long frames = link.frames();
            int crossings = 0;
            double power = 0;
            // The first and last tenth of the frames are skipped, and these bounds keep i − 1
            // inside the buffer.
            for (long i = frames / 10; i < frames - frames / 10; ++i) {
                const double v = samples[static_cast<size_t>(i * row.channels + c)];
                const double prev = samples[static_cast<size_t>((i - 1) * row.channels + c)];
                // Each cycle crosses zero twice, so crossings / 2 / seconds gives the frequency:
                // channel 1 should give 880 Hz ± 15.
                crossings += (prev < 0) != (v < 0);
                power += v * v;
            }
            const double seconds =
                static_cast<double>(frames - 2 * (frames / 10)) / static_cast<double>(row.rate);
            EXPECT_NEAR(crossings / 2.0 / seconds, 440.0 * (c + 1), 15.0) << "channel " << c;
            const double rms = std::sqrt(power / (seconds * static_cast<double>(row.rate)));
            // A sine of amplitude 0.5 of full scale has an RMS of 0.5 × 32768 / √2 ≈ 11585,
            // allowed to differ by 10%.
            EXPECT_NEAR(rms, 0.5 * 32768 / std::sqrt(2.0), 0.1 * 0.5 * 32768 / std::sqrt(2.0))
                << "channel " << c;
        }
        // At the end Read returns 0; Rewind then replays the whole stream.
        EXPECT_EQ(vorbis.Read(nullptr, 0), 0);
        vorbis.Rewind();
        EXPECT_EQ(static_cast<int64_t>(ReadAll(vorbis).size()), bytes);
    }
}

TEST_F(VorbisTest, MoreThanTwoChannelsInAnyLinkAreRefused) {
    struct Row {
        const char* name;
        std::vector<VorbisLink> links;
    } rows[] = {
        {"three channels", {SineLink(44100, 3, 0.1, 440, 0.5)}},
        {"stereo, then three channels",
         {SineLink(44100, 2, 0.1, 440, 0.5), SineLink(44100, 3, 0.1, 440, 0.5)}},
        {"mono, then six channels", {SineLink(22050, 1, 0.1, 440, 0.5), SineLink(22050, 6, 0.1, 440, 0.5)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = EncodeVorbis(row.links);
        ASSERT_FALSE(bytes.empty());
        CVorbis vorbis;
        // A link with more than two channels makes Open refuse the file even when earlier links
        // are mono or stereo.
        EXPECT_TRUE(vorbis.Open(File("many.ogg", bytes)));
        EXPECT_EQ(vorbis.Read(nullptr, 0), -1);
    }
}

TEST_F(VorbisTest, ALaterLinkOfAnotherFormatPlaysOnInTheFirstLinksFrames) {
    struct Row {
        const char* name;
        std::vector<VorbisLink> links;
        std::vector<size_t> steps; // read sizes, repeated
    } rows[] = {
        {"44100 stereo, then 22050 mono",
         {SineLink(44100, 2, 0.2, 440, 0.5), SineLink(22050, 1, 0.2, 660, 0.5)},
         {4096, 6, 7, 1027}},
        {"44100 stereo, then 22050 stereo",
         {SineLink(44100, 2, 0.2, 440, 0.5), SineLink(22050, 2, 0.2, 660, 0.5)},
         {4096, 6}},
        // Reads of one mono frame through a stereo link: half of each stereo frame waits for the next read.
        {"22050 mono, then 44100 stereo",
         {SineLink(22050, 1, 0.2, 440, 0.5), SineLink(44100, 2, 0.2, 660, 0.5)},
         {2, 3, 4098}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVorbis vorbis;
        // Pages of a few packets: libvorbisfile skips a link whose audio is one page.
        ASSERT_FALSE(vorbis.Open(File("chain.ogg", EncodeVorbis(row.links, 0.3f, 4))));
        const VorbisLink& first = row.links.front();
        EXPECT_EQ(vorbis.GetSampleRate(), first.rate);
        EXPECT_EQ(vorbis.GetChannels(), first.channels);
        // Frames are counted in the first link's format: 4 bytes for stereo and 2 for mono.
        const int64_t frame = first.channels * 2;
        // Each link's PCM is counted in its own format; the decoder may convert it, but the total
        // compared allows only a trailing partial frame to be lost.
        int64_t decoded = 0;
        for (const VorbisLink& link : row.links) {
            decoded += int64_t{link.frames()} * link.channels * 2;
        }
        std::string buffer(4098, '\0');
        int64_t total = 0;
        for (size_t i = 0;; ++i) {
            const size_t step = row.steps[i % row.steps.size()];
            const int64_t n = vorbis.Read(buffer.data(), step);
            ASSERT_GE(n, 0);
            // No read may split a frame of the first link, whatever the step size.
            ASSERT_EQ(n % frame, 0) << "after " << total << " bytes";
            total += n;
            // A read is short when it returns less than the step rounded down to whole frames:
            // with stereo frames of 4, a step of 7 expects 4, and fewer ends the stream.
            if (n < static_cast<int64_t>(step) - static_cast<int64_t>(step) % frame) {
                break; // short only at the very end
            }
        }
        EXPECT_EQ(total, decoded - decoded % frame);
        // After the end a read returns 0 rather than an error.
        EXPECT_EQ(vorbis.Read(buffer.data(), buffer.size()), 0);
    }
}

TEST_F(VorbisTest, TruncatedFilesAreRefusedOrEndEarly) {
    const VorbisLink link = SineLink(44100, 2, 0.5, 440, 0.5);
    const std::string whole = EncodeVorbis({link}, 0.3f, 4);
    const std::vector<std::string> pages = Pages(whole);
    ASSERT_GT(pages.size(), 4u);
    const size_t headers = pages[0].size() + pages[1].size(); // identification, then comment and codebooks
    // Two channels of 16-bit samples make 4 bytes a frame.
    const int64_t full = int64_t{link.frames()} * 4;
    const size_t audio = whole.size() - headers;
    struct Row {
        const char* name;
        size_t size;
        bool refused;
        int64_t atLeast; // bytes decoded at least when accepted
    } rows[] = {
        {"empty", 0, true, 0},
        {"capture pattern only", 4, true, 0},
        {"first page cut", pages[0].size() - 1, true, 0},
        {"headers cut", headers - 10, true, 0},
        {"headers only", headers, false, 0},
        {"half the audio", headers + audio / 2, false, full / 3},
        {"last page cut", whole.size() - 1, false, full * 3 / 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVorbis vorbis;
        // Open returns true when it refuses; a refused decoder then reads -1.
        const bool failed = vorbis.Open(File("cut.ogg", whole.substr(0, row.size)));
        ASSERT_EQ(failed, row.refused);
        if (failed) {
            EXPECT_EQ(vorbis.Read(nullptr, 0), -1);
            continue;
        }
        // 777 is not a multiple of the 4-byte frame, so reads of odd sizes reach the truncated
        // end.
        const int64_t got = static_cast<int64_t>(ReadAll(vorbis, 777).size());
        EXPECT_LT(got, full);
        EXPECT_GE(got, row.atLeast);
    }
}

TEST_F(VorbisTest, ALostPageIsSkippedAndDecodingGoesOn) {
    const VorbisLink link = SineLink(44100, 1, 1.0, 440, 0.5);
    const std::vector<std::string> pages = Pages(EncodeVorbis({link}, 0.3f, 4));
    ASSERT_GT(pages.size(), 8u);
    // Without a page in the middle, and without every other page of the second half.
    std::string oneLost, manyLost;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i != pages.size() / 2) {
            oneLost += pages[i];
        }
        // manyLost keeps the first half, the even-indexed pages of the second half and the last
        // page, so the stream still ends properly.
        if (i < pages.size() / 2 || i % 2 == 0 || i + 1 == pages.size()) {
            manyLost += pages[i];
        }
    }
    // One channel of 16-bit samples makes 2 bytes a frame.
    const int64_t full = int64_t{link.frames()} * 2;
    struct Row {
        const char* name;
        std::string bytes;
        int64_t atLeast;
    } rows[] = {
        {"one page lost", oneLost, full * 3 / 4},
        {"every other page of the second half lost", manyLost, full * 2 / 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CVorbis vorbis;
        ASSERT_FALSE(vorbis.Open(File("holes.ogg", row.bytes)));
        const int64_t got = static_cast<int64_t>(ReadAll(vorbis, 3000).size());
        EXPECT_GE(got, row.atLeast);
        EXPECT_LT(got, full);
    }
}

TEST_F(VorbisTest, TheClaimedLengthIsOnlyReported) {
    const VorbisLink link = SineLink(44100, 2, 0.3, 440, 0.5);
    const std::vector<std::string> pages = Pages(EncodeVorbis({link}, 0.3f, 4));
    const int64_t full = int64_t{link.frames()} * 4;
    struct Row {
        const char* name;
        int64_t granule;
        int64_t dataSize;
    } rows[] = {
        {"the real length", link.frames(), full},
        {"a terabyte of samples", int64_t{1} << 40, int64_t{1} << 42},
        {"the largest granule", INT64_MAX, INT64_MAX / 4 * 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes;
        // Only the last page is rewritten; the earlier pages keep their real granules.
        for (size_t i = 0; i + 1 < pages.size(); ++i) {
            bytes += pages[i];
        }
        bytes += WithGranule(pages.back(), row.granule);
        CVorbis vorbis;
        ASSERT_FALSE(vorbis.Open(File("long.ogg", bytes)));
        // The size is the claimed granule × 4 bytes. 2^40 gives 2^42, and INT64_MAX gives the
        // largest multiple of 4 that fits instead of overflowing.
        EXPECT_EQ(vorbis.GetDataSize(), row.dataSize);
        // Decoding gives what the pages hold, whatever the length claims.
        const int64_t got = static_cast<int64_t>(ReadAll(vorbis).size());
        EXPECT_GE(got, full);
        // At most 4096 frames beyond the real length are tolerated.
        EXPECT_LE(got, full + 4096 * 4);
    }
}

TEST_F(VorbisTest, IntroContinuesIntoItsLoopFile) {
    const VorbisLink intro = SineLink(44100, 2, 0.3, 440, 0.5);
    const VorbisLink loop = SineLink(44100, 2, 0.2, 660, 0.5);
    File("bgm_b.ogg", EncodeVorbis({loop}));
    CVorbis vorbis;
    // Opening the _a file continues into the _b file written just before it.
    ASSERT_FALSE(vorbis.Open(File("bgm_a.ogg", EncodeVorbis({intro}))));
    const int64_t introBytes = int64_t{intro.frames()} * 4;
    const int64_t loopBytes = int64_t{loop.frames()} * 4;
    EXPECT_EQ(vorbis.GetDataSize(), introBytes);
    // One pass reads the intro and then the loop file; GetDataSize switches to the loop file once
    // it is open.
    EXPECT_EQ(static_cast<int64_t>(ReadAll(vorbis, 4098).size()), introBytes + loopBytes);
    EXPECT_EQ(vorbis.GetDataSize(), loopBytes);
    vorbis.Rewind();
    EXPECT_EQ(static_cast<int64_t>(ReadAll(vorbis).size()), loopBytes); // a loop repeats only the second file
}

TEST_F(VorbisTest, ABrokenLoopFileEndsTheStreamAfterTheIntro) {
    const VorbisLink intro = SineLink(22050, 1, 0.3, 440, 0.5);
    const std::string introFile = EncodeVorbis({intro});
    const int64_t introBytes = int64_t{intro.frames()} * 2;
    struct Row {
        const char* name;
        std::string loopFile;
    } rows[] = {
        {"not an Ogg file", "not an Ogg file"},
        {"three channels", EncodeVorbis({SineLink(22050, 3, 0.1, 440, 0.5)})},
        {"cut in its headers", introFile.substr(0, 200)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row replaces the loop file; the intro alone is read, a second read gives nothing,
        // and Rewind repeats the intro.
        File("se_b.ogg", row.loopFile);
        CVorbis vorbis;
        ASSERT_FALSE(vorbis.Open(File("se_a.ogg", introFile)));
        EXPECT_EQ(static_cast<int64_t>(ReadAll(vorbis).size()), introBytes);
        EXPECT_EQ(ReadAll(vorbis), "");
        vorbis.Rewind();
        EXPECT_EQ(static_cast<int64_t>(ReadAll(vorbis).size()), introBytes);
    }
}

TEST_F(VorbisTest, ALoopFileOfAnotherFormatIsReadInTheIntrosFrames) {
    const VorbisLink intro = SineLink(44100, 2, 0.1, 440, 0.5);
    const VorbisLink loop = SineLink(22050, 1, 0.1, 440, 0.5); // mono at half the rate
    File("v_b.ogg", EncodeVorbis({loop}));
    CVorbis vorbis;
    ASSERT_FALSE(vorbis.Open(File("v_a.ogg", EncodeVorbis({intro}))));
    const int64_t decoded = int64_t{intro.frames()} * 4 + int64_t{loop.frames()} * 2;
    // The total is counted in each file's own format, then cut to whole 4-byte frames of the
    // intro; 1030 is not a multiple of 4.
    EXPECT_EQ(static_cast<int64_t>(ReadAll(vorbis, 1030).size()), decoded - decoded % 4);
    // The rate reported is the loop file's, while reads stay in the intro's frames.
    EXPECT_EQ(vorbis.GetSampleRate(), 22050); // the file open now
}

TEST_F(VorbisTest, ReadsMinusOneWhenNothingIsOpen) {
    CVorbis vorbis;
    char buffer[8];
    EXPECT_EQ(vorbis.Read(buffer, sizeof buffer), -1);
    // Text after the capture pattern is refused, and Read keeps answering -1.
    EXPECT_TRUE(vorbis.Open(File("text.ogg", "OggS but not really")));
    EXPECT_EQ(vorbis.Read(buffer, sizeof buffer), -1);
    // A null file is refused, and the data size stays 0.
    EXPECT_TRUE(vorbis.Open(nullptr));
    EXPECT_EQ(vorbis.GetDataSize(), 0);
}

TEST_F(VorbisTest, FilesAboveTheSizeLimitAreRefusedUnread) {
    const std::string small = EncodeVorbis({SineLink(8000, 1, 0.1, 440, 0.5)});
    dir_.Write("big.ogg", small);
    // A valid stream followed by a hole in a sparse file: nothing of it is read when it is refused.
    std::filesystem::resize_file(dir_ / "big.ogg", static_cast<uintmax_t>(CVorbis::kMaxFileBytes) + 1);
    auto big = std::make_shared<CFile>();
    ASSERT_FALSE(big->Open("big.ogg"));
    CVorbis vorbis;
    // Refused by size alone.
    EXPECT_TRUE(vorbis.Open(big));
    // The same decoder still opens a valid file after a refusal.
    EXPECT_FALSE(vorbis.Open(File("small.ogg", small)));
}

TEST(VorbisMemory, CallbacksStayInsideTheBuffer) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct SeekRow {
        const char* name;
        size_t from;
        int64_t offset;
        int whence;
        int result;
        size_t cursor;
    } seeks[] = {
        {"start", 5, 0, SEEK_SET, 0, 0},
        {"end", 0, 0, SEEK_END, 0, 10},
        {"inside from the end", 0, -3, SEEK_END, 0, 7},
        {"before the start", 5, -1, SEEK_SET, -1, 5},
        {"past the end", 5, 11, SEEK_SET, -1, 5},
        {"past the end from the cursor", 5, 6, SEEK_CUR, -1, 5},
        {"back before the start", 5, -6, SEEK_CUR, -1, 5},
        {"forward from the end", 3, 1, SEEK_END, -1, 3},
        {"far before the start", 5, INT64_MIN, SEEK_CUR, -1, 5},
        {"far past the end", 5, INT64_MAX, SEEK_CUR, -1, 5},
        {"unknown origin", 5, 0, 7, -1, 5},
    };
    for (const SeekRow& row : seeks) {
        SCOPED_TRACE(row.name);
        // Built over the ten bytes with the cursor at row.from.
        CVorbisMemory memory{bytes, sizeof bytes, row.from};
        // A failing seek returns -1 and leaves the cursor where it was. Offsets of INT64_MIN or
        // INT64_MAX fail without wrapping, and SEEK_END allows only offsets of 0 or less.
        EXPECT_EQ(memory.Seek(row.offset, row.whence), row.result);
        EXPECT_EQ(memory.Tell(), static_cast<int64_t>(row.cursor));
    }
    struct ReadRow {
        const char* name;
        size_t from;
        size_t itemSize;
        size_t count;
        size_t items;
        size_t cursor;
    } reads[] = {
        {"inside", 2, 1, 3, 3, 5},
        {"up to the end", 7, 1, 100, 3, 10},
        {"at the end", 10, 1, 4, 0, 10},
        {"whole items only", 5, 2, 10, 2, 9},
        {"huge count", 8, 1, SIZE_MAX, 2, 10},
        {"no item size", 0, 0, 4, 0, 0},
    };
    for (const ReadRow& row : reads) {
        SCOPED_TRACE(row.name);
        CVorbisMemory memory{bytes, sizeof bytes, row.from};
        uint8_t out[16] = {};
        // Returns whole items only: from 5 with items of 2 bytes, 5 bytes remain, so 2 items are
        // read and the cursor stops at 9. A count of SIZE_MAX does not overflow, and an item size
        // of 0 reads nothing.
        EXPECT_EQ(memory.Read(out, row.itemSize, row.count), row.items);
        EXPECT_EQ(memory.cursor, row.cursor);
        // The bytes copied out must equal the source from the start cursor up to the end cursor;
        // nothing is compared when the cursor did not move.
        EXPECT_EQ(std::memcmp(out, bytes + row.from, row.cursor - row.from), 0);
    }
}

} // namespace
} // namespace vordane
