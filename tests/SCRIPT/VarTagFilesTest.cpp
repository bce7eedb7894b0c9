/*
 * Tests the file queries of the var tag, file_crc and file_exist, against real files on disk
 * through CResolverScriptFiles and the engine's pack registry. SetUp points GameDataPath at a
 * temporary game folder, builds the resolver over a sibling save folder and gives it to a fake
 * host. Run then builds a [var name=r ...] block, runs VarTag and returns what r holds afterwards.
 * A separate test converts a file's modification time to local time through the real wall clock
 * with TZ forced to UTC.
 */
#include "SCRIPT/VarTag.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/PackTestUtil.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/FakeVarTagHost.h"
#include "SCRIPT/Posix/ScriptFiles.h"
#include "SCRIPT/Posix/SystemClock.h"
#include "SCRIPT/ScriptBlock.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace vordane {
namespace {

using testing_support::CFakeVarTagHost;

// A game folder and a save folder under a fresh temporary directory, with the real file queries.
class VarTagFilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir_.Write("game/Data/.keep", "");
        dir_.Write("save/.keep", "");
        // GameDataPath is a process-wide dynamic variable, so each test sets it to its own
        // temporary game folder before any query runs.
        CDynamicVariables::Instance().SetString("GameDataPath", dir_ / "game");
        files_ = std::make_unique<CResolverScriptFiles>(dir_ / "save", 0);
        host_.files = files_.get();
    }

    void Write(const std::string& path, const std::string& bytes) { dir_.Write(path, bytes); }
    std::string Run(std::map<std::string, std::string> params) {
        CScriptBlock block;
        block.type = CScriptBlock::kTag;
        block.command = "var";
        params["name"] = "r";
        block.parameters = std::move(params);
        host_.vars.StoreDirect("r", "99999"); // equal to no result, as text or as number
        VarTag(host_, block, false);
        return host_.vars.GetString("r");
    }

    // Members are destroyed in reverse order, so the resolver and the temporary folder go away
    // before the context that holds the pack registry.
    ScopedContext context_;
    test::TempDir dir_;
    std::unique_ptr<CResolverScriptFiles> files_;
    CFakeVarTagHost host_;
};

// Lookups accept backslashes or slashes and ignore case. caps=1 gives uppercase hex and zerox=1
// adds 0x, while caps=0 leaves the hex lowercase. A missing file or a folder stores an empty
// string over the preloaded value.
TEST_F(VarTagFilesTest, FileCrc) {
    Write("game/Data/check.txt", "123456789");
    Write("game/empty.bin", "");
    // The pattern mixes i with i>>12, so successive 4 KiB blocks differ, and the size is 3 MiB
    // plus an odd 5 bytes. The expected value is zlib's crc32 of the whole buffer, printed as
    // unpadded lowercase hex like the results above.
    std::string big(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 131 + (i >> 12));
    }
    Write("game/big.bin", big);
    char expectedBig[16];
    std::snprintf(expectedBig, sizeof expectedBig, "%lx",
                  crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size())));

    // "123456789" is the standard CRC-32 check input, and cbf43926 is its check value.
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data\\check.txt"}}), "cbf43926");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "data\\CHECK.TXT"}, {"caps", "1"}}), "CBF43926");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data/check.txt"}, {"zerox", "1"}}), "0xcbf43926");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data/check.txt"}, {"zerox", "1"}, {"caps", "0"}}),
              "0xcbf43926");
    // The CRC of no bytes is 0, and it is printed as "0" without padding.
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "empty.bin"}}), "0");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "big.bin"}}), expectedBig);
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "missing.bin"}}), "");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data"}}), ""); // a folder is not a file
}

// Without save=1 only the game folder is searched, and with save=1 only the save folder. A
// relative ".." step leaves the game folder, so the save file is found through it. A folder name
// answers 0.
TEST_F(VarTagFilesTest, FileExistInGameOrSaveFolder) {
    Write("game/Data/a.png", "x");
    Write("save/slot1.dat", "y");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "data\\A.PNG"}}), "1");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "data\\A.PNG"}, {"save", "1"}}), "0");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "slot1.dat"}, {"save", "1"}}), "1");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "slot1.dat"}}), "0");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "..\\save\\slot1.dat"}}), "1"); // not confined
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "Data"}}), "0");
}

// Entries of the root pack appear at top level (bg\x.png). A pack in the game folder acts as a
// folder named after the pack without its extension (se\hit.ogg). file_crc reads pack contents
// just as it reads loose files.
TEST_F(VarTagFilesTest, PackEntriesCount) {
    Write("game/root.pfs", test::MakePack({{"bg\\x.png", "123456789"}, {"top.txt", "t"}}, PackVersion::kPf2));
    EngineContext::Instance().PackRegistry().SetRootPackPath(dir_ / "game/root.pfs");
    Write("game/se.pfs", test::MakePack({{"hit.ogg", "h"}}, PackVersion::kPf1));
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "bg\\x.png"}}), "1");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "bg/x.png"}}), "1");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "se\\hit.ogg"}}), "1");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "bg\\x.png"}}), "cbf43926");
    // From the save folder the root pack still takes part; packs of the game folder do not.
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "top.txt"}, {"save", "1"}}), "1");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "se\\hit.ogg"}, {"save", "1"}}), "0");
    EXPECT_EQ(Run({{"system", "file_exist"}, {"file", "none.txt"}, {"save", "1"}}), "0");
}

// With save=1 the whole lookup runs from the save folder: its loose files and its packs, and the root pack.
TEST_F(VarTagFilesTest, FileExistFromTheSaveFolderTriesItsPacks) {
    // Each pack inside the save folder, including one in a subfolder, acts as a folder of the same
    // name: save/sub/old.pfs exposes sub\old\slot3.dat. Entry paths inside a pack may use either
    // slash, and the pack's name matches without regard to case.
    Write("game/root.pfs", test::MakePack({{"top.txt", "t"}}, PackVersion::kPf2));
    EngineContext::Instance().PackRegistry().SetRootPackPath(dir_ / "game/root.pfs");
    Write("save/slots.pfs", test::MakePack({{"slot1.dat", "a"}, {"sub\\slot2.dat", "b"}}, PackVersion::kPf1));
    Write("save/sub/old.pfs", test::MakePack({{"slot3.dat", "c"}}, PackVersion::kPf0));
    Write("game/se.pfs", test::MakePack({{"hit.ogg", "h"}}, PackVersion::kPf1));
    struct Row {
        const char* file;
        bool save;
        const char* expected;
    } rows[] = {
        {"slots\\slot1.dat", true, "1"},    {"slots/sub/slot2.dat", true, "1"},
        {"sub\\old\\slot3.dat", true, "1"}, {"SLOTS\\slot1.dat", true, "1"},
        {"slots\\none.dat", true, "0"},     {"top.txt", true, "1"},
        {"se\\hit.ogg", true, "0"},         {"slots\\slot1.dat", false, "0"},
        {"se\\hit.ogg", false, "1"},
    };
    // Every row runs against the same fixture, and SCOPED_TRACE labels a failure with the file and
    // whether save=1 was set.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.save ? " save=1" : ""));
        std::map<std::string, std::string> params = {{"system", "file_exist"}, {"file", row.file}};
        if (row.save) {
            params["save"] = "1";
        }
        EXPECT_EQ(Run(params), row.expected);
    }
}

// The modification time is set with utimes, then read back through a case-insensitive name in the
// save folder. It is converted with TZ=UTC so the expected fields do not depend on the machine's
// zone. A missing file gives no time, and the real clock's Now must lie past the fixed stamp.
TEST_F(VarTagFilesTest, FileUpdateTimeInLocalTime) {
    Write("save/slot1.dat", "y");
    const std::string path = dir_ / "save/slot1.dat";
    struct timeval times[2] = {{1307281053, 0}, {1307281053, 0}}; // 2011-06-05 13:37:33 UTC
    ASSERT_EQ(utimes(path.c_str(), times), 0);

    // The getenv result is copied into a string before setenv, since setenv may invalidate the
    // pointer getenv returned.
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the C library reread TZ. Without it, LocalTime could still use the old zone, and
    // after the restore later tests could too.
    tzset();
    CSystemWallClock clock;
    CFakeVarTagHost host;
    CResolverScriptFiles files(dir_ / "save", 0);
    std::optional<int64_t> mtime = files.LastWriteTime("SLOT1.DAT");
    ASSERT_TRUE(mtime.has_value());
    const CLocalTime t = clock.LocalTime(*mtime);
    if (oldTz) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(t.year, 2011);
    EXPECT_EQ(t.month, 6);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 37);
    EXPECT_EQ(t.second, 33);
    EXPECT_FALSE(files.LastWriteTime("none.dat").has_value());
    EXPECT_GT(clock.Now(), 1307281053);
}

} // namespace
} // namespace vordane
