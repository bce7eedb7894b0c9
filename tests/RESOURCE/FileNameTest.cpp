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
    // Host paths are UTF-8 bytes and never scanned as script text; SAVEPATH is script text, converted to
    // UTF-8 before it names a folder.
    struct Row {
        const char* game;
        const char* savePath;
        int charset;
        const char* expected;
    } rows[] = {
        {"/home/u/game", "..\\save", kCharsetShiftJis, "/home/u/save"},
        {"/home/u/game", "..\\..\\save", kCharsetShiftJis, "/home/save"},
        {"/home/u/game", "..\\..\\..\\..\\..\\save", kCharsetShiftJis, "/save"},
        {"/home/u/game", "save\\slot", kCharsetShiftJis, "/home/u/game/save/slot"},
        {"/home/u/game/", "./save/", kCharsetUtf8, "/home/u/game/save"},
        // さくら and 桜: UTF-8 bytes that the Shift_JIS test would take for lead bytes.
        {"/home/u/\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", "save", kCharsetShiftJis,
         "/home/u/\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89/save"},
        {"/home/u/\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", "save", kCharsetUtf8,
         "/home/u/\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89/save"},
        {"/home/u/\xE6\xA1\x9C", "save", kCharsetShiftJis, "/home/u/\xE6\xA1\x9C/save"},
        {"/home/u/\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", "..\\save", kCharsetShiftJis, "/home/u/save"},
        {"/home/u/\xE6\xA1\x9C", "..\\save", kCharsetUtf8, "/home/u/save"},
        // A host name that is not UTF-8 (Latin-1 é) is still only bytes.
        {"/home/u/caf\xE9", "save", kCharsetUtf8, "/home/u/caf\xE9/save"},
        {"/home/u/caf\xE9", "..\\save", kCharsetUtf8, "/home/u/save"},
        // セーブ in Shift_JIS and in UTF-8 both name the UTF-8 folder.
        {"/home/u/game", "\x83\x5A\x81\x5B\x83\x75", kCharsetShiftJis,
         "/home/u/game/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"},
        {"/home/u/game", "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96", kCharsetUtf8,
         "/home/u/game/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"},
        // 表 (95 5C): its trail byte is not a separator.
        {"/home/u/game", "\x95\x5C\\x", kCharsetShiftJis, "/home/u/game/\xE8\xA1\xA8/x"},
        {"/home/u/\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", "..\\\x83\x5A\x81\x5B\x83\x75", kCharsetShiftJis,
         "/home/u/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.game) + " + " + row.savePath);
        EXPECT_EQ(SaveFolderBelow(row.game, row.savePath, row.charset), row.expected);
    }
}

} // namespace
} // namespace vordane
