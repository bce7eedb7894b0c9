#include "RESOURCE/FileName.h"

#include "RESOURCE/CharSet.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

TEST(FileNameTest, NormalisesAndSplits) {
    struct Row {
        const char* name;
        std::string input;
        std::string full, dir, base, ext;
    } rows[] = {
        {"drive path climbs", "C:\\game\\..\\save", "C:\\save", "C:", "save", ""},
        {"dot parts and trailing separator", "a\\.\\b\\", "a\\b\\", "a\\b", "", ""},
        {"leading separator kept", "\\x", "\\x", "", "x", ""},
        {"double separator kept", "a\\\\b", "a\\\\b", "a\\", "b", ""},
        {"leading .. dropped", "..\\x", "x", "", "x", ""},
        {"dot in a folder is no extension", "a.b\\c", "a.b\\c", "a.b", "c", ""},
        {"sjis name with 5C trail", "dir\\\x95\x5C.png", "dir\\\x95\x5C.png", "dir", "\x95\x5C", "png"},
        {"lone lead byte at the end", "a\\\x81", "a\\\x81", "a", "\x81", ""},
        {"absolute path never climbs above its root", "\\a\\..\\..\\x", "\\x", "", "x", ""},
        {"last dot", "image\\bg.01.png", "image\\bg.01.png", "image", "bg.01", "png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFileName name(row.input, kCharsetShiftJis);
        EXPECT_EQ(name.FullPath(), row.full);
        EXPECT_EQ(name.Directory(), row.dir);
        EXPECT_EQ(name.BaseName(), row.base);
        EXPECT_EQ(name.Extension(), row.ext);
        EXPECT_EQ(name.PathWithoutExtension(), name.DirectoryWithSeparator() + row.base);
    }
}

TEST(FileNameTest, HostSavePaths) {
    struct Row {
        const char* game;
        const char* savePath;
        const char* expected;
    } rows[] = {
        {"/home/u/game", "..\\save", "/home/u/save"},
        {"/home/u/game", "..\\..\\save", "/home/save"},
        {"/home/u/game", "..\\..\\..\\..\\..\\save", "/save"},
        {"/home/u/game", "save\\slot", "/home/u/game/save/slot"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.savePath);
        std::string enginePath = FromNativePath(row.game) + "\\" + row.savePath;
        EXPECT_EQ(ToNativePath(CFileName(enginePath).FullPath(), kCharsetShiftJis), row.expected);
    }
}

} // namespace
} // namespace vordane
