#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::BuiltProgram;
using test::ProgramResult;
using test::RunProgram;
using test::TempDir;

const std::string kIni = "[WINDOW]\nWIDTH=320\nHEIGHT=240\n";

class DumpTextTest : public ::testing::Test {
protected:
    // Runs the player in the working folder, with relative paths only.
    ProgramResult Run(const std::string& game, const std::string& frames, const std::string& input = "") {
        work_.Write("input.txt", input);
        return RunProgram(BuiltProgram("vordane"),
                          {"--headless", "--frames", frames, "--input", "input.txt", "--save-dir", "save",
                           "--dump-text", "out/pages.jsonl", game},
                          {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}}, {}, work_.Path());
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        const std::string text = work_.Read("out/pages.jsonl");
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            EXPECT_NE(end, std::string::npos) << "the last line is cut short: " << text;
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    static bool Has(const std::string& line, const std::string& part) {
        return line.find(part) != std::string::npos;
    }
    TempDir work_;
};

// A Shift_JIS game in a folder with a Japanese name: the layer name and the texts come out in UTF-8, one
// line per wait with its state and frame, a page break empties what the next wait lists.
TEST_F(DumpTextTest, ShiftJisPagesAtClickWaitsAndStop) {
    std::filesystem::create_directories(work_ / "out");
    work_.Write("ゲーム/system.ini", kIni);
    // [chgmsg id=窓]あい う@[rt]表示ゾ@[rp]えお[stop]: 表 and ゾ end in 0x5C and 0x5D.
    work_.Write("ゲーム/main.iet", "[&linetag allow=0]\n[chgmsg id=\x91\x8B]\n"
                                   "\x82\xA0\x82\xA2 \x82\xA4@[rt]\n\x95\x5C\x8E\xA6\x83\x5D@\n[rp]\n"
                                   "\x82\xA6\x82\xA8[stop]\n");
    ProgramResult r = Run("ゲーム", "40", "10 click\n20 click\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u) << work_.Read("out/pages.jsonl");
    EXPECT_TRUE(
        Has(lines[0],
            "{\"wait\":0,\"state\":1,\"frame\":0,\"layer\":\"窓\",\"lines\":[{\"text\":\"あい う\",\"x\":0,"))
        << lines[0];
    EXPECT_TRUE(Has(
        lines[1], "{\"wait\":1,\"state\":1,\"frame\":10,\"layer\":\"窓\",\"lines\":[{\"text\":\"あい う\","))
        << lines[1];
    EXPECT_TRUE(Has(lines[1], "},{\"text\":\"表示ゾ\",\"x\":0,")) << lines[1];
    EXPECT_TRUE(
        Has(lines[2], "{\"wait\":2,\"state\":3,\"frame\":20,\"layer\":\"窓\",\"lines\":[{\"text\":\"えお\","))
        << lines[2];
}

TEST_F(DumpTextTest, FileIsWrittenWithoutWaitsAndCompleteWhenFramesRunOut) {
    std::filesystem::create_directories(work_ / "out");
    work_.Write("quiet/system.ini", kIni);
    work_.Write("quiet/main.iet", "[&linetag allow=0]\n[wait time=1000]\n");
    ProgramResult quiet = Run("quiet", "5");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(std::filesystem::exists(work_ / "out/pages.jsonl"));
    EXPECT_TRUE(Lines().empty());

    // The run stops while the second page waits: the file holds both waits, whole.
    work_.Write("cut/system.ini", kIni);
    work_.Write("cut/main.iet", "[&linetag allow=0]\nabc@\n[rp]\ndef@\nghi@\n");
    ProgramResult cut = Run("cut", "8", "3 click\n");
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(
        Has(lines[1], "{\"wait\":1,\"state\":1,\"frame\":3,\"layer\":\"\",\"lines\":[{\"text\":\"def\","))
        << lines[1];
}

TEST_F(DumpTextTest, UnwritableFileFailsAtStartup) {
    work_.Write("g/system.ini", kIni);
    work_.Write("g/main.iet", "[&linetag allow=0]\nabc@\n");
    ProgramResult r = Run("g", "5"); // the folder "out" does not exist
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("out/pages.jsonl"), std::string::npos) << r.err;
}

} // namespace
} // namespace vordane
