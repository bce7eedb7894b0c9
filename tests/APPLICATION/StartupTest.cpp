/*
 * Runs the built vordane program as a child process on temporary game folders with offscreen video
 * and dummy audio drivers, and checks its exit code, stdout and stderr. Most cases use
 * --print-config, whose one-line JSON on stdout shows the resolved paths, the engine arguments and
 * the system.ini values without starting a game. Failure rows check only a substring of stderr.
 * One test closes a live window with SIGTERM once the log file reports it. The last test calls
 * ShowStartupFailure directly with a recording message box to check which boxes appear and in what
 * order.
 */
#include "APPLICATION/Startup.h"
#include "APPLICATION/MessageBox.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vordane {
namespace {

using test::BuiltProgram;
using test::ProgramResult;
using test::RunProgram;
using test::TempDir;

// These strings must match the program's own text exactly: they are searched for in stderr and
// compared with the recorded boxes.
constexpr const char* kDesktopMessage = "デスクトップ解像度が不足しているため起動できません。";
constexpr const char* kStartupErrorMessage =
    "ウィンドウの生成に失敗したか、起動スクリプトの読み込みに失敗したため、エンジンを起動できません。";
constexpr const char* kStartupErrorCaption = "起動エラー";

// The whole program on temporary game folders, with no display.
class StartupTest : public ::testing::Test {
protected:
    // The three variables are appended after the caller's. XDG_DATA_HOME points into the temporary
    // folder, so the fallback save folder lands under dir_/xdg, as the "unwritable falls back" row
    // expects.
    ProgramResult Vordane(std::vector<std::string> args,
                          std::vector<std::pair<std::string, std::string>> env = {}) {
        env.emplace_back("SDL_VIDEODRIVER", "offscreen");
        env.emplace_back("SDL_AUDIODRIVER", "dummy");
        env.emplace_back("XDG_DATA_HOME", dir_ / "xdg");
        return RunProgram(BuiltProgram("vordane"), args, env);
    }
    TempDir dir_;
};

// The expected width is 1024 from the [WINDOWS] section, not 1280 from [WINDOW], and the height
// falls back to 600. The title is kept although SCREEN_SAVER is off, and SaveDataPath equals the
// game folder because SAVEPATH is absent.
TEST_F(StartupTest, PrintConfigReportsTheValues) {
    // The title is UTF-8 read with the Shift_JIS scan: the "!" keeps its last lead byte off the line feed.
    dir_.Write("game/system.ini",
               "[SYSTEM]\nCHARSET=UTF-8\n[WINDOW]\nWIDTH=1280\nSCREEN_SAVER_TITLE=\xE3\x81\x82!\n"
               "[WINDOWS]\nWIDTH=1024\n");
    // Arguments after "--" go to the game: "/s" takes the following "a b" as its value, "-fsr"
    // gets an empty value, and the keys appear sorted, fsr before s.
    ProgramResult r = Vordane({"--print-config", dir_ / "game", "--", "/s", "a b", "-fsr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The program reports canonical absolute paths, so the expected text must be canonical as
    // well.
    std::string game = std::filesystem::canonical(dir_ / "game").string();
    EXPECT_EQ(r.out, "{\"ApplicationArguments\":{\"fsr\":\"\",\"s\":\"a b\"},\"ApplicationPath\":\"" +
                         std::filesystem::canonical(BuiltProgram("vordane")).string() +
                         "\",\"GameDataPath\":\"" + game + "\",\"SaveDataPath\":\"" + game +
                         "\",\"ini.Boot\":\"main.iet\",\"ini.Charset\":\"UTF-8\",\"ini.SavePath\":\"\","
                         "\"ini.Width\":1024,\"ini.Height\":600,\"ini.Fps\":60,\"ini.Frameless\":false,"
                         "\"ini.Resizable\":false,\"ini.FixedAspectRatio\":false,\"ini.SideCut\":false,"
                         "\"ini.ScreenSaver\":false,\"ini.ScreenSaverTitle\":\"\xE3\x81\x82!\","
                         "\"ini.ForceSoftwareRender\":false}\n");
}

TEST_F(StartupTest, MissingSystemIniGivesDefaults) {
    // An unrelated file creates the game folder without a system.ini, so every value falls back to
    // its default, 800x600 among them.
    dir_.Write("game/readme.txt", "");
    ProgramResult r = Vordane({"--print-config", dir_ / "game"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"ini.Width\":800,\"ini.Height\":600"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"ApplicationArguments\":{}"), std::string::npos) << r.out;
}

// With SCREEN_SAVER=1 the game arguments decide the outcome. Preview, in either case, exits with
// no output; configure or no argument prints a notice holding the title; only /s goes on to print
// the config.
TEST_F(StartupTest, ScreenSaverGate) {
    dir_.Write("game/system.ini", "[WINDOW]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=Configure me\n");
    dir_.Write("game/main.iet", "");
    struct Row {
        const char* name;
        std::vector<std::string> engineArgs;
        bool printsConfig;
        bool notice;
    } rows[] = {
        {"preview exits silently", {"/p", "12345"}, false, false},
        {"upper-case preview", {"/P"}, false, false},
        {"configure shows the notice", {"/c"}, false, true},
        {"no argument shows the notice", {}, false, true},
        {"run request runs", {"/s"}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"--print-config", dir_ / "game", "--"};
        args.insert(args.end(), row.engineArgs.begin(), row.engineArgs.end());
        ProgramResult r = Vordane(args);
        // Every row exits with 0, even those that never reach the config output.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(!r.out.empty(), row.printsConfig) << r.out;
        // The notice is recognised by the configured title appearing on stderr.
        EXPECT_EQ(r.err.find("Configure me") != std::string::npos, row.notice) << r.err;
    }
}

// Exit code 1 marks a game that cannot start, and 2 marks a bad command line. noboot names a boot
// script that is never written, wide has its boot script so only the width fails, and "none" is
// never created.
TEST_F(StartupTest, FailuresExitNonZeroWithTheirReason) {
    dir_.Write("noboot/system.ini", "[SYSTEM]\nBOOT=start.iet\n");
    dir_.Write("wide/system.ini", "[WINDOW]\nWIDTH=20000\n");
    dir_.Write("wide/main.iet", "");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* stderrHas;
    } rows[] = {
        {"missing boot script", {"--headless", dir_ / "noboot"}, 1, "start.iet"},
        {"start-up error caption",
         {"--headless", dir_ / "noboot"},
         1,
         "\xE8\xB5\xB7\xE5\x8B\x95\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"},
        {"width out of range", {"--headless", dir_ / "wide"}, 1, "WIDTH=20000"},
        {"missing game", {"--headless", dir_ / "none"}, 1, "game not found"},
        {"unknown launcher option", {"--fast", dir_ / "wide"}, 2, "unknown option --fast"},
        {"bad renderer", {"--renderer=vulkan"}, 2, "--renderer"},
        {"unrepresentable argument", {"--print-config", dir_ / "wide", "--", "a '\" b"}, 2, "quote"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramResult r = Vordane(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode);
        // Only a substring is checked, so the message may carry more text around it.
        EXPECT_NE(r.err.find(row.stderrHas), std::string::npos) << r.err;
    }
}

// A SAVEPATH of ..\save resolves to a sibling of the game folder. A file named blocker stops the
// folder from being made, so the save path falls back to xdg/vordane/<game folder name>. No
// SAVEPATH means the game folder itself, and --save-dir given before --print-config overrides all
// of these.
TEST_F(StartupTest, SaveFolders) {
    dir_.Write("games/sibling/system.ini", "[SYSTEM]\nSAVEPATH=..\\save\n");
    dir_.Write("games/blocked/system.ini", "[SYSTEM]\nSAVEPATH=blocker\n");
    dir_.Write("games/blocked/blocker", "a file where the folder should be");
    dir_.Write("games/plain/system.ini", "");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string expected;
    } rows[] = {
        {"sibling of the game folder", {"--print-config", dir_ / "games/sibling"}, dir_ / "games/save"},
        {"unwritable falls back", {"--print-config", dir_ / "games/blocked"}, dir_ / "xdg/vordane/blocked"},
        {"game folder by default", {"--print-config", dir_ / "games/plain"}, dir_ / "games/plain"},
        {"--save-dir overrides",
         {"--save-dir", dir_ / "mine", "--print-config", dir_ / "games/plain"},
         dir_ / "mine"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramResult r = Vordane(row.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // weakly_canonical also accepts a path whose tail may not exist, and it gives the same
        // spelling the program prints.
        std::string expected = std::filesystem::weakly_canonical(row.expected).string();
        EXPECT_NE(r.out.find("\"SaveDataPath\":\"" + expected + "\""), std::string::npos) << r.out;
        // The chosen save folder must exist once the program has run.
        EXPECT_TRUE(std::filesystem::is_directory(expected));
    }
}

// Japanese folder names are host paths, never script text; SAVEPATH is script text in the game's charset.
TEST_F(StartupTest, SaveFoldersBelowJapaneseFolderNames) {
    const std::string sakura = "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89";    // さくら
    const std::string kanji = "\xE6\xA1\x9C\xE8\x8A\xB1";                 // 桜花
    const std::string seebuUtf8 = "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"; // セーブ
    // Shift_JIS bytes that the rows expect to arrive as the seebuUtf8 folder name.
    const std::string seebuSjis = "\x83\x5A\x81\x5B\x83\x75";
    const std::string data = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"; // データ
    struct Row {
        const char* name;
        std::string game;
        std::string ini;
        std::string expected;
    } rows[] = {
        {"kana, Shift_JIS", "kana-sjis/" + sakura, "[SYSTEM]\nSAVEPATH=save\n",
         "kana-sjis/" + sakura + "/save"},
        {"kana, UTF-8", "kana-utf8/" + sakura, "[SYSTEM]\nCHARSET=utf-8\nSAVEPATH=save\n",
         "kana-utf8/" + sakura + "/save"},
        {"kanji, Shift_JIS", "kanji/" + kanji, "[SYSTEM]\nSAVEPATH=save\n", "kanji/" + kanji + "/save"},
        {"kana, sibling", "up/" + sakura, "[SYSTEM]\nSAVEPATH=..\\save\n", "up/save"},
        {"kanji, UTF-8 sibling", "up8/" + kanji, "[SYSTEM]\nCHARSET=UTF-8\nSAVEPATH=..\\save\n", "up8/save"},
        {"Shift_JIS SAVEPATH", "named-sjis/" + sakura, "[SYSTEM]\nSAVEPATH=" + seebuSjis + "\n",
         "named-sjis/" + sakura + "/" + seebuUtf8},
        // データ: its last byte is no Shift_JIS lead byte, so the line feed stays (system.ini is always
        // scanned as Shift_JIS).
        {"UTF-8 SAVEPATH", "named-utf8/" + kanji, "[SYSTEM]\nCHARSET=utf-8\nSAVEPATH=" + data + "\n",
         "named-utf8/" + kanji + "/" + data},
        {"Shift_JIS SAVEPATH beside a kana folder", "beside/" + sakura,
         "[SYSTEM]\nSAVEPATH=..\\" + seebuSjis + "\n", "beside/" + seebuUtf8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes under its own top folder, so the entry count below sees only this row's
        // files.
        dir_.Write(row.game + "/system.ini", row.ini);
        ProgramResult r = Vordane({"--print-config", dir_ / row.game});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string expected = std::filesystem::weakly_canonical(dir_ / row.expected).string();
        EXPECT_NE(r.out.find("\"SaveDataPath\":\"" + expected + "\""), std::string::npos) << r.out;
        EXPECT_TRUE(std::filesystem::is_directory(expected));
        // Nothing else was made beside the game folder or in it.
        std::filesystem::path top = std::filesystem::path(dir_ / row.game).parent_path();
        size_t entries = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(top);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            ++entries;
        }
        // For "up/" + sakura with ..\save, top holds the sakura folder, its system.ini and
        // up/save, which makes 3. A stray extra folder would raise the count.
        EXPECT_EQ(entries, 3u) << "only the game folder, its system.ini and the save folder";
    }
}

// Calls RunProgram directly, so only the two driver variables are set here. The log file is the
// only way to see that the window exists.
TEST_F(StartupTest, WindowStaysOpenUntilClosed) {
    dir_.Write("game/system.ini", "[WINDOW]\nWIDTH=320\nHEIGHT=240\n");
    // The script stops and waits: only closing the window ends the program.
    dir_.Write("game/main.iet", "[&linetag allow=0]\n[stop]\n");
    std::string log = dir_ / "log.txt";
    ProgramResult r =
        RunProgram(BuiltProgram("vordane"), {"--log-file", log, dir_ / "game"},
                   {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}}, [&](pid_t pid) {
                       // Wait for the window, then ask the program to quit as a desktop would.
                       for (int i = 0; i < 600; ++i) {
                           std::ifstream in(log);
                           std::string text((std::istreambuf_iterator<char>(in)), {});
                           if (text.find("window created 320x240") != std::string::npos) {
                               break;
                           }
                           std::this_thread::sleep_for(std::chrono::milliseconds(50));
                       }
                       // SIGTERM is sent even if the line never appeared, so the test cannot hang;
                       // the log check below then fails. An exit code of 0 means the signal is
                       // handled as a normal quit.
                       kill(pid, SIGTERM);
                   });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(dir_.Read("log.txt").find("window created 320x240"), std::string::npos);
}

TEST_F(StartupTest, HelpAndVersion) {
    ProgramResult help = Vordane({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--print-config"), std::string::npos);
    ProgramResult version = Vordane({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(version.out.rfind("vordane ", 0), 0u);
}

} // namespace
} // namespace vordane

namespace vordane {
namespace {

// A game written in Shift_JIS whose boot script is stored on disk under its UTF-8 name.
TEST(StartupFixtureTest, ShiftJisGameStarts) {
    // The fixture is read from the source tree, and --save-dir gives each run a temporary save
    // folder instead of the default one.
    std::string game = std::string(VORDANE_SOURCE_DIR) + "/tests/fixtures/sjis-game";
    test::TempDir saves;
    ProgramResult config =
        RunProgram(BuiltProgram("vordane"), {"--save-dir", saves.Path(), "--print-config", game});
    ASSERT_EQ(config.exitCode, 0) << config.err;
    // "開始.iet" and "表示テスト", converted from Shift_JIS to UTF-8.
    EXPECT_NE(config.out.find("\"ini.Boot\":\"\xE9\x96\x8B\xE5\xA7\x8B.iet\""), std::string::npos)
        << config.out;
    EXPECT_NE(
        config.out.find(
            "\"ini.ScreenSaverTitle\":\"\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\""),
        std::string::npos)
        << config.out;
    // The game stops at its first page; ten frames show it starts and runs.
    ProgramResult run = RunProgram(BuiltProgram("vordane"),
                                   {"--save-dir", saves.Path(), "--headless", "--frames", "10", game});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The software back end draws at one size: a logical screen larger than the desktop cannot start.
TEST_F(StartupTest, ScreenLargerThanTheDesktopCannotStart) {
    // Both dimensions are far too large for the offscreen desktop, and it also has a boot script,
    // so the failure comes from the screen size.
    dir_.Write("huge/system.ini", "[WINDOW]\nWIDTH=16000\nHEIGHT=12000\n");
    dir_.Write("huge/main.iet", "[&linetag allow=0]\n[stop]\n");
    ProgramResult r = RunProgram(BuiltProgram("vordane"), {dir_ / "huge"},
                                 {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(r.exitCode, 1);
    // The desktop message is a box of its own (written to stderr as every box is), before the start-up
    // error box.
    size_t desktop = r.err.find("vordane: " + std::string(kDesktopMessage) + "\n");
    size_t startup = r.err.find("vordane: error: " + std::string(kStartupErrorCaption) + ": ");
    EXPECT_NE(desktop, std::string::npos) << r.err;
    EXPECT_NE(startup, std::string::npos) << r.err;
    EXPECT_LT(desktop, startup) << r.err;
}

// The boxes of a failed start-up, as a fake message box sees them.
TEST(StartupFailureTest, DesktopMessageComesFirstInItsOwnBox) {
    struct Box {
        std::string text, caption;
        bool error;
    };
    // Records every Show call in order, replacing any real box.
    class CRecordingBox : public IMessageBox {
    public:
        void Show(const std::string& text, const std::string& caption, bool error) override {
            boxes.push_back({text, caption, error});
        }
        std::vector<Box> boxes;
    };
    // The desktop box has no caption and is not an error, while the start-up box is an error with
    // its caption.
    const Box desktopBox{kDesktopMessage, "", false};
    const Box startupBox{kStartupErrorMessage, kStartupErrorCaption, true};
    struct Row {
        const char* name;
        bool desktopTooSmall;
        std::vector<Box> expected;
    } rows[] = {
        {"desktop too small", true, {desktopBox, startupBox}},
        {"any other failure", false, {startupBox}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CRecordingBox box;
        // Each box is also echoed to stderr, so capturing keeps the test output quiet.
        // GetCapturedStderr ends the capture, and its text is discarded.
        testing::internal::CaptureStderr();
        ShowStartupFailure(row.desktopTooSmall, box);
        testing::internal::GetCapturedStderr();
        // Checking the count first keeps the index loop inside both vectors.
        ASSERT_EQ(box.boxes.size(), row.expected.size());
        for (size_t i = 0; i < box.boxes.size(); ++i) {
            EXPECT_EQ(box.boxes[i].text, row.expected[i].text);
            EXPECT_EQ(box.boxes[i].caption, row.expected[i].caption);
            EXPECT_EQ(box.boxes[i].error, row.expected[i].error);
        }
    }
}

} // namespace
} // namespace vordane
