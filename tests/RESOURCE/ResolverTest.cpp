#include "RESOURCE/Posix/Resolver.h"

#include "RESOURCE/CharSet.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace vordane {
namespace {

using test::TempDir;

std::string Contents(const std::string& base, std::string_view name, int charset = kCharsetShiftJis) {
    int fd = CResolver::OpenRead(base, name, charset);
    if (fd < 0) {
        return "<missing>";
    }
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

TEST(ResolverTest, SplitsOnlyAtRealSeparators) {
    struct Row {
        const char* name;
        std::string input;
        int charset;
        std::vector<std::string> parts;
    } rows[] = {
        {"backslash and slash", "bg\\sub/a.png", kCharsetShiftJis, {"bg", "sub", "a.png"}},
        // 95 5C is one character whose trail byte looks like a backslash.
        {"sjis trail 5C", "\x95\x5C\\x.png", kCharsetShiftJis, {"\x95\x5C", "x.png"}},
        {"dot parts dropped", ".\\a\\.\\b", kCharsetShiftJis, {"a", "b"}},
        {"leading separator never resolves", "\\etc\\passwd", kCharsetShiftJis, {}},
        {"drive letter never resolves", "C:\\x", kCharsetShiftJis, {}},
        {"lone lead byte at the end", "a\\\x81", kCharsetShiftJis, {"a", "\x81"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CResolver::SplitName(row.input, row.charset), row.parts);
    }
}

TEST(ResolverTest, MatchesCaseAndPrefersTheExactSpelling) {
    TempDir dir;
    dir.Write("bg/a.png", "lower");
    dir.Write("bg/A.png", "upper");
    dir.Write("Image/Sub/B.PNG", "deep");
    // Katakana A is 83 41; its trail byte must not fold to 'a' (0x61), so 83 61 is another file.
    dir.Write("\x83\x41.txt", "katakana");
    struct Row {
        const char* name;
        const char* lookup;
        const char* expected;
    } rows[] = {
        {"exact lower", "bg\\a.png", "lower"},
        {"exact upper", "bg/A.png", "upper"},
        {"folded, lowest byte order wins", "BG\\a.PNG", "upper"},
        {"folded through folders", "image\\sub\\b.png", "deep"},
        {"trail byte is not folded", "\x83\x61.txt", "<missing>"},
        {"sjis exact", "\x83\x41.TXT", "katakana"},
        {"missing", "bg\\c.png", "<missing>"},
        {"parent folder", "bg\\..\\image\\sub\\b.png", "deep"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Contents(dir.Path(), row.lookup), row.expected);
    }
}

TEST(ResolverTest, ShiftJisNamesFindTheirUtf8Spelling) {
    TempDir dir;
    // "表" is 95 5C in Shift_JIS (a trail byte that looks like a backslash) and E8 A1 A8 in UTF-8.
    dir.Write("\xE8\xA1\xA8/x.png", "utf8 folder");
    dir.Write("dir/\xE8\xA1\xA8.png", "utf8 file");
    dir.Write("raw/\x95\x5C.png", "raw sjis file");
    struct Row {
        const char* name;
        const char* lookup;
        int charset;
        const char* expected;
    } rows[] = {
        {"folder in utf8 on disk", "\x95\x5C\\x.png", kCharsetShiftJis, "utf8 folder"},
        {"file in utf8 on disk", "dir\\\x95\x5C.PNG", kCharsetShiftJis, "utf8 file"},
        {"raw sjis on disk", "raw\\\x95\x5C.png", kCharsetShiftJis, "raw sjis file"},
        {"utf8 script names", "dir\\\xE8\xA1\xA8.png", kCharsetUtf8, "utf8 file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Contents(dir.Path(), row.lookup, row.charset), row.expected);
    }
}

TEST(ResolverTest, OnlyRegularFilesCount) {
    TempDir dir;
    dir.Write("folder/inner.txt", "x");
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    // A folder with a file's name is not a file, and a file of the same name in another case is found.
    dir.Write("FOLDER", "file");
    EXPECT_EQ(Contents(dir.Path(), "pipe.png"), "<missing>");
    EXPECT_EQ(Contents(dir.Path(), "folder"), "file");
    // As a folder, FOLDER is the folder: the file of that name does not stand in the way.
    EXPECT_EQ(Contents(dir.Path(), "FOLDER\\inner.txt"), "x");
    EXPECT_EQ(Contents(dir.Path(), "folder\\inner.txt"), "x");
    EXPECT_FALSE(CResolver::FindFile(dir.Path(), "pipe.png", kCharsetShiftJis).has_value());
    std::optional<std::string> found = CResolver::FindFile(dir.Path(), "Folder\\INNER.txt", kCharsetShiftJis);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, dir / "folder/inner.txt");
}

} // namespace
} // namespace vordane
