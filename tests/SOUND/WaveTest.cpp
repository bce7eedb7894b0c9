/*
 * Builds WAVE files byte by byte and checks which headers CWave opens or refuses, what size it
 * then reports and which bytes it reads, and how an intro file hands over to its loop file. Le16,
 * Le32 and Chunk write little-endian fields and RIFF chunks, and Riff assembles a whole file from
 * defaults that a row can bend before Bytes() is called. Open returns true on failure, so each
 * test checks that flag before reading. The last test pins down ChainedSoundName, which maps a
 * name ending in _a to the _b name the loop tests use.
 */
#include "SOUND/Wave.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"
#include "SOUND/SoundFileTest.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::TempDir;

// Low byte first, so Le16(0x1234) gives the bytes 0x34, 0x12; bits above 16 are dropped.
std::string Le16(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

// Low half then high half, so Le32(32000) gives the bytes 00 7D 00 00.
std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// The size field never counts the pad byte: Chunk("LIST", "odd") is 12 bytes with size 3, or 11
// bytes when pad is false.
std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
    return id + Le32(static_cast<uint32_t>(body.size())) + body +
           (pad && body.size() % 2 ? std::string(1, '\0') : "");
}

// A WAVE file as a writer would make it; each field can be bent.
struct Riff {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    // When unset, Bytes() derives these from rate, channels and bits, so only an explicit value
    // can make them disagree.
    std::optional<uint32_t> average;
    std::optional<uint16_t> align;
    std::string fmtExtra; // bytes after the 16 of the format
    // Overrides only the written size, not the 16 + fmtExtra bytes that follow.
    std::optional<uint32_t> fmtSize;
    std::string beforeFmt;  // whole chunks
    std::string beforeData; // whole chunks
    std::string data = "ABCDEFGHIJKL";
    std::optional<uint32_t> dataSize;

    std::string Bytes() const {
        // The defaults give a block align of 2 * 2 = 4 and 8000 * 4 = 32000 average bytes per
        // second.
        const uint16_t blockAlign = align.value_or(static_cast<uint16_t>(channels * (bits / 8)));
        const uint32_t avg = average.value_or(rate * channels * (bits / 8));
        std::string fmt =
            Le16(tag) + Le16(channels) + Le32(rate) + Le32(avg) + Le16(blockAlign) + Le16(bits) + fmtExtra;
        std::string fmtChunk = "fmt " + Le32(fmtSize.value_or(static_cast<uint32_t>(fmt.size()))) + fmt;
        std::string body = "WAVE" + beforeFmt + fmtChunk + beforeData + "data" +
                           Le32(dataSize.value_or(static_cast<uint32_t>(data.size()))) + data;
        return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
    }
};

class WaveTest : public test::SoundFileTest {
protected:
    // The default 5-byte requests are not a multiple of the default 4-byte frame.
    static std::string ReadAll(CWave& sound, size_t step = 5) { return SoundFileTest::ReadAll(sound, step); }
};

TEST_F(WaveTest, HeadersAcceptedOrRefused) {
    struct Row {
        const char* name;
        Riff riff;
        std::optional<std::string> data; // none: refused
    };
    // Each row starts from the defaults and differs only in what its lambda sets.
    auto with = [](auto change) {
        Riff r;
        change(r);
        return r;
    };
    // Worked rows: 13 data bytes in 4-byte frames leave 12 readable; a declared 1000000 is cut to
    // the 12 bytes present; a fmt size of 14 claims fewer than the 16 bytes written; a JUNK size
    // of 0xFFFFFFF8 plus its 8-byte header wraps to 0 in 32 bits.
    const Row rows[] = {
        {"16-bit stereo", Riff{}, "ABCDEFGHIJKL"},
        {"8-bit mono", with([](Riff& r) { r.bits = 8, r.channels = 1, r.data = "abc"; }), "abc"},
        {"float", with([](Riff& r) { r.tag = 3; }), std::nullopt},
        {"extensible", with([](Riff& r) { r.tag = 0xFFFE; }), std::nullopt},
        {"six channels", with([](Riff& r) { r.channels = 6; }), std::nullopt},
        {"0 bits", with([](Riff& r) { r.bits = 0; }), std::nullopt},
        {"12 bits", with([](Riff& r) { r.bits = 12; }), std::nullopt},
        {"24 bits", with([](Riff& r) { r.bits = 24; }), std::nullopt},
        {"rate 0", with([](Riff& r) { r.rate = 0; }), std::nullopt},
        {"average bytes wrong", with([](Riff& r) { r.average = 1; }), std::nullopt},
        {"block align wrong", with([](Riff& r) { r.align = 2; }), std::nullopt},
        {"format chunk of 14 bytes", with([](Riff& r) { r.fmtSize = 14; }), std::nullopt},
        {"format chunk of 18 bytes", with([](Riff& r) { r.fmtExtra = "xy"; }), "ABCDEFGHIJKL"},
        {"chunks before fmt and data",
         with([](Riff& r) { r.beforeFmt = Chunk("LIST", "info"), r.beforeData = Chunk("fact", "1234"); }),
         "ABCDEFGHIJKL"},
        {"odd chunk with its pad byte", with([](Riff& r) { r.beforeData = Chunk("LIST", "odd"); }),
         "ABCDEFGHIJKL"},
        {"odd chunk without its pad byte", with([](Riff& r) { r.beforeData = Chunk("LIST", "odd", false); }),
         "ABCDEFGHIJKL"},
        {"data size beyond the file", with([](Riff& r) { r.dataSize = 1000000; }), "ABCDEFGHIJKL"},
        {"odd data size: whole frames", with([](Riff& r) { r.data = "ABCDEFGHIJKLM"; }), "ABCDEFGHIJKL"},
        {"chunk size that would step back", with([](Riff& r) { r.beforeFmt = "JUNK" + Le32(0xFFFFFFF8u); }),
         std::nullopt},
        {"no data chunk", with([](Riff& r) { r.data.clear(), r.dataSize = 0; }), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CWave wave;
        const bool failed = wave.Open(File("t.wav", row.riff.Bytes()));
        ASSERT_EQ(failed, !row.data.has_value());
        if (row.data) {
            EXPECT_EQ(wave.GetDataSize(), static_cast<int64_t>(row.data->size()));
            EXPECT_EQ(ReadAll(wave), *row.data);
        } else {
            // A refused file still answers a zero-length read with 0.
            EXPECT_EQ(wave.Read(nullptr, 0), 0);
        }
    }
    // A bare RIFF tag, a cut at byte 30 (inside the format body, which starts at byte 20), and a
    // RIFX tag must all fail.
    for (const std::string& cut :
         {std::string("RIFF"), Riff{}.Bytes().substr(0, 30), std::string("RIFX0000WAVE")}) {
        CWave wave;
        EXPECT_TRUE(wave.Open(File("cut.wav", cut)));
    }
}

TEST_F(WaveTest, IntroContinuesIntoItsLoopFile) {
    Riff intro;
    intro.data = "aaaabbbb";
    Riff loop;
    loop.data = "ccccdddd";
    // The loop data is stored under the name ChainedSoundName gives for bgm_a.wav.
    File("bgm_b.wav", loop.Bytes());
    CWave wave;
    ASSERT_FALSE(wave.Open(File("bgm_a.wav", intro.Bytes())));
    EXPECT_EQ(ReadAll(wave, 6), "aaaabbbbccccdddd"); // reads of 6 bytes give whole 4-byte frames
    wave.Rewind();
    EXPECT_EQ(ReadAll(wave), "ccccdddd"); // a loop repeats only the second file
}

TEST_F(WaveTest, ABrokenLoopFileEndsTheStreamAfterTheIntro) {
    Riff intro;
    intro.data = "aaaabbbb";
    File("bgm_b.wav", "not a wave file");
    CWave wave;
    ASSERT_FALSE(wave.Open(File("bgm_a.wav", intro.Bytes())));
    EXPECT_EQ(ReadAll(wave), "aaaabbbb");
    // Once the intro is spent, further reads return nothing instead of replaying it.
    EXPECT_EQ(ReadAll(wave), "");
    // With no usable loop file, Rewind returns to the start of the intro.
    wave.Rewind();
    EXPECT_EQ(ReadAll(wave), "aaaabbbb");
}

TEST_F(WaveTest, ALoopFileOfAnotherFormatIsReadInTheIntrosFrames) {
    Riff intro; // stereo 16-bit: 4-byte frames
    intro.data = "aaaa";
    Riff loop;
    loop.channels = 1; // mono: 2-byte frames, six bytes
    loop.data = "ccddee";
    File("v_b.wav", loop.Bytes());
    CWave wave;
    ASSERT_FALSE(wave.Open(File("v_a.wav", intro.Bytes())));
    std::string buffer(64, '\0');
    // The loop's 6 bytes make one and a half of the intro's 4-byte frames, so only ccdd follows
    // aaaa and ee is dropped.
    const int64_t n = wave.Read(buffer.data(), buffer.size());
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(n)), "aaaaccdd"); // never half a frame
}

// An empty result means no chained name. Only a lower-case _a right before the last extension, or
// at the end of a name without one, becomes _b; a dot inside a directory is no extension, and a
// 0x5F trail byte counts as an underscore in UTF-8 but not in Shift_JIS.
TEST(ChainedSoundName, OnlyARealUnderscoreAndABeforeTheExtension) {
    struct Row {
        std::string name;
        int charset;
        std::string next;
    } rows[] = {
        {"bgm_a.wav", kCharsetShiftJis, "bgm_b.wav"},
        {"bgm_a", kCharsetShiftJis, "bgm_b"},
        {"_a.ogg", kCharsetShiftJis, "_b.ogg"},
        {"dir.x\\bgm_a", kCharsetShiftJis, "dir.x\\bgm_b"},
        {"bgm_b.wav", kCharsetShiftJis, ""},
        {"bgm_A.wav", kCharsetShiftJis, ""},
        {"bgma.wav", kCharsetShiftJis, ""},
        {"a.wav", kCharsetShiftJis, ""},
        {"bgm_a.x.wav", kCharsetShiftJis, ""},
        // "ダ" is 83 5F in Shift_JIS: its trail byte is not an underscore.
        {"\x83\x5F"
         "a.wav",
         kCharsetShiftJis, ""},
        {"\x83\x5F_a.wav", kCharsetShiftJis, "\x83\x5F_b.wav"},
        {"\x83\x5F"
         "a.wav",
         kCharsetUtf8,
         "\x83\x5F"
         "b.wav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChainedSoundName(row.name, row.charset), row.next);
    }
}

} // namespace
} // namespace vordane
