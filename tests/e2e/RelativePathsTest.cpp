#include "RESOURCE/PackTestUtil.h"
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

// A small game: it logs a line, waits for a click and then stops; the variables show how far it got.
const std::string kScript = "[&linetag allow=0]\n[debug mode=1 level=0]\n[debugprint data=from-the-game]\n"
                            "[var name=f.started data=1]\nclick here@\n[var name=f.clicked data=1]\n[stop]\n";
const std::string kIni = "[WINDOW]\nWIDTH=64\nHEIGHT=48\n";

// The player started in a working folder of its own, with paths relative to it only.
class RelativePathsTest : public ::testing::Test {
protected:
    ProgramResult Run(const std::vector<std::string>& args) {
        return RunProgram(BuiltProgram("vordane"), args,
                          {{"SDL_VIDEODRIVER", "offscreen"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"XDG_DATA_HOME", work_ / "xdg"}},
                          {}, work_.Path());
    }
    std::string Canonical(const std::string& rel) { return std::filesystem::canonical(work_ / rel).string(); }
    bool Exists(const std::string& rel) { return std::filesystem::exists(work_ / rel); }
    static bool Has(const std::string& vars, const std::string& name, const std::string& value) {
        return vars.find("\"" + name + "\":{\"type\":\"text\",\"value\":\"" + value + "\"}") !=
               std::string::npos;
    }
    TempDir work_;
};

TEST_F(RelativePathsTest, EveryPathMeansWhatItMeansWhereTheCommandWasTyped) {
    work_.Write("games/g/system.ini", kIni);
    work_.Write("games/g/main.iet", kScript);
    work_.Write("clicks.txt", "3 click 10 10\n");
    std::filesystem::create_directories(work_ / "out");
    ProgramResult r = Run({"--headless", "--frames", "10", "--save-dir", "saves", "--log-file", "log.txt",
                           "--input", "clicks.txt", "--dump-variables", "out/vars.json", "--capture",
                           "0:out/first.png", "--capture", "8:last.png", "games/g/"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string vars = work_.Read("out/vars.json");
    EXPECT_TRUE(Has(vars, "f.started", "1")) << vars;
    EXPECT_TRUE(Has(vars, "f.clicked", "1")) << vars; // the input file was read
    EXPECT_TRUE(Has(vars, "s.savepath", Canonical("saves"))) << vars;
    EXPECT_TRUE(Has(vars, "s.datapath", Canonical("games/g"))) << vars;
    EXPECT_TRUE(std::filesystem::is_directory(work_ / "saves"));
    EXPECT_NE(work_.Read("log.txt").find("debugprint from-the-game"), std::string::npos)
        << work_.Read("log.txt");
    EXPECT_EQ(work_.Read("out/first.png").substr(1, 3), "PNG");
    EXPECT_EQ(work_.Read("last.png").substr(1, 3), "PNG");
    // Nothing was written into the game folder.
    for (const char* name : {"saves", "log.txt", "out", "last.png", "clicks.txt"}) {
        EXPECT_FALSE(Exists(std::string("games/g/") + name)) << name;
    }
}

TEST_F(RelativePathsTest, GameAsARelativePack) {
    work_.Write("games/x.pfs",
                test::MakePack({{"system.ini", kIni}, {"main.iet", kScript}}, PackVersion::kPf2));
    ProgramResult r = Run({"--headless", "--frames", "3", "--dump-variables", "vars.json", "games/x.pfs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string vars = work_.Read("vars.json");
    EXPECT_TRUE(Has(vars, "f.started", "1")) << vars;
    EXPECT_TRUE(Has(vars, "s.datapath", Canonical("games"))) << vars;
}

// A Shift_JIS game in a folder with a Japanese name, its save folder named in Shift_JIS beside it.
TEST_F(RelativePathsTest, ShiftJisGameInAJapaneseFolder) {
    const std::string folder = "ゲーム/さくら";
    // BOOT=開始.iet, SAVEPATH=..\セーブ; the boot script stored under its UTF-8 name.
    work_.Write(folder + "/system.ini",
                "[SYSTEM]\nBOOT=\x8A\x4A\x8E\x6E.iet\nSAVEPATH=..\\\x83\x5A\x81\x5B\x83\x75\n"
                "[WINDOW]\nWIDTH=64\nHEIGHT=48\n");
    // [var name=f.名前 data=表示] in Shift_JIS: 表 ends in 0x5C.
    work_.Write(folder + "/開始.iet",
                "[&linetag allow=0]\n[var name=f.\x96\xBC\x91\x4F data=\x95\x5C\x8E\xA6]\n[stop]\n");
    ProgramResult r = Run({"--headless", "--frames", "3", "--dump-variables", "vars.json", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string vars = work_.Read("vars.json");
    EXPECT_TRUE(Has(vars, "f.名前", "表示")) << vars;
    EXPECT_TRUE(Has(vars, "s.savepath", Canonical("ゲーム/セーブ"))) << vars;
    EXPECT_TRUE(std::filesystem::is_directory(work_ / "ゲーム/セーブ"));
}

} // namespace
} // namespace vordane
