#include "SCRIPT/VarTag.h"

#include "SCRIPT/FakeVarTagHost.h"
#include "SCRIPT/Random.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/VarStrings.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace vordane {
namespace {

using testing_support::CFakeVarTagHost;
using Params = std::map<std::string, std::string>;

// Runs [var ...] with the given parameters at line 12; the handler never stops the frame.
void RunVar(CFakeVarTagHost& host, Params params) {
    // The line set on the block is the 12 that kPrefix expects to see in any report.
    CScriptBlock block;
    block.type = CScriptBlock::kTag;
    block.line = 12;
    block.command = "var";
    block.parameters = std::move(params);
    EXPECT_FALSE(VarTag(host, block, false));
}

std::string Str(CFakeVarTagHost& host, const std::string& name) {
    return host.vars.GetString(name);
}

// Has tells an absent variable apart from one holding an empty string, which reading its text
// alone cannot do.
bool Has(CFakeVarTagHost& host, const std::string& name) {
    return host.vars.Find(name) != nullptr;
}

// Reports begin with the script name and the block's line in parentheses. The name comes from the
// fake host.
const std::string kPrefix = "first.iet(12): ";
// positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。
const std::string kSubstrMessage = kPrefix +
                                   "position\x83p\x83\x89\x83\x81\x81[\x83^\x82\xC6length\x83p\x83\x89"
                                   "\x83\x81\x81[\x83^\x82\xCC\x8D\x87\x8Cv\x82\xAA\x81"
                                   "Asource\x83p\x83\x89\x83\x81\x81[\x83^\x82\xCC\x92\xB7\x82\xB3\x82"
                                   "\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
                                   "B";
// Reports from convert_encoding repeat the tag and its system name before the message text.
const std::string kConvert = kPrefix + "[var system=\"convert_encoding\"] ";
// 変換元文字コード(from)または変換先文字コード(to)の指定がありません。
const std::string kMissing = kConvert +
                             "\x95\xCF\x8A\xB7\x8C\xB3\x95\xB6\x8E\x9A\x83R\x81[\x83h(from)\x82\xDC\x82"
                             "\xBD\x82\xCD\x95\xCF\x8A\xB7\x90\xE6\x95\xB6\x8E\x9A\x83R\x81[\x83h(to)\x82"
                             "\xCC\x8Ew\x92\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
                             "B";
// 変換先文字コード(to)に未知の文字コードが指定されています。
const std::string kUnknownTo = kConvert +
                               "\x95\xCF\x8A\xB7\x90\xE6\x95\xB6\x8E\x9A\x83R\x81[\x83h(to)\x82\xC9\x96"
                               "\xA2\x92m\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h\x82\xAA\x8Ew\x92\xE8\x82"
                               "\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
                               "B";
// 変換元文字コード(from)に未知の文字コードが指定されています。
const std::string kUnknownFrom = kConvert +
                                 "\x95\xCF\x8A\xB7\x8C\xB3\x95\xB6\x8E\x9A\x83R\x81[\x83h(from)\x82\xC9"
                                 "\x96\xA2\x92m\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h\x82\xAA\x8Ew\x92"
                                 "\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
                                 "B";

// When name and data are both given, the data is stored as text even if system is also set. Empty
// data still creates the variable. Writing a g. variable raises the global-changed flag.
TEST(VarTagTest, AssignmentWinsOverSystem) {
    CFakeVarTagHost host;
    RunVar(host, {{"name", "f.a"}, {"data", "x"}});
    EXPECT_EQ(Str(host, "f.a"), "x");
    EXPECT_TRUE(host.vars.Find("f.a")->IsString());
    RunVar(host, {{"name", "f.a"}, {"data", ""}, {"system", "os"}});
    EXPECT_TRUE(Has(host, "f.a"));
    EXPECT_EQ(Str(host, "f.a"), "");
    RunVar(host, {{"name", "g.a"}, {"data", "1"}});
    EXPECT_TRUE(host.vars.TakeGlobalChanged());
}

// Nothing is stored and nothing is reported without a name, without data or system, or with an
// unknown system. System names must match case exactly, so "OS" is unknown.
TEST(VarTagTest, NothingWithoutNameOrKnownSystem) {
    CFakeVarTagHost host;
    RunVar(host, {{"data", "x"}});
    RunVar(host, {{"name", "f.a"}});
    RunVar(host, {{"name", "f.a"}, {"system", "no_such_thing"}});
    RunVar(host, {{"name", "f.a"}, {"system", "OS"}});
    EXPECT_TRUE(host.vars.Entries().empty());
    EXPECT_TRUE(host.reports.lines.empty());
}

// Results are stored as integers 1 or 0, and the target is never created. Without local, the
// lookup also sees the pushed scope. With local set (1 or "yes", but not 0), only the top scope
// counts, so a lookup with no scope pushed, or for a global, gives 0.
TEST(VarTagTest, VarExist) {
    CFakeVarTagHost host;
    host.vars.SetString("f.main", "1");
    RunVar(host, {{"name", "r1"}, {"system", "var_exist"}, {"target", "f.main"}});
    RunVar(host, {{"name", "r2"}, {"system", "var_exist"}, {"target", "f.none"}});
    RunVar(host, {{"name", "r3"}, {"system", "var_exist"}, {"target", "f.main"}, {"local", "1"}});
    EXPECT_EQ(Str(host, "r1"), "1");
    EXPECT_EQ(Str(host, "r2"), "0");
    EXPECT_EQ(Str(host, "r3"), "0"); // no local scope
    EXPECT_FALSE(Has(host, "f.none"));
    host.vars.PushScope().SetString("p", "5");
    RunVar(host, {{"name", "r4"}, {"system", "var_exist"}, {"target", "p"}});
    RunVar(host, {{"name", "r5"}, {"system", "var_exist"}, {"target", "p"}, {"local", "yes"}});
    RunVar(host, {{"name", "r6"}, {"system", "var_exist"}, {"target", "f.main"}, {"local", "1"}});
    RunVar(host, {{"name", "r7"}, {"system", "var_exist"}, {"target", "p"}, {"local", "0"}});
    EXPECT_EQ(host.vars.Entries().at("r4").GetInteger(), 1);
    EXPECT_EQ(host.vars.Entries().at("r5").GetInteger(), 1);
    EXPECT_EQ(host.vars.Entries().at("r6").GetInteger(), 0);
    EXPECT_EQ(host.vars.Entries().at("r7").GetInteger(), 1);
}

// array only writes size=0. Existing elements such as f.l.0 are left in place.
TEST(VarTagTest, ArrayResetsOnlyTheSize) {
    CFakeVarTagHost host;
    host.vars.SetString("f.l.0", "a");
    host.vars.SetString("f.l.size", "1");
    RunVar(host, {{"name", "f.l"}, {"system", "array"}});
    EXPECT_EQ(Str(host, "f.l.size"), "0");
    EXPECT_EQ(Str(host, "f.l.0"), "a");
}

// The fake draws 0 and then 65535. The expected values fit min + draw % (max - min + 1) in
// wrapping 32-bit arithmetic: die gives 1 + 65535 % 6 = 4, symmetric gives -5 + 65535 % 11 = 3,
// and reversed gives 10 + 65535 % -4 = 13 under C's truncating remainder.
TEST(VarTagTest, RandomRanges) {
    struct Row {
        const char* name;
        const char* min; // nullptr: absent
        const char* max;
        int32_t atZero;
        // A range that wraps to 0 (5-4+1, or 2^32 for wholeRange) yields min. For halfRange the
        // range wraps to INT32_MIN, so the draw passes through unchanged. With min and max both 0
        // or absent, the raw 16-bit draw is stored. Limits are read with atoi, so "1x" is 1.
        int32_t atTop; // with the draw 65535
    } rows[] = {
        {"absent", nullptr, nullptr, 0, 65535},
        {"bothZero", "0", "0", 0, 65535},
        {"die", "1", "6", 1, 4},
        {"emptyRange", "5", "4", 5, 5},
        {"wholeRange", "-2147483648", "2147483647", INT32_MIN, INT32_MIN},
        {"single", "7", "7", 7, 7},
        {"reversed", "10", "5", 10, 13},
        {"topEdge", "2147483640", "2147483647", 2147483640, 2147483647},
        {"halfRange", "0", "2147483647", 0, 65535},
        {"symmetric", "-5", "5", -5, 3},
        {"maxOnly", nullptr, "3", 0, 3},
        {"atoiText", "1x", " 6", 1, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeVarTagHost host;
        host.random.values = {0, 65535};
        Params params{{"name", "r"}, {"system", "random"}};
        if (row.min) {
            params["min"] = row.min;
        }
        if (row.max) {
            params["max"] = row.max;
        }
        RunVar(host, params);
        EXPECT_EQ(host.vars.GetInteger("r"), row.atZero);
        RunVar(host, params);
        EXPECT_EQ(host.vars.GetInteger("r"), row.atTop);
    }
}

// Next16 keeps the high half of each 32-bit MT19937 output, so the second draw is 581869302 >> 16.
TEST(VarTagTest, MersenneTwisterDrawsTheTopSixteenBits) {
    CMtRandom random(5489);
    EXPECT_EQ(random.Next16(), 3499211612u >> 16); // the first MT19937 output for the default seed
    EXPECT_EQ(random.Next16(), 581869302u >> 16);
}

// Lengths and positions count bytes, not characters. find does not skip trail bytes, so a
// backslash is found at offset 1 inside the two-byte character. An empty search string matches at
// 0, and a miss gives -1.
TEST(VarTagTest, LengthAndFindCountBytes) {
    CFakeVarTagHost host;
    RunVar(host, {{"name", "len"}, {"system", "length"}, {"source", "a\x95\x5C"}});
    RunVar(host, {{"name", "f1"}, {"system", "find"}, {"source", "abcabc"}, {"string", "ca"}});
    RunVar(host, {{"name", "f2"}, {"system", "find"}, {"source", "abc"}, {"string", "x"}});
    RunVar(host, {{"name", "f3"}, {"system", "find"}, {"source", "abc"}, {"string", ""}});
    RunVar(host, {{"name", "f4"}, {"system", "find"}, {"source", "\x95\x5C"}, {"string", "\\"}}); // 表
    EXPECT_EQ(Str(host, "len"), "3");
    EXPECT_EQ(Str(host, "f1"), "2");
    EXPECT_EQ(Str(host, "f2"), "-1");
    EXPECT_EQ(Str(host, "f3"), "0");
    EXPECT_EQ(Str(host, "f4"), "1");
}

// position and length are read with atoi. A negative value, or a sum beyond the source length, is
// refused with the same level-1 report and leaves the variable unchanged; the sum check must not
// overflow when it is near INT32_MAX. Without both parameters the result is empty, and position 5
// with length 0 at the end is allowed.
TEST(VarTagTest, Substr) {
    struct Row {
        const char* name;
        const char* position;
        const char* length;
        const char* expected; // nullptr: error, nothing stored
    } rows[] = {
        {"middle", "2", "3", "cde"},
        {"pastEnd", "2", "4", nullptr},
        {"empty", "5", "0", ""},
        {"whole", "0", "5", "abcde"},
        {"negativePosition", "-1", "2", nullptr},
        {"negativeLength", "1", "-1", nullptr},
        {"sumOverflows", "1", "2147483647", nullptr},
        {"positionMax", "2147483647", "1", nullptr},
        {"absent", nullptr, nullptr, ""},
        {"atoi", "1z", "2z", "bc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeVarTagHost host;
        host.vars.SetString("out", "before");
        Params params{{"name", "out"}, {"system", "substr"}, {"source", "abcde"}};
        if (row.position) {
            params["position"] = row.position;
            params["length"] = row.length;
        }
        RunVar(host, params);
        if (row.expected) {
            EXPECT_EQ(Str(host, "out"), row.expected);
            EXPECT_TRUE(host.reports.lines.empty());
        } else {
            EXPECT_EQ(Str(host, "out"), "before");
            ASSERT_EQ(host.reports.lines.size(), 1u);
            EXPECT_EQ(host.reports.lines[0].first, 1);
            EXPECT_EQ(host.reports.lines[0].second, kSubstrMessage);
        }
    }
}

// Elements are joined with a comma unless a delimiter is given, and integer elements appear as
// their text. A source with no size stores an empty text, while a missing source parameter stores
// nothing.
TEST(VarTagTest, Implode) {
    CFakeVarTagHost host;
    host.vars.SetString("f.l.size", "3");
    host.vars.SetString("f.l.0", "a");
    host.vars.SetInteger("f.l.1", 2);
    host.vars.SetString("f.l.2", "\x95\x5C");
    RunVar(host, {{"name", "j1"}, {"system", "implode"}, {"source", "f.l"}});
    RunVar(host, {{"name", "j2"}, {"system", "implode"}, {"source", "f.l"}, {"delimiter", "::"}});
    RunVar(host, {{"name", "j3"}, {"system", "implode"}, {"source", "f.none"}});
    RunVar(host, {{"name", "j4"}, {"system", "implode"}});
    EXPECT_EQ(Str(host, "j1"), "a,2,\x95\x5C");
    EXPECT_EQ(Str(host, "j2"), "a::2::\x95\x5C");
    EXPECT_TRUE(Has(host, "j3"));
    EXPECT_EQ(Str(host, "j3"), "");
    EXPECT_FALSE(Has(host, "j4"));

    // Missing elements are empty; elements are read through the top scope.
    host.vars.SetString("f.gap.size", "3");
    host.vars.SetString("f.gap.2", "z");
    host.vars.PushScope().SetString("f.gap.0", "scoped");
    RunVar(host, {{"name", "j5"}, {"system", "implode"}, {"source", "f.gap"}});
    EXPECT_EQ(Str(host, "j5"), "scoped,,z");
    host.vars.PopScope();

    // A huge size (from a save or a reply) stores nothing instead of joining a million empties.
    host.vars.SetString("f.big.size", "1048577");
    RunVar(host, {{"name", "j6"}, {"system", "implode"}, {"source", "f.big"}});
    EXPECT_FALSE(Has(host, "j6"));
    host.vars.SetString("f.big.size", "4294967295"); // reads as -1
    // A negative size joins no elements and stores an empty text, unlike the oversized case just
    // before.
    RunVar(host, {{"name", "j7"}, {"system", "implode"}, {"source", "f.big"}});
    EXPECT_EQ(Str(host, "j7"), "");
    // A joined text beyond the limit stores nothing.
    host.vars.SetString("f.big.size", "1000");
    // 1000 elements need 999 delimiters, each kMaxTextBytes/999+1 bytes long, so the delimiters
    // alone pass the limit even though every element is empty.
    RunVar(host, {{"name", "j8"},
                  {"system", "implode"},
                  {"source", "f.big"},
                  {"delimiter", std::string(kMaxTextBytes / 999 + 1, '-')}});
    EXPECT_FALSE(Has(host, "j8"));
}

TEST(VarTagTest, TextResultsLongerThanTheTextLimitAreNotStored) {
    // Each operation makes a text longer than its source; from these sources the result passes the
    // limit by a few bytes, so repeating the operation could grow the variable without end.
    const size_t third = kMaxTextBytes / 3 + 1;
    struct Row {
        const char* name;
        Params params;
    } rows[] = {
        {"urlEncode", {{"system", "url_encode"}, {"source", std::string(third, '\x81')}}},
        {"base64", {{"system", "base64_encode"}, {"source", std::string(kMaxTextBytes / 4 * 3 + 1, 'a')}}},
        {"toUtf8", {{"system", "to_utf8"}, {"source", std::string(third, '\xB1')}}}, // half-width katakana
        {"convertEncoding",
         {{"system", "convert_encoding"},
          {"from", "sjis"},
          {"to", "utf8"},
          {"source", std::string(third, '\xB1')}}},
    };
    for (Row& row : rows) {
        CFakeVarTagHost host;
        host.vars.SetString("f.r", "old");
        row.params["name"] = "f.r";
        RunVar(host, row.params);
        EXPECT_EQ(Str(host, "f.r"), "old") << row.name;
    }
    // A result of exactly the limit is stored.
    CFakeVarTagHost host;
    RunVar(host,
           {{"name", "f.r"}, {"system", "url_encode"}, {"source", std::string(kMaxTextBytes / 3, '\x81')}});
    // limit/3 bytes of 0x81 encode to exactly limit/3*3 bytes, which is not above the limit and is
    // stored.
    EXPECT_EQ(Str(host, "f.r").size(), kMaxTextBytes / 3 * 3);
}

// The default delimiter is a comma and the default escape is a backslash, which is dropped and
// makes the next character literal. An empty source gives one empty element and a trailing escape
// is dropped. An empty delimiter stops splitting but still removes escapes, every character of the
// escape parameter escapes, and an empty escape turns escaping off.
TEST(VarTagTest, Explode) {
    struct Row {
        const char* name;
        std::string source;
        const char* delimiter; // nullptr: default
        const char* escape;    // nullptr: default
        std::vector<std::string> expected;
    } rows[] = {
        {"partExample", "a,b\\,c,,d", nullptr, nullptr, {"a", "b,c", "", "d"}},
        {"emptySource", "", nullptr, nullptr, {""}},
        {"single", "x", nullptr, nullptr, {"x"}},
        {"escapeAtEnd", "a,b\\", nullptr, nullptr, {"a", "b"}},
        {"escapedEscape", "a\\\\,b", nullptr, nullptr, {"a\\", "b"}},
        {"emptyDelimiter", "a,b\\,c", "", nullptr, {"a,b,c"}},
        {"twoByteDelimiter", "a::b:c::", "::", nullptr, {"a", "b:c", ""}},
        {"escapeSet", "a#,b!,c,d", nullptr, "#!", {"a,b,c", "d"}},
        {"noEscape", "a\\,b", nullptr, "", {"a\\", "b"}},
        {"trailBackslash", "\x95\x5C,x", nullptr, nullptr, {"\x95\x5C", "x"}}, // 表 before a comma
        {"trailDelimiterByte",
         "\x83\x5D"
         "a]b",
         "]",
         nullptr,
         {"\x83\x5D"
          "a",
          "b"}}, // ゾ
        {"escapedLeadTakesTrail", "\\\x95\x5C,x", nullptr, nullptr, {"\x95\x5C", "x"}},
        {"utf8SwallowsComma",
         "\xE3\x81\x82,\xE3\x81\x84",
         nullptr,
         nullptr,
         {"\xE3\x81\x82,\xE3\x81\x84"}}, // あ,い
        {"loneLeadAtEnd", "a,\x81", nullptr, nullptr, {"a", "\x81"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeVarTagHost host;
        Params params{{"name", "e"}, {"system", "explode"}, {"source", row.source}};
        if (row.delimiter) {
            params["delimiter"] = row.delimiter;
        }
        if (row.escape) {
            params["escape"] = row.escape;
        }
        RunVar(host, params);
        // ASSERT stops the row on a wrong size, so the loop never reads elements that were not
        // written.
        ASSERT_EQ(host.vars.GetInteger("e.size"), static_cast<int32_t>(row.expected.size()));
        for (size_t i = 0; i < row.expected.size(); ++i) {
            EXPECT_EQ(Str(host, "e." + std::to_string(i)), row.expected[i]) << i;
        }
    }
}

// kMaxArrayElements commas would make one element more than the limit, so nothing is stored. One
// comma fewer gives exactly the limit, which is accepted. Without a source nothing is stored.
TEST(VarTagTest, ExplodeWithoutSourceAndTooManyElements) {
    CFakeVarTagHost host;
    RunVar(host, {{"name", "e"}, {"system", "explode"}});
    EXPECT_FALSE(Has(host, "e.size"));
    RunVar(host, {{"name", "e"}, {"system", "explode"}, {"source", std::string(kMaxArrayElements, ',')}});
    EXPECT_FALSE(Has(host, "e.size"));
    RunVar(host, {{"name", "e"}, {"system", "explode"}, {"source", std::string(kMaxArrayElements - 1, ',')}});
    EXPECT_EQ(host.vars.GetInteger("e.size"), static_cast<int32_t>(kMaxArrayElements));
}

// Encoding names are lowercase (sjis, utf8, euc, jis), so "SJIS" and "utf-8" are unknown. A
// missing from or to is checked first. Then the target is checked before the source, so two
// unknown names report the target, and a target equal to the source is reported as unknown too.
// Each error is reported once at level 1 and stores nothing.
TEST(VarTagTest, ConvertEncodingMessagesAndPrecedence) {
    struct Row {
        const char* name;
        const char* from; // nullptr: absent
        const char* to;
        const std::string* message; // nullptr: converted
    } rows[] = {
        {"noFrom", nullptr, "utf8", &kMissing},      {"noTo", "sjis", nullptr, &kMissing},
        {"neither", nullptr, nullptr, &kMissing},    {"same", "sjis", "sjis", &kUnknownTo},
        {"unknownTo", "sjis", "utf-8", &kUnknownTo}, {"bothUnknownSame", "xx", "xx", &kUnknownTo},
        {"bothUnknown", "xx", "yy", &kUnknownTo},    {"unknownFrom", "SJIS", "utf8", &kUnknownFrom},
        {"works", "sjis", "utf8", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeVarTagHost host;
        Params params{{"name", "c"}, {"system", "convert_encoding"}, {"source", "\x95\x5C"}};
        if (row.from) {
            params["from"] = row.from;
        }
        if (row.to) {
            params["to"] = row.to;
        }
        RunVar(host, params);
        if (row.message) {
            EXPECT_FALSE(Has(host, "c"));
            ASSERT_EQ(host.reports.lines.size(), 1u);
            EXPECT_EQ(host.reports.lines[0].first, 1);
            EXPECT_EQ(host.reports.lines[0].second, *row.message);
        } else {
            EXPECT_TRUE(host.reports.lines.empty());
            EXPECT_EQ(Str(host, "c"), "\xE8\xA1\xA8"); // 表 in UTF-8
        }
    }
}

// to_utf8 and to_sjis are shortcuts for the two common routes. Shift_JIS to EUC and EUC to JIS
// also work, and the JIS output wraps the two-byte code in escape sequences that switch to JIS X
// 0208 and back to ASCII.
TEST(VarTagTest, EncodingShortcutsAndOtherRoutes) {
    CFakeVarTagHost host;
    RunVar(host, {{"name", "u"}, {"system", "to_utf8"}, {"source", "a\x82\xA0"}});     // aあ
    RunVar(host, {{"name", "s"}, {"system", "to_sjis"}, {"source", "a\xE3\x81\x82"}}); // aあ
    RunVar(host, {{"name", "e"},
                  {"system", "convert_encoding"},
                  {"source", "\x82\xA0"},
                  {"from", "sjis"},
                  {"to", "euc"}});
    RunVar(host, {{"name", "j"},
                  {"system", "convert_encoding"},
                  {"source", "\xA4\xA2"},
                  {"from", "euc"},
                  {"to", "jis"}});
    EXPECT_EQ(Str(host, "u"), "a\xE3\x81\x82");
    EXPECT_EQ(Str(host, "s"), "a\x82\xA0");
    EXPECT_EQ(Str(host, "e"), "\xA4\xA2");
    EXPECT_EQ(Str(host, "j"), "\x1B$B$\"\x1B(B");
}

// Only A-Z, a-z, 0-9 and -._~ stay as they are. Every other byte, NUL included, becomes % plus two
// uppercase hex digits read from the unsigned byte, and a space becomes %20. Every encoded row
// decodes back to its source.
TEST(VarTagTest, UrlEncodeAndDecode) {
    struct Row {
        std::string source;
        const char* encoded;
    } encodeRows[] = {
        {" ", "%20"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b/c?", "a%2Bb%2Fc%3F"},
        {"\x95\x5C", "%95%5C"}, // no sign extension
        {std::string("\0\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& row : encodeRows) {
        SCOPED_TRACE(row.encoded);
        CFakeVarTagHost host;
        RunVar(host, {{"name", "e"}, {"system", "url_encode"}, {"source", row.source}});
        EXPECT_EQ(Str(host, "e"), row.encoded);
        RunVar(host, {{"name", "d"}, {"system", "url_decode"}, {"source", Str(host, "e")}});
        EXPECT_EQ(Str(host, "d"), row.source); // round trip
    }
    struct DecodeRow {
        const char* source;
        const char* decoded;
    } decodeRows[] = {
        {"a+b", "a b"},     {"%41%62", "Ab"}, {"%e3%81%82", "\xE3\x81\x82"},
        {"100%", "100%"},   {"%4", "%4"},     {"%zz", "%zz"},
        {"%4z%41", "%4zA"}, {"%%41", "%A"},   {"%", "%"},
        {"%2B", "+"},
    };
    for (const auto& row : decodeRows) {
        SCOPED_TRACE(row.source);
        CFakeVarTagHost host;
        RunVar(host, {{"name", "d"}, {"system", "url_decode"}, {"source", row.source}});
        EXPECT_EQ(Str(host, "d"), row.decoded);
    }
}

// The cases are the RFC 4648 test vectors, padded with "=". The last row checks that high bytes
// are read unsigned.
TEST(VarTagTest, Base64Rfc4648) {
    struct Row {
        const char* source;
        const char* encoded;
    } rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFF\xFE", "//4="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        CFakeVarTagHost host;
        RunVar(host, {{"name", "b"}, {"system", "base64_encode"}, {"source", row.source}});
        EXPECT_EQ(Str(host, "b"), row.encoded);
    }
}

// The RFC 2202 cases expect the base64 of the 20-byte digest. Keys shorter than 20 bytes ("Jefe",
// nineteen k's) store an empty string over "before" instead of a digest. Cases 6 and 7 use an
// 80-byte key, longer than the SHA-1 block.
TEST(VarTagTest, HmacSha1Rfc2202) {
    std::string key7(80, '\xAA');
    struct Row {
        const char* name;
        std::string key;
        std::string message;
        const char* expected;
    } rows[] = {
        {"case1", std::string(20, '\x0B'), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
        {"case2ShortKey", "Jefe", "what do ya want for nothing?", ""},
        {"case3", std::string(20, '\xAA'), std::string(50, '\xDD'), "El1zQrmsEc2Ro5r0iqF7T2PxddM="},
        {"case4",
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18"
         "\x19",
         std::string(50, '\xCD'), "TJAH9AJiUMa8hBT5v1DIbC1yNdo="},
        {"case5", std::string(20, '\x0C'), "Test With Truncation", "TBoDQktV4H/n8nvh1Yu5MkqaWgQ="},
        {"case6", key7, "Test Using Larger Than Block-Size Key - Hash Key First",
         "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
        {"case7", key7, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6OmdD0UjfXhta7qnllx4CLv/GpE="},
        {"key19", std::string(19, 'k'), "x", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeVarTagHost host;
        host.vars.SetString("h", "before");
        RunVar(host,
               {{"name", "h"}, {"system", "hmac_sha1_base64"}, {"message", row.message}, {"key", row.key}});
        EXPECT_EQ(Str(host, "h"), row.expected);
    }
}

// date stores each field as an integer from the fake clock, converted in the fake's UTC. unixtime
// wraps to a signed 32-bit value, so 2^31 comes out as INT32_MIN.
TEST(VarTagTest, DateAndUnixTimeFromTheClock) {
    CFakeVarTagHost host;
    host.clock.now = 1307281053; // 2011-06-05 13:37:33 UTC
    RunVar(host, {{"name", "d"}, {"system", "date"}});
    RunVar(host, {{"name", "u"}, {"system", "unixtime"}});
    EXPECT_EQ(host.vars.GetInteger("d.year"), 2011);
    EXPECT_EQ(host.vars.GetInteger("d.month"), 6);
    EXPECT_EQ(host.vars.GetInteger("d.day"), 5);
    EXPECT_EQ(host.vars.GetInteger("d.hour"), 13);
    EXPECT_EQ(host.vars.GetInteger("d.minute"), 37);
    EXPECT_EQ(host.vars.GetInteger("d.second"), 33);
    EXPECT_FALSE(host.vars.Find("d.year")->IsString());
    EXPECT_EQ(Str(host, "u"), "1307281053");
    host.clock.now = 2147483648LL; // 2038-01-19 03:14:08 UTC wraps like a 32-bit variable
    RunVar(host, {{"name", "u"}, {"system", "unixtime"}});
    EXPECT_EQ(Str(host, "u"), "-2147483648");
}

// The fake reports os as "windows" and a window of 800 by 600. When the window is turned, width
// and height swap, and fullscreen is stored as 1 or 0.
TEST(VarTagTest, OsScreenAndFullScreen) {
    CFakeVarTagHost host;
    RunVar(host, {{"name", "os"}, {"system", "os"}});
    RunVar(host, {{"name", "w"}, {"system", "screen_width"}});
    RunVar(host, {{"name", "h"}, {"system", "screen_height"}});
    RunVar(host, {{"name", "f"}, {"system", "fullscreen"}});
    EXPECT_EQ(Str(host, "os"), "windows");
    EXPECT_EQ(Str(host, "w"), "800");
    EXPECT_EQ(Str(host, "h"), "600");
    EXPECT_EQ(Str(host, "f"), "0");
    host.window.turned = true;
    host.window.fullScreen = true;
    RunVar(host, {{"name", "w"}, {"system", "screen_width"}});
    RunVar(host, {{"name", "h"}, {"system", "screen_height"}});
    RunVar(host, {{"name", "f"}, {"system", "fullscreen"}});
    EXPECT_EQ(Str(host, "w"), "600");
    EXPECT_EQ(Str(host, "h"), "800");
    EXPECT_EQ(Str(host, "f"), "1");
}

// With allfont=1, the layer's font entries come before its texts (1 + 2 = 3 elements), and
// allfont=0 gives only the texts. An unknown layer stores nothing.
TEST(VarTagTest, MessageAndBacklogTags) {
    CFakeVarTagHost host;
    host.messageLayers.layers["~msg"] = {"text1", "text2"};
    host.messageLayers.fonts = {"font,size,24"};
    RunVar(host, {{"name", "m"}, {"system", "get_message_tags"}, {"id", "~msg"}, {"allfont", "1"}});
    EXPECT_EQ(host.vars.GetInteger("m.size"), 3);
    EXPECT_EQ(Str(host, "m.0"), "font,size,24");
    EXPECT_EQ(Str(host, "m.2"), "text2");
    RunVar(host, {{"name", "n"}, {"system", "get_message_tags"}, {"id", "~msg"}, {"allfont", "0"}});
    EXPECT_EQ(host.vars.GetInteger("n.size"), 2);
    RunVar(host, {{"name", "x"}, {"system", "get_message_tags"}, {"id", "~none"}});
    EXPECT_FALSE(Has(host, "x.size"));

    host.backlog.pages = {{"p0"}, {"p1a", "p1b"}};
    RunVar(host, {{"name", "bs"}, {"system", "get_backlog_size"}});
    EXPECT_EQ(Str(host, "bs"), "2");
    RunVar(host, {{"name", "b"}, {"system", "get_backlog_tags"}, {"page", "1"}});
    EXPECT_EQ(host.vars.GetInteger("b.size"), 2);
    EXPECT_EQ(Str(host, "b.1"), "p1b");
    RunVar(host, {{"name", "bf"}, {"system", "get_backlog_tags"}, {"page", "0"}, {"allfont", "1"}});
    EXPECT_EQ(Str(host, "bf.0"), "font");
    const int callsBefore = host.backlog.calls;
    // Pages -1, 2 (equal to the size) and INT32_MIN are out of range. They are refused before the
    // backlog is asked, so its call count stays the same and nothing is stored.
    for (const char* page : {"-1", "2", "-2147483648"}) {
        RunVar(host, {{"name", "bad"}, {"system", "get_backlog_tags"}, {"page", page}});
    }
    EXPECT_FALSE(Has(host, "bad.size"));
    EXPECT_EQ(host.backlog.calls, callsBefore); // refused before asking the backlog
}

// The default style stores an array l.N.field. Unset scales come out as 100 and visibility as 1 or
// 0.
TEST(VarTagTest, LayerInfo) {
    CFakeVarTagHost host;
    CLayerInfo a;
    a.id = "0";
    a.left = 10;
    a.visible = true;
    CLayerInfo b;
    b.id = "0.bg";
    b.xscale = 50;
    b.alpha = 255;
    b.layermode = 2;
    host.layerTree.layers = {a, b};
    RunVar(host, {{"name", "l"}, {"system", "get_layer_info"}});
    EXPECT_EQ(Str(host, "l.size"), "2");
    EXPECT_EQ(Str(host, "l.0.id"), "0");
    EXPECT_EQ(Str(host, "l.0.left"), "10");
    EXPECT_EQ(Str(host, "l.0.visible"), "1");
    EXPECT_EQ(Str(host, "l.1.id"), "0.bg");
    EXPECT_EQ(Str(host, "l.1.xscale"), "50");
    EXPECT_EQ(Str(host, "l.1.yscale"), "100");
    EXPECT_EQ(Str(host, "l.1.visible"), "0");
    // With style=map, each layer is stored under its own id, so "0.bg" becomes m.0.bg.*. m.size
    // still counts the layers, and no index-based m.1 entries appear.
    RunVar(host, {{"name", "m"}, {"system", "get_layer_info"}, {"style", "map"}});
    EXPECT_EQ(Str(host, "m.0.bg.alpha"), "255");
    EXPECT_EQ(Str(host, "m.0.bg.layermode"), "2");
    EXPECT_EQ(Str(host, "m.0.bg.id"), "0.bg");
    EXPECT_EQ(Str(host, "m.size"), "2");
    EXPECT_FALSE(Has(host, "m.1.id"));
}

// Channels are sorted by comparing id bytes as unsigned values, so "A" (0x41) comes before "a" and
// "b" and the 0x81 id comes last. playing is stored as 1 or 0 and gain as a number.
TEST(VarTagTest, SoundInfoInByteOrder) {
    CFakeVarTagHost host;
    host.sound.music = true;
    host.sound.channels = {{"b", true, 1000}, {"\x81\x40", false, 5}, {"a", false, 300}, {"A", true, 0}};
    RunVar(host, {{"name", "s"}, {"system", "get_sound_info"}});
    EXPECT_EQ(Str(host, "s.playing"), "1");
    EXPECT_EQ(Str(host, "s.size"), "4");
    EXPECT_EQ(Str(host, "s.0.id"), "A");
    EXPECT_EQ(Str(host, "s.1.id"), "a");
    EXPECT_EQ(Str(host, "s.2.id"), "b");
    EXPECT_EQ(Str(host, "s.3.id"), "\x81\x40");
    EXPECT_EQ(Str(host, "s.2.playing"), "1");
    EXPECT_EQ(Str(host, "s.2.gain"), "1000");
    EXPECT_EQ(Str(host, "s.1.gain"), "300");
}

// file_exist searches the game files without save=1 and only the save files with save=1; save=0
// counts as off. file_update_time reads the save files, has a default format of year/month/day
// hours:minutes:seconds, and writes without raising change flags. A missing file stores the
// noexist text, or an empty string without it.
TEST(VarTagTest, FileExistAndUpdateTime) {
    CFakeVarTagHost host;
    host.memoryFiles.game["data.txt"] = "x";
    host.memoryFiles.saveTimes["save.dat"] = 1307281053; // 2011-06-05 13:37:33 in the fake's UTC
    RunVar(host, {{"name", "e1"}, {"system", "file_exist"}, {"file", "data.txt"}});
    RunVar(host, {{"name", "e2"}, {"system", "file_exist"}, {"file", "data.txt"}, {"save", "1"}});
    RunVar(host, {{"name", "e3"}, {"system", "file_exist"}, {"file", "save.dat"}, {"save", "1"}});
    RunVar(host, {{"name", "e4"}, {"system", "file_exist"}, {"file", "save.dat"}, {"save", "0"}});
    EXPECT_EQ(Str(host, "e1"), "1");
    EXPECT_EQ(Str(host, "e2"), "0");
    EXPECT_EQ(Str(host, "e3"), "1");
    EXPECT_EQ(Str(host, "e4"), "0");

    host.vars.TakeGlobalChanged();
    RunVar(host, {{"name", "g.t"}, {"system", "file_update_time"}, {"file", "save.dat"}});
    EXPECT_EQ(Str(host, "g.t"), "2011/06/05 13:37:33");
    EXPECT_FALSE(host.vars.TakeGlobalChanged()); // stored without change flags
    RunVar(host,
           {{"name", "t2"}, {"system", "file_update_time"}, {"file", "save.dat"}, {"format", "yy-M-d"}});
    EXPECT_EQ(Str(host, "t2"), "11-6-5");
    RunVar(host, {{"name", "t3"}, {"system", "file_update_time"}, {"file", "none.dat"}, {"noexist", "---"}});
    EXPECT_EQ(Str(host, "t3"), "---");
    RunVar(host, {{"name", "t4"}, {"system", "file_update_time"}, {"file", "none.dat"}});
    EXPECT_TRUE(Has(host, "t4"));
    EXPECT_EQ(Str(host, "t4"), "");
}

// yyyy and yy give the year, and y alone stays text. When a field's two-letter form appears, its
// one-letter form is left as text, as "MM M" shows, while a repeated form is replaced each time.
TEST(VarTagTest, FileTimeFormat) {
    const CLocalTime t{2011, 6, 5, 8, 7, 3};
    struct Row {
        const char* name;
        std::string format;
        int kind;
        std::string expected;
    } rows[] = {
        {"default", "", 0, "2011/06/05 08:07:03"},
        {"shortForms", "yy-M-d h:m:s", 0, "11-6-5 8:7:3"},
        {"twoLetterWins", "MM M", 0, "06 M"},
        {"noYear", "y", 0, "y"},
        {"repeated", "dd.dd", 0, "05.05"},
        {"bracketYear", "\x81\x79yyyy\x81\x7A", 0,
         "\x81\x79"
         "2011\x81\x7A"}, // 【yyyy】
        {"bracketShortYear", "\x81\x79yy", 0,
         "\x81\x79"
         "11"}, // 【yy
        {"doubleAngleSeconds", "\x81\x73ss", 0,
         "\x81\x73"
         "03"}, // 《ss
        {"trailOnlySeconds", "\x81\x73s", 0,
         "\x81\x73"
         "3"},
        {"utf8Day",
         "MM\xE6\x9C\x88"
         "dd\xE6\x97\xA5",
         2,
         "06\xE6\x9C\x88"
         "05\xE6\x97\xA5"}, // MM月dd日
        {"truncatedLead", "yyyy\x81", 0, "2011\x81"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatFileTime(row.format, t, row.kind), row.expected);
    }
}

// The monospace and vertical flags are handed on to the font source. Duplicate family names are
// stored once, in first-seen order, so the list of three stores two.
TEST(VarTagTest, FontFamiliesOnceEach) {
    CFakeVarTagHost host;
    host.fonts.families = {"\x82\x6C\x82\x72 Gothic", "IPAGothic", "\x82\x6C\x82\x72 Gothic"};
    RunVar(host, {{"name", "f"}, {"system", "get_font"}, {"monospace", "1"}, {"vertical", "0"}});
    EXPECT_TRUE(host.fonts.lastMonospace);
    EXPECT_FALSE(host.fonts.lastVertical);
    EXPECT_EQ(Str(host, "f.size"), "2");
    EXPECT_EQ(Str(host, "f.1"), "IPAGothic");
}

} // namespace
} // namespace vordane
