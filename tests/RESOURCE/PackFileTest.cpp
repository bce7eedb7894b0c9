/*
 * Tests the pack-file layer end to end. Each test writes packs built by MakePack into a temporary
 * game folder, points GameDataPath there and opens names through the pack file, which prefers a
 * loose file over the root pack and otherwise looks in packs named after leading parts of the
 * path. Packs are mounted on first use and kept in the PackRegistry of the current EngineContext,
 * keyed by absolute path; a nested ScopedContext has its own registry. The last test covers the
 * order in which ChooseRootPack picks its candidate.
 */
#include "RESOURCE/PackFile.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/RootPack.h"
#include "SCRIPT/DynamicVariables.h"

#include "PackTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vordane {
namespace {

using test::MakePack;
using test::Pf0Record;
using test::TempDir;
using test::U32;

class PackFileTest : public ::testing::Test {
protected:
    void SetUp() override { CDynamicVariables::Instance().SetString("GameDataPath", dir_.Path()); }

    // The whole content of `name` opened through a fresh engine file, or "<missing>".
    std::string OpenAndRead(const std::string& name) {
        // A fresh factory and file per call, so only the registry carries state between lookups.
        CVdsPackFileFactory factory;
        std::unique_ptr<CFile> file = factory.Create();
        // Open returns true on failure, and a failed open must leave the file closed.
        if (file->Open(name)) {
            EXPECT_FALSE(file->IsOpen());
            return "<missing>";
        }
        std::string out;
        EXPECT_TRUE(file->ReadAll(out));
        return out;
    }

    ScopedContext context_;
    TempDir dir_;
};

TEST_F(PackFileTest, LooseFileShadowsTheRootPack) {
    dir_.Write("root.pfs", MakePack({{"a.txt", "pack"}, {"bg\\x.png", "root-x"}}, PackVersion::kPf2));
    dir_.Write("a.txt", "loose");
    EngineContext::Instance().PackRegistry().SetRootPackPath(dir_ / "root.pfs");
    EXPECT_EQ(OpenAndRead("a.txt"), "loose");
    // Forward and back slashes name the same entry.
    EXPECT_EQ(OpenAndRead("bg/x.png"), "root-x");
    EXPECT_EQ(OpenAndRead("bg\\x.png"), "root-x");
    EXPECT_EQ(OpenAndRead("BG\\X.PNG"), "<missing>"); // entry names are exact bytes
    // With the loose file gone, the same name falls through to the root pack.
    std::filesystem::remove(dir_ / "a.txt");
    EXPECT_EQ(OpenAndRead("a.txt"), "pack");
}

TEST_F(PackFileTest, ShorterPrefixWinsAndMountsOnDemand) {
    dir_.Write("a.pfs", MakePack({{"b\\c.png", "from-a"}}, PackVersion::kPf0));
    dir_.Write("a/b.pfs", MakePack({{"c.png", "from-a-b"}, {"d.png", "only-a-b"}}, PackVersion::kPf1));
    // For a/b/c.png, the shorter prefix a.pfs, with entry b\c.png, answers before a/b.pfs.
    EXPECT_EQ(OpenAndRead("a/b/c.png"), "from-a");
    EXPECT_EQ(OpenAndRead("a/b/d.png"), "only-a-b"); // a.pfs lacks it: the next prefix is tried
    EXPECT_EQ(OpenAndRead("a/b/c.png"), "from-a");   // again, now through the packs already mounted
    EXPECT_EQ(OpenAndRead("a/b/e.png"), "<missing>");
}

TEST_F(PackFileTest, FolderNamedLikeAPackDoesNotHideIt) {
    std::filesystem::create_directories(dir_ / "bg");
    dir_.Write("bg.pfs", MakePack({{"a.png", "in-bg-pfs"}}, PackVersion::kPf2));
    // A folder bg beside bg.pfs does not stop the pack from being used, on first or later opens.
    EXPECT_EQ(OpenAndRead("bg/a.png"), "in-bg-pfs");
    EXPECT_EQ(OpenAndRead("bg/a.png"), "in-bg-pfs");
}

TEST_F(PackFileTest, NonPackFileDoesNotShadowPrefixPfs) {
    dir_.Write("bg", "not a pack at all");
    dir_.Write("bg.pfs", MakePack({{"a.png", "in-bg-pfs"}}, PackVersion::kPf1));
    // The plain file bg is tried as the pack of the prefix and fails to mount, so bg.pfs answers.
    EXPECT_EQ(OpenAndRead("bg/a.png"), "in-bg-pfs");
    EXPECT_EQ(OpenAndRead("bg/a.png"), "in-bg-pfs"); // the failed "bg" is registered now, and still skipped
}

TEST_F(PackFileTest, TruncatedPackThatKeptEntriesIsStillUsed) {
    // A pf0 "bg" promising two records but holding one: the mount fails, the first record stays.
    std::string pf0 = "pf0" + U32(2) + Pf0Record("first.png", 0, 3) + "cut";
    // The one surviving record points at offset 0 and length 3, so it reads the first three bytes
    // of the file, "pf0".
    dir_.Write("bg", pf0);
    dir_.Write("bg.pfs", MakePack({{"first.png", "from-pfs"}, {"other.png", "other"}}, PackVersion::kPf2));
    EXPECT_EQ(OpenAndRead("bg/first.png"), "pf0");
    EXPECT_EQ(OpenAndRead("bg/first.png"), "pf0");
    // "bg" is the pack of the prefix "bg" and lacks this entry, so "bg.pfs" is not consulted: same answer
    // twice.
    EXPECT_EQ(OpenAndRead("bg/other.png"), "<missing>");
    EXPECT_EQ(OpenAndRead("bg/other.png"), "<missing>");
}

TEST_F(PackFileTest, SplitsOnlyAtRealSeparators) {
    // 表 is 95 5C: its trail byte looks like "\" but the pack is named by the whole character.
    dir_.Write("\x95\x5C.pfs", MakePack({{"a.png", "hyou"}}, PackVersion::kPf0));
    dir_.Write("\x95.pfs", MakePack({{"\\a.png", "wrong"}, {"a.png", "wrong"}}, PackVersion::kPf0));
    // The path splits after the whole two-byte character, so 表.pfs is opened and the pack named by
    // its lead byte alone is never reached.
    EXPECT_EQ(OpenAndRead("\x95\x5C\\a.png"), "hyou");
    // The doubled separator leaves an empty part in the list.
    EXPECT_EQ(SplitPackName("\x95\x5C\\a\\\\b", kCharsetShiftJis),
              (std::vector<std::string>{"\x95\x5C", "a", "", "b"}));
}

TEST_F(PackFileTest, PacksAreKeyedByTheirAbsolutePath) {
    TempDir other;
    dir_.Write("bg.pfs", MakePack({{"a.png", "game-one"}}, PackVersion::kPf1));
    other.Write("bg.pfs", MakePack({{"a.png", "game-two"}}, PackVersion::kPf1));
    EXPECT_EQ(OpenAndRead("bg/a.png"), "game-one");
    // After GameDataPath changes, the same name resolves to the other folder's bg.pfs instead of
    // the one mounted first.
    CDynamicVariables::Instance().SetString("GameDataPath", other.Path());
    EXPECT_EQ(OpenAndRead("bg/a.png"), "game-two");
}

TEST_F(PackFileTest, RootPackAppendedToAProgram) {
    std::string program, error;
    // Returns false on success; ChooseRootPack then picks the program file itself, and its pack
    // serves main.iet.
    ASSERT_FALSE(BuildProgramWithPack(MinimalProgram(80), {{"main.iet", "boot"}}, PackVersion::kPf2,
                                      MzLink::kLastFourBytes, program, error));
    dir_.Write("Game.exe", program);
    std::string root = ChooseRootPack("", dir_.Path());
    EXPECT_EQ(std::filesystem::path(root).filename(), "Game.exe");
    EngineContext::Instance().PackRegistry().SetRootPackPath(root);
    EXPECT_EQ(OpenAndRead("main.iet"), "boot");
}

TEST_F(PackFileTest, EntryWindowNeverShowsNeighbouringBytes) {
    std::string entry = "0123456789";
    std::string fill(64, '\xEE');
    dir_.Write("p.pfs", MakePack({{"before", fill}, {"e", entry}, {"after", fill}}, PackVersion::kPf1));
    CVdsPackFile file;
    ASSERT_FALSE(file.Open("p/e"));
    EXPECT_EQ(file.GetSize(), 10);
    // The stored name uses a backslash, although it was opened with a forward slash.
    EXPECT_EQ(file.GetName(), "p\\e");
    std::string buffer(100, '\0');
    // Ten back from the end is the entry's first byte; a 100-byte read gives only the 10 entry
    // bytes.
    ASSERT_EQ(file.Seek(-10, 2), 0);
    EXPECT_EQ(file.Read(buffer.data(), 100), 10u);
    EXPECT_EQ(buffer.substr(0, 10), entry);
    EXPECT_EQ(file.Read(buffer.data(), 100), 0u);
    ASSERT_EQ(file.Seek(2, 0), 0);
    EXPECT_EQ(file.Seek(50, 1), 0); // leaves the entry: succeeds without moving
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.Seek(-1, 0), -1);
    EXPECT_EQ(file.Tell(), 2);

    // The clone must stay a CVdsPackFile and start at 2; it reads after the original is closed,
    // and a second Close of the original gives -1.
    std::unique_ptr<CFile> clone = file.Clone(true);
    ASSERT_NE(dynamic_cast<CVdsPackFile*>(clone.get()), nullptr);
    char c = 0;
    EXPECT_EQ(clone->Read(&c, 1), 1u);
    EXPECT_EQ(c, '2');
    EXPECT_EQ(file.Tell(), 2); // the clone reads on its own
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(clone->Read(&c, 1), 1u);
    EXPECT_EQ(c, '3');
    EXPECT_EQ(file.Close(), -1);
}

TEST_F(PackFileTest, MountAndListThroughTheFile) {
    dir_.Write("Data.pfs", MakePack({{"z", "1"}, {"a", "2"}}, PackVersion::kPf0));
    CVdsPackFile file;
    std::vector<std::string> names;
    EXPECT_FALSE(file.ListEntries("data.pfs", names)); // found case-insensitively on disk
    EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
    // MountPack and ListEntries return false on success; a missing pack gives true.
    EXPECT_TRUE(file.MountPack("none.pfs"));
    // An absolute path mounts and is registered under that path.
    EXPECT_FALSE(file.MountPack(dir_ / "Data.pfs"));
    EXPECT_NE(EngineContext::Instance().PackRegistry().Find(dir_ / "Data.pfs"), nullptr);
}

TEST_F(PackFileTest, RegistryDoesNotLeakBetweenContexts) {
    dir_.Write("p.pfs", MakePack({{"x", "1"}}, PackVersion::kPf0));
    {
        ScopedContext inner;
        CDynamicVariables::Instance().SetString("GameDataPath", dir_.Path());
        EXPECT_EQ(OpenAndRead("p/x"), "1");
        EXPECT_NE(EngineContext::Instance().PackRegistry().Find(dir_ / "p.pfs"), nullptr);
    }
    // Leaving the inner context drops its registry, so the outer one never sees p.pfs.
    EXPECT_EQ(EngineContext::Instance().PackRegistry().Find(dir_ / "p.pfs"), nullptr);
}

// One ChooseRootPack scenario, laid out inside a folder named mygame.
struct RootCase {
    const char* name;
    std::vector<std::string> files;   // relative paths created as small files
    std::vector<std::string> folders; // relative paths created as folders
    std::string gameArg;              // relative to the game folder; empty for none
    std::string expected;             // file name chosen, or empty
};

TEST(RootPackTest, ChoosesInTheDocumentedOrder) {
    const RootCase cases[] = {
        {"GameArgumentFile", {"other.pfs", "root.pfs"}, {}, "other.pfs", "other.pfs"},
        {"ProgramStemFirst", {"Game.exe", "GAME.PFS", "root.pfs", "mygame.pfs"}, {}, "", "GAME.PFS"},
        {"FolderNameNext", {"MyGame.pfs", "root.pfs"}, {}, "", "MyGame.pfs"},
        {"RootPfs", {"root.pfs"}, {}, "", "root.pfs"},
        {"RootPfsUpperCase", {"ROOT.PFS"}, {}, "", "ROOT.PFS"},
        {"FolderNamedRootPfsIgnored", {}, {"root.pfs"}, "", ""},
        {"ProgramItselfLast", {"Game.exe"}, {}, "", "Game.exe"},
        {"TwoProgramsNoStemNoProgram", {"a.exe", "b.exe", "a.pfs"}, {}, "", ""},
        {"GameArgumentFolderIsNotAFile", {"root.pfs"}, {"sub"}, "sub", "root.pfs"},
        {"Nothing", {"readme.txt"}, {}, "", ""},
    };
    // The cases show this order: an existing file named by the game argument, then a .pfs matching
    // the program stem in any case, then one matching the folder name, then root.pfs in any case,
    // then a single program. With two programs nothing is chosen, and folders never count.
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string folder = dir / "mygame";
        std::filesystem::create_directories(folder);
        for (const std::string& f : c.files) {
            dir.Write("mygame/" + f, "MZ");
        }
        for (const std::string& f : c.folders) {
            std::filesystem::create_directories(folder + "/" + f);
        }
        std::string chosen = ChooseRootPack(c.gameArg.empty() ? "" : folder + "/" + c.gameArg, folder);
        if (c.expected.empty()) {
            EXPECT_EQ(chosen, "");
        } else {
            // Compared in canonical form, since the chosen path is absolute with links resolved.
            EXPECT_EQ(chosen, std::filesystem::canonical(folder + "/" + c.expected).string());
        }
    }
}

} // namespace
} // namespace vordane
