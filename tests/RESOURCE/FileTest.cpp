/*
 * Tests CFile reads through a window: a subclass attaches a descriptor on a temporary file with an
 * offset and size, as a pack entry is, and reads, seeks and clones must stay inside those 10
 * bytes. The fixture points GameDataPath at the temporary folder, so the last test can open a file
 * by a name relative to that folder.
 */
#include "RESOURCE/File.h"

#include "APPLICATION/EngineContext.h"
#include "SCRIPT/DynamicVariables.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

namespace vordane {
namespace {

using test::TempDir;

// A file whose window is a slice of a larger file, as a pack entry is.
class WindowFile : public CFile {
public:
    bool OpenWindow(const std::string& path, uint64_t offset, uint64_t size) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Returns true on failure and false on success, the same convention the tests below use
        // for CFile::Open.
        if (fd < 0) {
            return true;
        }
        Attach(fd, "entry", offset, size);
        return false;
    }
};

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDynamicVariables::Instance().SetString("GameDataPath", dir_.Path());
        // The entry "0123456789" sits between bytes that must never come back.
        dir_.Write("archive", std::string(16, '\xEE') + "0123456789" + std::string(16, '\xEE'));
        // The window starts after the 16 filler bytes and spans exactly the 10 digits.
        ASSERT_FALSE(file_.OpenWindow(dir_ / "archive", 16, 10));
    }

    std::string ReadN(size_t n) {
        std::string out(n, '\0');
        // Read returns the count read, so the string shrinks to it and is empty past the end.
        out.resize(file_.Read(out.data(), n));
        return out;
    }

    ScopedContext context_;
    TempDir dir_;
    WindowFile file_;
};

TEST_F(FileTest, ReadsStayInsideTheWindow) {
    EXPECT_EQ(file_.GetSize(), 10);
    ASSERT_EQ(file_.Seek(7, 0), 0);
    // From 7 only three bytes remain in the window, so a request for 100 gives "789".
    EXPECT_EQ(ReadN(100), "789");
    EXPECT_EQ(ReadN(1), "");
    ASSERT_EQ(file_.Seek(0, 0), 0);
    EXPECT_EQ(ReadN(4), "0123");
    EXPECT_EQ(ReadN(4), "4567");
}

TEST_F(FileTest, SeekRules) {
    struct Row {
        const char* name;
        int64_t start;
        int64_t offset;
        int origin;
        int result;
        int64_t tell;
    } rows[] = {
        {"relative past the end stays", 3, 20, 1, 0, 3},
        {"relative before the start stays", 3, -4, 1, 0, 3},
        {"relative inside", 3, 4, 1, 0, 7},
        {"relative to the very end", 3, 7, 1, 0, 10},
        {"absolute before the start refused", 3, -1, 0, -1, 3},
        {"from the end before the start refused", 3, -11, 2, -1, 3},
        {"from the end", 3, 0, 2, 0, 10},
        {"from the end backwards", 3, -4, 2, 0, 6},
        {"absolute past the end moves there", 3, 15, 0, 0, -1},
    };
    // Origins 0, 1 and 2 count from the start, the current position and the end. A relative seek
    // leaving 0-10 returns 0 without moving; a seek before 0 from the start or end returns -1
    // without moving. An absolute seek past the end moves there, and Tell then gives -1.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(file_.Seek(row.start, 0), 0);
        EXPECT_EQ(file_.Seek(row.offset, row.origin), row.result);
        EXPECT_EQ(file_.Tell(), row.tell);
    }
    ASSERT_EQ(file_.Seek(15, 0), 0);
    EXPECT_EQ(ReadN(4), "");
}

TEST_F(FileTest, ClonesReadIndependently) {
    ASSERT_EQ(file_.Seek(2, 0), 0);
    // The clone starts at 2 and keeps its own position: after the original reads two bytes, the
    // clone is at 3, and it still reads once the original is closed.
    std::unique_ptr<CFile> clone = file_.Clone(true);
    ASSERT_TRUE(clone->IsOpen());
    EXPECT_EQ(clone->GetSize(), 10);
    char c = 0;
    ASSERT_EQ(clone->Read(&c, 1), 1u);
    EXPECT_EQ(c, '2');
    EXPECT_EQ(ReadN(2), "23");
    EXPECT_EQ(clone->Tell(), 1 + 2);
    EXPECT_EQ(file_.Close(), 0);
    ASSERT_EQ(clone->Read(&c, 1), 1u);
    EXPECT_EQ(c, '3');
    EXPECT_FALSE(file_.Clone(true)->IsOpen());
}

TEST_F(FileTest, OpenResolvesBelowTheGameFolder) {
    dir_.Write("Script/Main.iet", "hello");
    CFile file;
    // The case differs from the name on disk and the file still opens; GetName keeps the name as
    // given.
    ASSERT_FALSE(file.Open("script/main.iet"));
    EXPECT_EQ(file.GetName(), "script/main.iet");
    std::string all;
    ASSERT_TRUE(file.ReadAll(all));
    EXPECT_EQ(all, "hello");
    // A failed second open leaves the object closed.
    EXPECT_TRUE(file.Open("script/none.iet"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(&all[0], 1), 0u);
    EXPECT_EQ(file.Close(), -1);
}

} // namespace
} // namespace vordane
