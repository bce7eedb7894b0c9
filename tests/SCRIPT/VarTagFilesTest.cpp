#include "SCRIPT/VarTag.h"

#include "SCRIPT/FakeVarTagHost.h"
#include "SCRIPT/Posix/ScriptFiles.h"
#include "SCRIPT/Posix/SystemClock.h"
#include "SCRIPT/ScriptBlock.h"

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

namespace fs = std::filesystem;
using testing_support::CFakeVarTagHost;

// A game folder and a save folder under a fresh temporary directory, with the real file queries.
class VarTagFilesTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vordane-vartag-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "game" / "Data");
        fs::create_directories(root_ / "save");
        files_ =
            std::make_unique<CResolverScriptFiles>((root_ / "game").string(), (root_ / "save").string(), 0);
        host_.files = files_.get();
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(root_ / path, std::ios::binary);
        out << bytes;
    }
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

    fs::path root_;
    std::unique_ptr<CResolverScriptFiles> files_;
    CFakeVarTagHost host_;
};

TEST_F(VarTagFilesTest, FileCrc) {
    Write("game/Data/check.txt", "123456789");
    Write("game/empty.bin", "");
    std::string big(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 131 + (i >> 12));
    }
    Write("game/big.bin", big);
    char expectedBig[16];
    std::snprintf(expectedBig, sizeof expectedBig, "%lx",
                  crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size())));

    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data\\check.txt"}}), "cbf43926");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "data\\CHECK.TXT"}, {"caps", "1"}}), "CBF43926");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data/check.txt"}, {"zerox", "1"}}), "0xcbf43926");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data/check.txt"}, {"zerox", "1"}, {"caps", "0"}}),
              "0xcbf43926");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "empty.bin"}}), "0");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "big.bin"}}), expectedBig);
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "missing.bin"}}), "");
    EXPECT_EQ(Run({{"system", "file_crc"}, {"file", "Data"}}), ""); // a folder is not a file
}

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

TEST_F(VarTagFilesTest, FileUpdateTimeInLocalTime) {
    Write("save/slot1.dat", "y");
    const std::string path = (root_ / "save" / "slot1.dat").string();
    struct timeval times[2] = {{1307281053, 0}, {1307281053, 0}}; // 2011-06-05 13:37:33 UTC
    ASSERT_EQ(utimes(path.c_str(), times), 0);

    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    CSystemWallClock clock;
    CFakeVarTagHost host;
    CResolverScriptFiles files((root_ / "game").string(), (root_ / "save").string(), 0);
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
