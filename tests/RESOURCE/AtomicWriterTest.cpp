/*
 * Tests CAtomicWriter's Write, Remove and IsConfinedName in a scratch folder from TempDir. A
 * repeated write replaces the earlier contents, and backslash-separated names create missing
 * folders. Names that climb out, are absolute, are empty or pass through a symbolic link are
 * refused. Injected FileWriteOps failures must leave the previous file untouched, and directory
 * entries are counted afterwards to show no temporary file remains.
 */
#include "RESOURCE/Posix/AtomicWriter.h"

#include "RESOURCE/CharSet.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace vordane {
namespace {

using test::TempDir;

TEST(AtomicWriterTest, WritesAndCreatesFolders) {
    TempDir dir;
    // "sav" does not exist yet, so this write must create it from the backslash-separated name.
    ASSERT_TRUE(CAtomicWriter::Write(dir.Path(), "sav\\data01.dat", "first", kCharsetShiftJis));
    EXPECT_EQ(dir.Read("sav/data01.dat"), "first");
    ASSERT_TRUE(CAtomicWriter::Write(dir.Path(), "sav\\data01.dat", "second", kCharsetShiftJis));
    EXPECT_EQ(dir.Read("sav/data01.dat"), "second");
    // Only "\" creates folders; "/" must name an existing one.
    EXPECT_FALSE(CAtomicWriter::Write(dir.Path(), "new/x.dat", "x", kCharsetShiftJis));
    // This succeeds only because the earlier write already created "sav".
    EXPECT_TRUE(CAtomicWriter::Write(dir.Path(), "sav/y.dat", "y", kCharsetShiftJis));
    // No temporary file is left behind.
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "sav")) {
        (void)e;
        ++count;
    }
    // The two entries are data01.dat and y.dat; any third entry would be a leftover temporary
    // file.
    EXPECT_EQ(count, 2);
}

TEST(AtomicWriterTest, RefusesNamesThatLeaveTheFolder) {
    TempDir dir;
    dir.Write("save/keep.txt", "");
    dir.Write("outside/target.dat", "untouched");
    // The link points outside the save folder, so "link\\target.dat" would reach
    // outside/target.dat if the writer followed it.
    std::filesystem::create_directory_symlink(dir / "outside", dir / "save/link");
    const char* names[] = {"..\\x.dat", "a\\..\\..\\x.dat", "\\tmp\\x.dat", "/tmp/x.dat", "C:\\x.dat",
                           "link\\target.dat", "", "sub\\", ".."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CAtomicWriter::Write(dir / "save", name, "bad", kCharsetShiftJis));
    }
    EXPECT_EQ(dir.Read("outside/target.dat"), "untouched");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.dat"));
    // A ".." that stays inside the folder is accepted; only names reaching above the root are
    // refused.
    EXPECT_TRUE(CAtomicWriter::IsConfinedName("a\\..\\b.dat", kCharsetShiftJis));
}

TEST(AtomicWriterTest, RemoveStaysInsideAndDeletesOnlyFiles) {
    TempDir dir;
    dir.Write("game/data/old.dat", "x");
    dir.Write("game/folder/keep.txt", "x");
    dir.Write("outside/victim.dat", "x");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "game/link");
    struct Row {
        const char* name;
        const char* target;
        bool removed;
    } rows[] = {
        {"inside, any case", "DATA\\old.dat", true},
        {"missing file", "data\\none.dat", false},
        {"climbing out", "..\\outside\\victim.dat", false},
        {"absolute", "/tmp/x", false},
        {"a folder", "folder", false},
        {"through a symbolic link", "link\\victim.dat", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The "DATA\\old.dat" row expects removal although the folder on disk is "data", so folder
        // names match regardless of case.
        EXPECT_EQ(CAtomicWriter::Remove(dir / "game", row.target, kCharsetShiftJis), row.removed);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "game/data/old.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir / "outside/victim.dat"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "game/folder"));
}

TEST(AtomicWriterTest, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    ASSERT_TRUE(CAtomicWriter::Write(dir.Path(), "system.dat", "old bytes", kCharsetShiftJis));
    // Every write fails with ENOSPC, so the failure happens before any new bytes land.
    FileWriteOps diskFull{[](int, const void*, size_t) -> ssize_t {
                              errno = ENOSPC;
                              return -1;
                          },
                          [](int fd) { return ::fsync(fd); }};
    // Here the bytes are written but fsync reports EIO, so the failure comes after the data is
    // written.
    FileWriteOps flushFails{[](int fd, const void* p, size_t n) { return ::write(fd, p, n); },
                            [](int) {
                                errno = EIO;
                                return -1;
                            }};
    for (const FileWriteOps* ops : {&diskFull, &flushFails}) {
        EXPECT_FALSE(CAtomicWriter::Write(dir.Path(), "system.dat", "new bytes", kCharsetShiftJis, *ops));
        EXPECT_EQ(dir.Read("system.dat"), "old bytes");
    }
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++count;
    }
    // Only system.dat remains, so neither failed write left its temporary file behind.
    EXPECT_EQ(count, 1);
}

} // namespace
} // namespace vordane
