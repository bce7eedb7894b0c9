/*
 * Tests CIni's line scanning and typed lookups on Shift_JIS text. It then tests LoadSystemIni,
 * which fills the dynamic variables with thirteen ini.* values taken from the WINDOW, WINDOWS and
 * SYSTEM sections. It also tests CheckScreenSize, which names WIDTH or HEIGHT when either is out
 * of range.
 */
#include "APPLICATION/Ini.h"
#include "APPLICATION/SystemIni.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/CharSet.h"
#include "SCRIPT/DynamicVariables.h"

#include <gtest/gtest.h>

#include <string>

namespace vordane {
namespace {

// Each row parses one text and looks up one key. The rows cover escapes, line endings, comments,
// and Shift_JIS lead bytes that take the next byte with them.
TEST(IniTest, ScanningRules) {
    struct Row {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        const char* expected; // nullptr: absent
    } rows[] = {
        {"blanks trimmed", "[A]\nKEY = value \n", "A", "KEY", "value"},
        {"semicolon inside a value", "[A]\nKEY=a;b\n", "A", "KEY", "a;b"},
        {"comment at line start", "[A]\n;KEY=x\nKEY=y\n", "A", "KEY", "y"},
        {"keys before any section", "K=v\n[A]\n", "", "K", "v"},
        {"CR LF endings", "[A]\r\nK=v\r\n", "A", "K", "v"},
        {"value made of blanks is empty", "[A]\nK=   \t\n", "A", "K", ""},
        {"backslash escapes in a key", "[A]\nK\\=X=v\n", "A", "K=X", "v"},
        {"backslash kept in a value", "[A]\nK=a\\b\n", "A", "K", "a\\b"},
        {"backslash escapes in a section", "[A\\]B]\nK=v\n", "A]B", "K", "v"},
        {"later key wins", "[A]\nK=1\nK=2\n", "A", "K", "2"},
        {"second header replaces the first", "[A]\nK=1\n[B]\n[A]\nL=2\n", "A", "K", nullptr},
        {"line without = joins the next", "[A]\nBOOT\nK=v\n", "A", "BOOT\nK", "v"},
        {"key at the end without =", "[A]\nBOOT", "A", "BOOT", ""},
        {"entry at the end without LF", "[A]\nK=v", "A", "K", "v"},
        {"NUL ends the text", std::string("[A]\nK=v\n\0L=w\n", 13), "A", "L", nullptr},
        {"trailing backslash in a key", "[A]\nK\\", "A", "K", ""},
        {"trailing backslash in a section", "[A\\", "A", "K", nullptr},
        {"lone lead byte at the end", "[A]\nK=\x81", "A", "K", "\x81"},
        // 83 5D is a katakana whose trail byte looks like ']'.
        {"sjis trail looks like ]", "[\x83\x5D]\nK=v\n", "\x83\x5D", "K", "v"},
        // UTF-8 "to" (E3 83 88): 88 is scanned as a Shift_JIS lead byte and swallows the line feed.
        {"utf8 value swallows its line feed", "[A]\nK=\xE3\x83\x88\nL=w\n", "A", "K", "\xE3\x83\x88\nL=w"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CIni ini;
        // Shift_JIS is chosen so that lead bytes take their trail byte, which is what the last two
        // rows rely on.
        ini.Parse(row.text, kCharsetShiftJis);
        // The "<absent>" default tells a missing key apart from one whose value is empty.
        std::string got = ini.GetString(row.section, row.key, "<absent>");
        EXPECT_EQ(got, row.expected ? row.expected : "<absent>");
    }
}

TEST(IniTest, TypedLookups) {
    CIni ini;
    ini.Parse("[W]\nA=yes\nB=1\nC=\nD=12px\nE=3000000000\nF=-0\n", kCharsetShiftJis);
    // GetBool reads a number, not a word: "yes" gives false, "1" gives true, an empty value keeps
    // the default, and "-0" counts as zero.
    EXPECT_FALSE(ini.GetBool("W", "A", true));
    EXPECT_TRUE(ini.GetBool("W", "B", false));
    EXPECT_TRUE(ini.GetBool("W", "C", true));
    EXPECT_EQ(ini.GetInteger("W", "C", 800), 800);
    // Leading digits are read and trailing text ignored, so "12px" gives 12.
    EXPECT_EQ(ini.GetInteger("W", "D", 0), 12);
    // 3000000000 does not fit in 32 bits and is held at the largest int32_t instead of wrapping.
    EXPECT_EQ(ini.GetInteger("W", "E", 0), 2147483647);
    EXPECT_FALSE(ini.GetBool("W", "F", true));
    // A missing section gives the default, just as a missing key does.
    EXPECT_EQ(ini.GetInteger("X", "A", 5), 5);
}

// Rows show that a non-empty WINDOWS value overrides WINDOW, even non-numeric text, which becomes
// 0, while an empty or missing one keeps the WINDOW value. Some keys are read from one section
// only.
TEST(SystemIniTest, PassesAndDefaults) {
    struct Row {
        const char* name;
        const char* text;
        const char* value;
        std::string expected; // text form of the value
    } rows[] = {
        {"defaults", "", "ini.Width", "800"},
        {"default boot", "", "ini.Boot", "main.iet"},
        {"default charset", "", "ini.Charset", "Shift_JIS"},
        {"WINDOWS overrides WINDOW", "[WINDOW]\nWIDTH=1280\n[WINDOWS]\nWIDTH=1024\n", "ini.Width", "1024"},
        {"WINDOWS without the key keeps it", "[WINDOW]\nWIDTH=1280\n[WINDOWS]\nHEIGHT=9\n", "ini.Width", "1280"},
        {"WINDOWS empty keeps it", "[WINDOW]\nWIDTH=1280\n[WINDOWS]\nWIDTH=\n", "ini.Width", "1280"},
        {"WINDOWS text gives 0", "[WINDOW]\nWIDTH=1280\n[WINDOWS]\nWIDTH=abc\n", "ini.Width", "0"},
        {"screen saver only from WINDOW", "[WINDOWS]\nSCREEN_SAVER=1\n", "ini.ScreenSaver", "false"},
        {"screen saver from WINDOW", "[WINDOW]\nSCREEN_SAVER=1\n", "ini.ScreenSaver", "true"},
        {"frameless yes is false", "[WINDOW]\nFRAMELESS=yes\n", "ini.Frameless", "false"},
        {"boot in WINDOWS", "[SYSTEM]\nBOOT=a.iet\n[WINDOWS]\nBOOT=b.iet\n", "ini.Boot", "b.iet"},
        {"fps stored", "[WINDOW]\nFPS=30\n", "ini.Fps", "30"},
        {"software render", "[SYSTEM]\nFORCE_SOFTWARE_RENDER=1\n", "ini.ForceSoftwareRender", "true"},
        {"bare key at the end empties boot", "[SYSTEM]\nBOOT", "ini.Boot", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row runs in its own ScopedContext before the shared CDynamicVariables instance is
        // filled.
        ScopedContext context;
        CDynamicVariables& values = CDynamicVariables::Instance();
        LoadSystemIni(row.text, values);
        std::string got;
        int32_t n = 0;
        bool b = false;
        // A row does not record the value's type, so string, integer and bool are tried in turn.
        // GetString has already filled got when it succeeds, which leaves that branch empty.
        if (values.GetString(row.value, got)) {
        } else if (values.GetInteger(row.value, n)) {
            got = std::to_string(n);
        } else if (values.GetBool(row.value, b)) {
            got = b ? "true" : "false";
        }
        EXPECT_EQ(got, row.expected);
        // Exactly 13 values exist whatever the text held, so absent keys are filled with defaults,
        // not skipped.
        EXPECT_EQ(values.Values().size(), 13u);
    }
}

// The accepted range is 0 to 16384. Too-large input such as 99999999999 saturates and is refused
// like 16385 or -1.
TEST(SystemIniTest, ScreenSizeLimits) {
    struct Row {
        const char* text;
        bool ok;
    } rows[] = {
        {"", true},
        {"[WINDOW]\nWIDTH=0\nHEIGHT=0\n", true},
        {"[WINDOW]\nWIDTH=16384\n", true},
        {"[WINDOW]\nWIDTH=16385\n", false},
        {"[WINDOW]\nHEIGHT=-1\n", false},
        {"[WINDOW]\nHEIGHT=99999999999\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ScopedContext context;
        LoadSystemIni(row.text, CDynamicVariables::Instance());
        // An empty message means the size is accepted; otherwise the message must name the
        // offending key.
        std::string message = CheckScreenSize(CDynamicVariables::Instance());
        EXPECT_EQ(message.empty(), row.ok) << message;
        if (!row.ok) {
            // The expected key is whichever of WIDTH and HEIGHT the row's text sets.
            EXPECT_NE(message.find(std::string(row.text).find("WIDTH") != std::string::npos ? "WIDTH" : "HEIGHT"),
                      std::string::npos);
        }
    }
}

} // namespace
} // namespace vordane
