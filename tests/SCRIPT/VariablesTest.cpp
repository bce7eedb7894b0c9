/*
 * Tests the scripting variable layer. CVariant holds text or an integer and converts between them
 * on read, and CVariables is a case-sensitive table whose reads create nothing. CVdsVariables adds
 * a scope stack: reads consult only the top scope and then the main table, while writes through
 * the owner land in the main table. Writes to g. and s. names raise flags that Take* reports once,
 * and EvaluateParameter runs one pass per leading dollar.
 */
#include "SCRIPT/Variables.h"
#include "SCRIPT/ParameterRule.h"
#include "SCRIPT/Variant.h"
#include "SCRIPT/VdsVariables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vordane {
namespace {

// Parsing skips leading spaces, accepts a sign and a 0x/0X prefix, and stops at the first bad
// character. Decimal values clamp at 4294967295 and the 32 bits read as signed, so 4294967295 and
// 4294967296 both give -1 and 2147483648 gives INT32_MIN. A sign before a hex prefix yields 0.
TEST(VariantTest, TextToInteger) {
    struct Row {
        const char* text;
        int32_t expected;
    } rows[] = {
        {"4294967295", -1},
        {"4294967296", -1},
        {"-5", -5},
        {"12abc", 12},
        {" 7", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x", 0},
        {"-0x10", 0},
        {"+3", 3},
        {"", 0},
        {"abc", 0},
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        CVariant v(std::string{row.text});
        EXPECT_EQ(v.GetInteger(), row.expected);
        EXPECT_EQ(v.GetString(), row.text); // the text itself is kept
        EXPECT_TRUE(v.IsString());
    }
}

// IsNumeric is stricter than GetInteger: "+3" and " 1" parse to numbers yet are not numeric. Empty
// text, a lone "-" and a bare "0x" do count as numeric.
TEST(VariantTest, IsNumeric) {
    struct Row {
        const char* text;
        bool numeric;
    } rows[] = {
        {"", true},     {"-", true},   {"0x", true},  {"0xZ", false}, {"--1", false},
        {"1-2", false}, {"123", true}, {"-45", true}, {"0xff", true}, {"0XFF", true},
        {"+3", false},  {" 1", false}, {"ff", false}, {"1.5", false}, {"\x95\x5C", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CVariant(std::string{row.text}).IsNumeric(), row.numeric);
    }
    EXPECT_TRUE(CVariant(-7).IsNumeric());
}

// Each setter replaces the stored kind, so a later read converts from the new value instead of
// reusing an earlier conversion.
TEST(VariantTest, ConversionsFollowTheStoredValue) {
    CVariant v(-123);
    EXPECT_FALSE(v.IsString());
    EXPECT_EQ(v.GetString(), "-123");
    v.SetString("0x10");
    EXPECT_EQ(v.GetInteger(), 16);
    v.SetInteger(INT32_MIN);
    EXPECT_EQ(v.GetString(), "-2147483648");
    v.SetString("9");
    EXPECT_EQ(v.GetInteger(), 9); // the cached conversion of the old value is gone
}

// A missing name reads as 0 or as empty text. The two writes make two entries because "x" and "X"
// differ.
TEST(VariablesTest, PlainTable) {
    CVariables vars;
    EXPECT_EQ(vars.Find("x"), nullptr);
    EXPECT_EQ(vars.GetInteger("x"), 0);
    EXPECT_EQ(vars.GetString("x"), "");
    EXPECT_EQ(vars.Find("x"), nullptr); // reads create nothing
    EXPECT_FALSE(vars.SetInteger("x", 4));
    EXPECT_EQ(vars.GetString("x"), "4");
    EXPECT_FALSE(vars.SetString("X", "a"));
    EXPECT_EQ(vars.GetString("x"), "4"); // case-sensitive
    EXPECT_EQ(vars.Entries().size(), 2u);
}

// Inner has no y, and the read falls back to the main table, not to outer. The write of x through
// the owner updates main but stays hidden until the scope holding the parameter is popped. A pop
// with no scope left returns false.
TEST(VdsVariablesTest, ReadsSeeOnlyTheTopScopeAndWritesGoToTheMainTable) {
    CVdsVariables vars;
    vars.SetString("x", "main");
    vars.SetString("y", "main-y");
    CVdsVariables& outer = vars.PushScope();
    outer.SetString("y", "outer");
    CVdsVariables& inner = vars.PushScope();
    inner.SetString("x", "5");
    EXPECT_EQ(vars.GetString("x"), "5");
    EXPECT_EQ(vars.GetInteger("x"), 5);
    EXPECT_EQ(vars.GetString("y"), "main-y"); // the deeper scope is not consulted
    vars.SetString("x", "2");
    EXPECT_EQ(vars.GetString("x"), "5"); // still the parameter
    EXPECT_EQ(vars.Compute("x"), "5");
    EXPECT_TRUE(vars.PopScope());
    EXPECT_EQ(vars.GetString("x"), "2");
    EXPECT_EQ(vars.GetString("y"), "outer");
    EXPECT_TRUE(vars.PopScope());
    EXPECT_FALSE(vars.PopScope());
    EXPECT_EQ(vars.GetString("y"), "main-y");
}

// The charset is handed to a scope when it is pushed.
TEST(VdsVariablesTest, ScopesTakeTheCharset) {
    CVdsVariables vars;
    vars.SetCharset(2);
    EXPECT_EQ(vars.PushScope().GetCharset(), 2);
}

// Only g. writes raise the global flag, and only s. writes raise the system flag. Each Take*
// returns its flag and clears it. An equal value counts as no change, even integer 1 written over
// text "1".
TEST(VdsVariablesTest, ChangeFlags) {
    CVdsVariables vars;
    vars.SetString("f.a", "1");
    EXPECT_FALSE(vars.TakeGlobalChanged());
    EXPECT_FALSE(vars.TakeSystemChanged());
    vars.SetString("g.a", "1");
    EXPECT_TRUE(vars.TakeGlobalChanged());
    EXPECT_FALSE(vars.TakeGlobalChanged());
    EXPECT_FALSE(vars.TakeSystemChanged());
    vars.SetInteger("s.a", 3);
    EXPECT_TRUE(vars.TakeSystemChanged());
    // Equal values change nothing.
    vars.SetString("g.a", "1");
    vars.SetInteger("g.a", 1);
    vars.SetInteger("s.a", 3);
    EXPECT_FALSE(vars.TakeGlobalChanged());
    EXPECT_FALSE(vars.TakeSystemChanged());
    // A write inside a scope still goes to the main table and raises the flag.
    vars.PushScope().SetString("g.a", "1");
    vars.SetString("g.a", "2");
    EXPECT_TRUE(vars.TakeGlobalChanged());
    vars.PopScope();
    EXPECT_EQ(vars.GetString("g.a"), "2");
    // Direct stores leave the flags alone.
    vars.StoreDirect("g.b", "x");
    EXPECT_FALSE(vars.TakeGlobalChanged());
    EXPECT_EQ(vars.GetString("g.b"), "x");
}

// Equality depends on the write. An integer write compares integer readings, so 0 matches "abc"
// and the text stays. A text write compares text, so "1" matches integer 1 but "01" replaces it
// with a string.
TEST(VdsVariablesTest, EqualWriteKeepsTheStoredType) {
    CVdsVariables vars;
    vars.SetString("f.t", "abc");
    vars.SetInteger("f.t", 0); // "abc" reads as 0
    ASSERT_TRUE(vars.Find("f.t")->IsString());
    EXPECT_EQ(vars.GetString("f.t"), "abc");
    vars.SetInteger("f.n", 1);
    vars.SetString("f.n", "1");
    EXPECT_FALSE(vars.Find("f.n")->IsString());
    vars.SetString("f.n", "01");
    EXPECT_TRUE(vars.Find("f.n")->IsString());
}

TEST(VdsVariablesTest, NameClasses) {
    EXPECT_TRUE(CVdsVariables::IsGlobalName("g.x"));
    EXPECT_FALSE(CVdsVariables::IsGlobalName("g"));
    EXPECT_TRUE(CVdsVariables::IsSystemName("s."));
    EXPECT_TRUE(CVdsVariables::IsTemporaryName("t.x"));
    EXPECT_TRUE(CVdsVariables::IsSlotName("f.x"));
    EXPECT_TRUE(CVdsVariables::IsSlotName("G.x"));
    EXPECT_FALSE(CVdsVariables::IsSlotName("t.x"));
}

// Each leading dollar is one evaluation pass, and each extra pass computes the previous result
// again. So $$$'f.ref' goes from the literal f.ref to f.target to hello. Text with no dollar is
// returned as is, and a bad or empty expression gives empty text. The quote must be registered for
// 'abc' to read as a literal.
TEST(ParameterRuleTest, DollarsGiveThePasses) {
    CVdsVariables vars;
    vars.InsertQuote('\'');
    vars.SetString("f.count", "4");
    vars.SetString("f.a", "1");
    vars.SetString("f.ref", "f.target");
    vars.SetString("f.target", "hello");
    vars.SetString("f.expr", "f.a+1");
    struct Row {
        const char* value;
        const char* expected;
    } rows[] = {
        {"$f.count", "4"},
        {"$f.a+1", "2"},
        {"$'abc'", "abc"},
        {"$$f.ref", "hello"},
        {"$f.ref", "f.target"},
        {"abc", "abc"},
        {"f.a+1", "f.a+1"},
        {"$$f.expr", "2"},
        {"$", ""},
        {"$$$", ""},
        {"", ""},
        {"a$b", "a$b"},
        {"$1 2", ""},
        {"$$$'f.ref'", "hello"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(EvaluateParameter(vars, row.value), row.expected);
    }
    // A value without dollars is not evaluated: it creates nothing.
    EvaluateParameter(vars, "f.never");
    EXPECT_EQ(vars.Find("f.never"), nullptr);
}

} // namespace
} // namespace vordane
