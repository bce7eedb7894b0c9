/*
 * Runs the built vordane-pack command-line tool as a child process and checks its create, list,
 * extract and verify commands on temporary game folders, comparing the results with what
 * CPackRegistry mounts. RunTool captures stdout through popen, stderr through a scratch file, and
 * the exit status; Quote keeps arbitrary paths intact on the shell command line. Further tests
 * boot the vordane player and the root-pack file factory from an archive made by the tool. They
 * also cover volumes, packs inside programs, damaged archives, names that leave the output folder,
 * skipped files, usage errors and Shift_JIS name conversion.
 */
#include "APPLICATION/EngineContext.h"
#include "RESOURCE/PackFile.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/RootPack.h"
#include "SCRIPT/DynamicVariables.h"

#include "PackTestUtil.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::MakePack;
using test::Str;
using test::TempDir;
using test::U32;

struct ToolResult {
    // The code stays -1 when popen fails or the child does not exit normally.
    int code = -1;
    std::string out;
    std::string err;
};

// Wraps the string in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs the built vordane-pack with `args`, capturing stdout, stderr and the exit code.
ToolResult RunTool(const std::vector<std::string>& args, const TempDir& scratch) {
    std::string command = Quote(std::string(VORDANE_BINARY_DIR) + "/vordane-pack");
    for (const std::string& a : args) {
        command += " " + Quote(a);
    }
    // stderr goes to a file in the scratch folder so it never mixes with stdout in the pipe; stdin
    // comes from /dev/null.
    command += " 2>" + Quote(scratch / "stderr.txt") + " </dev/null";
    ToolResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.out.append(buffer, got);
    }
    // stderr is read only after pclose has waited for the child, so the file is complete by then.
    int status = pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = scratch.Read("stderr.txt");
    return result;
}

// A small game folder: a boot script, a nested image and a Japanese file name.
void WriteGame(const TempDir& dir, const std::string& folder) {
    // The four files are 8, 9, 6 and 6 bytes, the sizes kListing expects.
    dir.Write(folder + "/main.iet", "[title]\n");
    dir.Write(folder + "/system.ini", "[SYSTEM]\n");
    dir.Write(folder + "/image/bg01.png", std::string("\x89PNG\0\xEE", 6));
    dir.Write(folder + "/\xE8\xA1\xA8/\xE3\x82\xA2.txt", "hyou-a"); // 表/ア.txt in UTF-8
}

// One line per entry: the name with backslash separators, a tab and the size, in byte order. The
// Japanese name is printed in UTF-8, although the default create stores it in Shift_JIS, as the
// registry check at the end of the round trip shows.
const char kListing[] = "image\\bg01.png\t6\n"
                        "main.iet\t8\n"
                        "system.ini\t9\n"
                        "\xE8\xA1\xA8\\\xE3\x82\xA2.txt\t6\n";

class PackToolTest : public ::testing::TestWithParam<const char*> {
protected:
    TempDir dir_;
};

TEST_P(PackToolTest, CreateListExtractVerifyRoundTrip) {
    WriteGame(dir_, "game");
    // The parameter is the magic string. It is passed as the --version value and expected as the
    // archive's first three bytes.
    ToolResult created = RunTool({"create", "--version", GetParam(), dir_ / "out.pfs", dir_ / "game"}, dir_);
    ASSERT_EQ(created.code, 0) << created.err;
    EXPECT_EQ(dir_.Read("out.pfs").substr(0, 3), GetParam());

    ToolResult listed = RunTool({"list", dir_ / "out.pfs"}, dir_);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out, kListing);

    ToolResult verified = RunTool({"verify", dir_ / "out.pfs"}, dir_);
    // stdout is shown on failure because verify reports its problems there.
    EXPECT_EQ(verified.code, 0) << verified.out;

    ToolResult extracted = RunTool({"extract", dir_ / "out.pfs", dir_ / "copy"}, dir_);
    EXPECT_EQ(extracted.code, 0) << extracted.err;
    // Extraction turns backslashes back into folders and names back into UTF-8, so every file
    // equals its source.
    for (const char* rel : {"main.iet", "system.ini", "image/bg01.png", "\xE8\xA1\xA8/\xE3\x82\xA2.txt"}) {
        EXPECT_EQ(dir_.Read(std::string("copy/") + rel), dir_.Read(std::string("game/") + rel)) << rel;
    }

    // The engine sees Shift_JIS names: 表 is 95 5C, ア is 83 41.
    CPackRegistry registry;
    ASSERT_FALSE(registry.Mount(dir_ / "out.pfs", false));
    ASSERT_NE(registry.Find(dir_ / "out.pfs")->count("\x95\x5C\\\x83\x41.txt"), 0u);
}

// Runs the round trip once for each of the three pack versions.
INSTANTIATE_TEST_SUITE_P(Versions, PackToolTest, testing::Values("pf0", "pf1", "pf2"));

TEST(PackToolMiscTest, Utf8NamesAreStoredAsGiven) {
    TempDir dir;
    WriteGame(dir, "game");
    // With --utf8-names the names are stored as the UTF-8 bytes found on disk, and list with the
    // same flag prints the same listing as the default does.
    ASSERT_EQ(RunTool({"create", "--utf8-names", dir / "u.pfs", dir / "game"}, dir).code, 0);
    CPackRegistry registry;
    ASSERT_FALSE(registry.Mount(dir / "u.pfs", false));
    EXPECT_NE(registry.Find(dir / "u.pfs")->count("\xE8\xA1\xA8\\\xE3\x82\xA2.txt"), 0u);
    EXPECT_EQ(RunTool({"list", "--utf8-names", dir / "u.pfs"}, dir).out, kListing);
}

TEST(PackToolMiscTest, PackedGameResolvesThroughTheRootPack) {
    TempDir dir;
    WriteGame(dir, "src");
    std::filesystem::create_directories(dir / "shipped");
    ASSERT_EQ(RunTool({"create", dir / "shipped/root.pfs", dir / "src"}, dir).code, 0);

    ScopedContext context;
    // With no explicit choice, ChooseRootPack finds root.pfs in the folder and returns its
    // canonical path.
    std::string root = ChooseRootPack("", dir / "shipped");
    ASSERT_EQ(root, std::filesystem::canonical(dir / "shipped/root.pfs").string());
    CDynamicVariables::Instance().SetString("GameDataPath", dir / "shipped");
    EngineContext::Instance().PackRegistry().SetRootPackPath(root);
    CVdsPackFileFactory factory;
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"main.iet", "[title]\n"},
                                                          {"system.ini", "[SYSTEM]\n"},
                                                          {"image/bg01.png", std::string("\x89PNG\0\xEE", 6)},
                                                          {"\x95\x5C\\\x83\x41.txt", "hyou-a"}}) {
        std::unique_ptr<CFile> file = factory.Create();
        // Open returns false on success. The forward-slash name "image/bg01.png" reaches the entry
        // stored as image\bg01.png, and the Shift_JIS name is opened by its raw bytes.
        ASSERT_FALSE(file->Open(name)) << name;
        std::string content;
        EXPECT_TRUE(file->ReadAll(content));
        EXPECT_EQ(content, bytes);
    }
}

// The whole player on a game shipped as one archive made by the tool: no loose file at all.
TEST(PackToolMiscTest, PackedGameBootsFromTheArchiveAlone) {
    TempDir dir;
    const std::string fixture = std::string(VORDANE_SOURCE_DIR) + "/tests/fixtures/sjis-game";
    std::filesystem::create_directories(dir / "shipped");
    std::filesystem::create_directories(dir / "named");
    std::filesystem::create_directories(dir / "empty");
    ASSERT_EQ(RunTool({"create", dir / "shipped/root.pfs", fixture}, dir).code, 0);
    // The same archive is offered in two ways: as a folder holding root.pfs and as the path of a
    // .pfs file.
    std::filesystem::copy_file(dir / "shipped/root.pfs", dir / "named/game.pfs");
    const std::vector<std::pair<std::string, std::string>> env{
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_DATA_HOME", dir / "xdg"}};
    auto vordane = [&](std::vector<std::string> args) {
        // Every run gets a --save-dir inside the temporary folder.
        args.insert(args.begin(), {"--save-dir", dir / "saves"});
        return test::RunProgram(test::BuiltProgram("vordane"), args, env);
    };
    // "開始.iet" from the packed system.ini, converted to UTF-8.
    const std::string boot = "\"ini.Boot\":\"\xE9\x96\x8B\xE5\xA7\x8B.iet\"";
    for (const std::string& game : {dir / "shipped", dir / "named/game.pfs"}) {
        SCOPED_TRACE(game);
        test::ProgramResult config = vordane({"--print-config", game});
        ASSERT_EQ(config.exitCode, 0) << config.err;
        EXPECT_NE(config.out.find(boot), std::string::npos) << config.out;
        // Thirty headless frames must end with exit code 0.
        test::ProgramResult run = vordane({"--headless", "--frames", "30", game});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    // A folder with neither an archive nor loose files must fail to start.
    EXPECT_NE(vordane({"--headless", "--frames", "30", dir / "empty"}).exitCode, 0);
}

TEST(PackToolMiscTest, ReadsVolumesAndProgramsAsTheEngineMounts) {
    TempDir dir;
    dir.Write("data.pfs", MakePack({{"a", "main-a"}, {"b", "main-b"}}, PackVersion::kPf0));
    dir.Write("data.pfs.003", MakePack({{"b", "vol-b"}, {"c", "vol-c"}}, PackVersion::kPf2));
    // b shows 5 bytes because "vol-b" from volume .003 overrides "main-b" (6 bytes), and c exists
    // only in the volume, so the tool mounts volumes the way the registry does.
    EXPECT_EQ(RunTool({"list", dir / "data.pfs"}, dir).out, "a\t6\nb\t5\nc\t5\n");
    EXPECT_EQ(RunTool({"verify", dir / "data.pfs"}, dir).code, 0);
    ASSERT_EQ(RunTool({"extract", dir / "data.pfs", dir / "x"}, dir).code, 0);
    EXPECT_EQ(dir.Read("x/b"), "vol-b");

    std::string program, error;
    ASSERT_FALSE(BuildProgramWithPack(MinimalProgram(), {{"m", "in-program"}}, PackVersion::kPf1,
                                      MzLink::kHeaderWord, program, error));
    dir.Write("Game.exe", program);
    // The tool finds the pack inside Game.exe through the MZ header word; "in-program" is 10
    // bytes.
    EXPECT_EQ(RunTool({"list", dir / "Game.exe"}, dir).out, "m\t10\n");
    EXPECT_EQ(RunTool({"verify", dir / "Game.exe"}, dir).code, 0);
    ASSERT_EQ(RunTool({"extract", dir / "Game.exe", dir / "y"}, dir).code, 0);
    EXPECT_EQ(dir.Read("y/m"), "in-program");
}

TEST(PackToolMiscTest, VerifyNamesWhatIsWrong) {
    TempDir dir;
    // The file is 3 + 4 + 21 = 28 bytes, but its entry claims 1000 bytes from offset 3.
    dir.Write("past.pfs", "pf1" + U32(21) + U32(0) + U32(1) + Str("a") + U32(3) + U32(1000));
    ToolResult past = RunTool({"verify", dir / "past.pfs"}, dir);
    EXPECT_EQ(past.code, 1);
    EXPECT_NE(past.out.find("runs past the end"), std::string::npos) << past.out;

    // "pfX" is no pack magic, and list fails on it as well.
    dir.Write("magic.pfs", "pfX" + U32(0));
    ToolResult magic = RunTool({"verify", dir / "magic.pfs"}, dir);
    EXPECT_EQ(magic.code, 1);
    EXPECT_NE(magic.out.find("no pack magic"), std::string::npos) << magic.out;
    EXPECT_EQ(RunTool({"list", dir / "magic.pfs"}, dir).code, 1);

    EXPECT_EQ(RunTool({"verify", dir / "missing.pfs"}, dir).code, 1);
}

TEST(PackToolMiscTest, ExtractRefusesNamesThatLeaveTheFolder) {
    TempDir dir;
    // Four names try to leave out/: a parent step, a leading backslash, a path that climbs twice
    // after one step in, and a path through a symlink to elsewhere/.
    dir.Write("evil.pfs", MakePack({{"..\\escaped.txt", "bad"},
                                    {"\\rooted.txt", "bad"},
                                    {"ok\\..\\..\\x.txt", "bad"},
                                    {"link\\through.txt", "bad"},
                                    {"good.txt", "good"}},
                                   PackVersion::kPf2));
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "out/link");
    ToolResult r = RunTool({"extract", dir / "evil.pfs", dir / "out"}, dir);
    // The refusals give exit code 1, yet good.txt is still written.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(dir.Read("out/good.txt"), "good");
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/through.txt"));
    EXPECT_NE(r.err.find("refusing"), std::string::npos);
}

TEST(PackToolMiscTest, ExtractOfADamagedArchiveExtractsWhatItCanAndFails) {
    TempDir dir;
    // One entry "a" at offset 3 that claims 1000 bytes of a 28-byte file.
    dir.Write("past.pfs", "pf1" + U32(21) + U32(0) + U32(1) + Str("a") + U32(3) + U32(1000));
    ToolResult r = RunTool({"extract", dir / "past.pfs", dir / "out"}, dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("runs past the end"), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "out/a"), 25u); // the bytes that exist from offset 3
}

TEST(PackToolMiscTest, CreateSkipsLinksOutOfTheFolderAndControlCharacterNames) {
    TempDir dir;
    dir.Write("outside/secret.txt", "secret");
    dir.Write("g/a.txt", "a");
    dir.Write("g/inner/b.txt", "bb");
    dir.Write("g/tab\tname.txt", "t");
    dir.Write("g/new\nline.txt", "n");
    dir.Write("g/del\x7F.txt", "d");
    // A relative link that climbs out of g.
    std::filesystem::create_symlink("../outside/secret.txt", dir / "g/out.txt");
    // An absolute link to a file outside g.
    std::filesystem::create_symlink(dir / "outside/secret.txt", dir / "g/absolute.txt");
    std::filesystem::create_symlink("inner/b.txt", dir / "g/in.txt"); // stays inside: stored as in.txt
    ToolResult created = RunTool({"create", dir / "o.pfs", dir / "g"}, dir);
    ASSERT_EQ(created.code, 0) << created.err;
    // Exactly the three files that belong to the folder, each on one line.
    EXPECT_EQ(RunTool({"list", dir / "o.pfs"}, dir).out, "a.txt\t1\nin.txt\t2\ninner\\b.txt\t2\n");
    // Five skips are expected: the two outward links and the names containing a tab, a newline and
    // DEL.
    size_t skipped = 0;
    for (size_t at = 0; (at = created.err.find("skipping", at)) != std::string::npos; ++at) {
        ++skipped;
    }
    EXPECT_EQ(skipped, 5u) << created.err;
    // Control characters in messages are written as \xNN, so the tab appears as \x09 and never
    // raw.
    EXPECT_NE(created.err.find("tab\\x09name.txt"), std::string::npos) << created.err;
    EXPECT_EQ(created.err.find('\t'), std::string::npos) << created.err;
}

TEST(PackToolMiscTest, HelpAndUsage) {
    TempDir dir;
    // Each command's --help exits 0 and names that command.
    for (const char* command : {"create", "list", "extract", "verify"}) {
        ToolResult help = RunTool({command, "--help"}, dir);
        EXPECT_EQ(help.code, 0) << command;
        EXPECT_NE(help.out.find(std::string("vordane-pack ") + command), std::string::npos) << command;
    }
    EXPECT_EQ(RunTool({"--help"}, dir).code, 0);
    // Usage errors exit 2: an unknown command, list without an archive, and an unknown version.
    EXPECT_EQ(RunTool({"bogus"}, dir).code, 2);
    EXPECT_EQ(RunTool({"list"}, dir).code, 2);
    EXPECT_EQ(RunTool({"create", "--version", "pf9", "a", "b"}, dir).code, 2);
}

TEST(PackToolMiscTest, CreateRefusesNamesShiftJisCannotHold) {
    TempDir dir;
    dir.Write("g/\xF0\x9F\x98\x80.txt", "emoji"); // U+1F600 has no Shift_JIS form
    ToolResult r = RunTool({"create", dir / "o.pfs", dir / "g"}, dir);
    // Exit code 1, a hint naming --utf8-names, and no archive left behind.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--utf8-names"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "o.pfs"));
    // Stored as UTF-8, the same name is accepted.
    EXPECT_EQ(RunTool({"create", "--utf8-names", dir / "o.pfs", dir / "g"}, dir).code, 0);
}

} // namespace
} // namespace vordane
