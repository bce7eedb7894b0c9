/*
 * Tests the expression evaluator through CVdsVariables, which is passed where a CCompute is
 * expected and also offers Compute, Find and change flags. A table of expressions runs twice
 * against freshly prepared stores. Evaluate gives a typed result, shown as int:N, text:T or
 * invalid, and Compute must give the same text without the prefix, or empty for invalid. Separate
 * tests pin name creation on lookup, Shift_JIS and UTF-8 byte stepping, the text size limit,
 * nesting depth and the quote set.
 */
#include "SCRIPT/Compute.h"
#include "SCRIPT/VdsVariables.h"

#include "RESOURCE/CharSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace vordane {
namespace {

// "int:N", "text:T" or "invalid".
std::string Describe(CCompute& compute, const std::string& expression) {
    // A false return from Evaluate is shown as invalid. Otherwise the result's own type picks the
    // prefix, so '1'+'2' shows as int:3 while 'a'+'b' shows as text:ab.
    CVariant result;
    if (!compute.Evaluate(expression, result)) {
        return "invalid";
    }
    return result.IsString() ? "text:" + result.GetString() : "int:" + std::to_string(result.GetInteger());
}

// A store as the interpreter sets it up, with a few values stored as tags store them (texts).
void Prepare(CVdsVariables& vars) {
    // Numbers here are stored as texts, except f.n, which is a real integer. The quote byte '
    // makes 'x' a literal rather than a name.
    vars.InsertQuote('\'');
    vars.SetString("f.i", "3");
    vars.SetString("f.list.3", "x");
    vars.SetString("f.min", "-2147483648");
    vars.SetString("f.s", "12");
    vars.SetString("f.abc", "abc");
    vars.SetString("f.one", "1");
    vars.SetString("f.zone", "01");
    vars.SetInteger("f.n", 5);
    vars.SetString("f.ref", "f.target");
    vars.SetString("f.target", "hello");
}

struct Row {
    const char* name;
    std::string expression;
    const char* expected;
};

class ComputeTableTest : public testing::TestWithParam<Row> {};

TEST_P(ComputeTableTest, Evaluates) {
    // A second store is used for the Compute check because evaluating names creates them, so each
    // run starts from the same prepared state.
    CVdsVariables vars;
    Prepare(vars);
    EXPECT_EQ(Describe(vars, GetParam().expression), GetParam().expected) << GetParam().expression;
    // Compute gives the result's text, and the empty text for an invalid expression.
    CVdsVariables again;
    Prepare(again);
    std::string expected = GetParam().expected;
    // Strips the type prefix: "int:7" gives "7", "text:ab" gives "ab", and invalid gives the empty
    // text.
    std::string text = expected == "invalid" ? "" : expected.substr(expected.find(':') + 1);
    EXPECT_EQ(again.Compute(GetParam().expression), text);
}

// Wraps inner in depth pairs of parentheses, e.g. Nested(2, "1") is "((1))".
std::string Nested(int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '(') + inner +
           std::string(static_cast<size_t>(depth), ')');
}

// The rows pin these rules. Literals saturate at 2147483647 before a leading minus, so -2147483648
// gives -2147483647, and a sign is accepted only on a number literal. An unmatched ) ends the
// expression. / truncates, % takes the left sign, and either by zero gives 0, while +, - and *
// wrap. Comparisons chain left to right, so 3>2>1 is 1>1, which is 0. A text is numeric only when
// it is wholly a decimal or 0x number. 256 nested parentheses pass; 257 do not.
const Row kRows[] = {
    // precedence and associativity
    {"MulBeforeAdd", "1+2*3", "int:7"},
    {"Parentheses", "(1+2)*3", "int:9"},
    {"SubLeftAssoc", "10-4-3", "int:3"},
    {"AddSubLeftToRight", "1-2+3", "int:2"},
    {"DivTruncates", "7/2", "int:3"},
    {"DivLeftAssoc", "8/2/2", "int:2"},
    {"ModSignOfLeft", "-7%3", "int:-1"},
    {"MulModSameLevel", "2*3%4", "int:2"},
    {"SubMul", "3-2*2", "int:-1"},
    {"AddBeforeCompare", "1+1<3", "int:1"},
    {"CompareChainLess", "1<2<3", "int:1"},
    {"CompareChainGreater", "3>2>1", "int:0"},
    {"CompareBeforeEquality", "1==1<2", "int:1"},
    {"AddBeforeEquality", "2+3==5", "int:1"},
    {"AndBeforeOr", "1||0&&0", "int:1"},
    {"AndBothTrue", "1<2&&2<3", "int:1"},
    {"OrBothFalse", "0||0", "int:0"},
    {"OrNonZero", "0||2", "int:1"},
    {"AndZero", "1&&0", "int:0"},
    {"LessEq", "1<=1", "int:1"},
    {"GreaterEq", "2>=3", "int:0"},
    {"NotEqual", "1!=2", "int:1"},
    {"Blanks", "\t1\r\n+\n2 ", "int:3"},
    // literals
    {"Hex", "0x10+1", "int:17"},
    {"HexUpper", "0XfF", "int:255"},
    {"HexWithoutDigits", "0x", "int:0"},
    {"HexThenName", "0xg", "invalid"},
    {"DecimalSaturates", "3000000000", "int:2147483647"},
    {"NegativeLiteralSaturatesFirst", "-2147483648", "int:-2147483647"},
    {"HexSaturates", "0xffffffff", "int:2147483647"},
    {"HexSaturatesAtSignBit", "0x80000000", "int:2147483647"},
    // signs: only on number literals
    {"LeadingPlus", "+3", "int:3"},
    {"UnaryMinusOnParen", "-(1)", "invalid"},
    {"DoubleMinus", "--3", "invalid"},
    {"MinusMinus", "2--3", "int:5"},
    {"MinusSpaceMinus", "1 - -2", "int:3"},
    {"TimesMinus", "2*-3", "int:-6"},
    {"BinaryMinus", "1 -2", "int:-1"},
    {"LeadingStar", "*3", "invalid"},
    {"StarAfterOperator", "1+*3", "invalid"},
    {"TrailingOperator", "1+", "invalid"},
    {"OperatorOnly", "+", "invalid"},
    {"OperatorBeforeParen", "1--(2)", "invalid"},
    // structure
    {"TwoNumbers", "1 2", "invalid"},
    {"NumberThenName", "1a", "invalid"},
    {"UnmatchedCloseEndsAll", "1+2)+5", "int:3"},
    {"UnclosedParen", "(1+2", "int:3"},
    {"EmptyParens", "()", "invalid"},
    {"ValueThenParen", "1(2)", "invalid"},
    {"NestedParens", "(((1)))", "int:1"},
    {"Empty", "", "invalid"},
    {"OnlyBlanks", "  ", "invalid"},
    {"NulEnds", std::string("1+2\0+5", 6), "int:3"},
    // strings and types
    {"Concat", "'a'+'b'", "text:ab"},
    {"NumericTextsAdd", "'1'+'2'", "int:3"},
    {"EmptyTextsAreNumeric", "''+''", "int:0"},
    {"TextPlusNumber", "'abc'+1", "text:abc1"},
    {"SpaceMakesText", "' 1'+1", "text: 11"},
    {"HexTextAdds", "'0xff'+1", "int:256"},
    {"HexDigitsWithoutPrefix", "'ff'+1", "text:ff1"},
    {"TextMul", "'2'*'3'", "int:6"},
    {"TextEqualsEmpty", "'x'==''", "int:0"},
    {"TextEqualsNumberByText", "'1'==1", "int:1"},
    {"LeadingZeroTextDiffers", "'01'==1", "int:0"},
    {"BackslashProtectsQuote", "'a\\'b'", "text:a\\'b"},
    {"UnclosedLiteral", "'abc", "invalid"},
    {"UnclosedLiteralAfterOperator", "1+'abc", "invalid"},
    {"FinalBackslash", "'abc\\", "invalid"},
    {"TwoLiterals", "'a' 'b'", "invalid"},
    {"LiteralThenName", "'a'b", "invalid"},
    {"QuoteInName", "f.x'y'", "invalid"},
    // Shift_JIS trail bytes that look like ASCII
    {"TrailBackslashHyo", "'\x95\x5C'", "text:\x95\x5C"}, // 表
    {"TrailBackslashSo", "'\x83\x5C'+'a'",
     "text:\x83\x5C"
     "a"}, // ソ
    {"TruncatedLeadInLiteral", "'\x95", "invalid"},
    {"TrailBarInName", "\x83\x7C||1", "int:1"},      // ポ||1
    {"TrailBracketInName", "f.\x83\x5D+1", "int:1"}, // ゾ
    // arithmetic limits
    {"DivByZero", "7/0", "int:0"},
    {"ModByZero", "7%0", "int:0"},
    {"MinDivMinusOne", "f.min/-1", "int:-2147483648"},
    {"MinModMinusOne", "f.min%-1", "int:0"},
    {"AddWraps", "2147483647+1", "int:-2147483648"},
    {"SubWraps", "0-2147483647-2", "int:2147483647"},
    {"MulWraps", "65536*65536", "int:0"},
    {"MulWrapsNegative", "65536*32768", "int:-2147483648"},
    // names
    {"StoredTextEqualsLiteral", "f.one==1", "int:1"},
    {"StoredLeadingZero", "f.zone==1", "int:0"},
    {"StoredNumberAdds", "f.s+3", "int:15"},
    {"StoredTextConcats", "f.abc+1", "text:abc1"},
    {"IntegerVariable", "f.n*2", "int:10"},
    {"AbsentName", "f.never", "int:0"},
    {"SingleEqualsIsNameByte", "f.a=1", "int:0"},
    {"SingleAmpersandIsName", "1 & 2", "invalid"},
    {"ComputedName", "f.list.(f.i)", "text:x"},
    {"ComputedNameUnclosed", "f.list.(f.i", "text:x"},
    {"ComputedNameInvalidPart", "f.list.(1 2)", "invalid"},
    {"ComputedNameThenMore", "f.list.(1+2)+'y'", "text:xy"},
    {"NameThenName", "f.a f.b", "invalid"},
    // nesting
    {"Depth256", Nested(256, "1"), "int:1"},
    {"Depth257", Nested(257, "1"), "invalid"},
    {"Depth10000", Nested(10000, "1"), "invalid"},
    {"Depth10000Unclosed", std::string(10000, '('), "invalid"},
};

INSTANTIATE_TEST_SUITE_P(Expressions, ComputeTableTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

TEST(ComputeTest, ComputedNamesNestOnlyAsDeepAsParentheses) {
    CVdsVariables vars;
    Prepare(vars);
    std::string deep;
    // Each f.( opens a computed name and a parenthesis, so 300 of them go past the 257 levels the
    // table already rejects.
    for (int i = 0; i < 300; ++i) {
        deep += "f.(";
    }
    EXPECT_EQ(Describe(vars, deep + "1"), "invalid");
    // The inner name is resolved first: f.(1) looks up f.1, which is absent and so 0, then f.(0)
    // looks up f.0. Both lookups create their names.
    EXPECT_EQ(Describe(vars, "f.(f.(1))"), "int:0");
    EXPECT_NE(vars.Find("f.1"), nullptr);
    EXPECT_NE(vars.Find("f.0"), nullptr);
}

TEST(ComputeTest, TextsGrowOnlyToTheTextLimit) {
    CVdsVariables vars;
    vars.SetString("f.s", "x");
    // Doubling as [var name=f.s data=$f.s+f.s] does, 27 times: the text stops at the limit (2^26).
    size_t longest = 0;
    int doublings = 0;
    // After k doublings the text holds 2^k bytes. The 27th would give 2^27, past the limit, so
    // Evaluate fails and the loop stops with doublings at 26.
    for (; doublings < 27; ++doublings) {
        CVariant result;
        if (!vars.Evaluate("f.s+f.s", result)) {
            break;
        }
        longest = std::max(longest, result.GetString().size());
        vars.SetString("f.s", result.GetString());
    }
    EXPECT_EQ(longest, kMaxTextBytes);
    EXPECT_EQ(doublings, 26);
    // A computed name is a text too.
    vars.SetString("f.h", std::string(kMaxTextBytes / 2 + 1, 'a'));
    // A computed name joins f. and its parts. Two parts of kMaxTextBytes / 2 + 1 bytes each push
    // the name past the limit, so it is invalid; one part fits and names an absent variable worth
    // 0.
    EXPECT_EQ(Describe(vars, "f.(f.h).(f.h)"), "invalid");
    EXPECT_EQ(Describe(vars, "f.(f.h)"), "int:0");
}

TEST(ComputeTest, UnquotedApostropheIsANameByteWithoutQuoteSet) {
    CVdsVariables vars; // no quote byte inserted
    // Without a quote byte, 'a' is read as a name, evaluates to 0 and is created.
    EXPECT_EQ(Describe(vars, "'a'"), "int:0");
    EXPECT_NE(vars.Find("'a'"), nullptr);
    vars.InsertQuote('"');
    // With " as the quote, "q" is a literal and the lone ' is a name worth 0, giving the text q0.
    EXPECT_EQ(Describe(vars, "\"q\"+'"), "text:q0");
}

// Shift_JIS characters whose trail byte looks like ASCII, inside names: each name is one name wherever
// the character stands, and the operator after it still counts.
TEST(ComputeTest, ShiftJisTrailBytesStayInsideNames) {
    // Each entry is a lead byte followed by a trail byte in the ASCII range; the comment gives the
    // ASCII character that trail byte equals.
    const char* const kChars[] = {
        "\x81\x40", // full-width space: '@'
        "\x81\x5B", // ー: '['
        "\x83\x5D", // ゾ: ']'
        "\x95\x5C", // 表: '\\'
        "\x83\x5C", // ソ: '\\'
        "\x83\x7C", // ポ: '|'
        "\x81\x79", // 【: 'y'
        "\x81\x73", // 《: 's'
        "\x81\x42", // 。: 'B'
    };
    for (const char* c : kChars) {
        // Each character is tried alone, followed by x, and preceded by a, inside the name part.
        for (const std::string& name :
             {"f." + std::string(c), "f." + std::string(c) + "x", "f.a" + std::string(c)}) {
            SCOPED_TRACE(name);
            CVdsVariables vars;
            vars.InsertQuote('\'');
            vars.SetString(name, "5");
            vars.SetString("f.list.5", "v");
            // The stored 5 is numeric text, so +1 adds. The checks that follow show that each
            // operator after the name, the parentheses and the computed-name context all see one
            // whole name.
            EXPECT_EQ(Describe(vars, name + "+1"), "int:6");
            EXPECT_EQ(Describe(vars, name + "||0"), "int:1");
            EXPECT_EQ(Describe(vars, name + "&&0"), "int:0");
            EXPECT_EQ(Describe(vars, name + "==5"), "int:1");
            EXPECT_EQ(Describe(vars, "(" + name + ")*2"), "int:10");
            EXPECT_EQ(Describe(vars, "f.list.(" + name + ")"), "text:v");
            EXPECT_EQ(Describe(vars, name + "+'" + c + "'"), "text:5" + std::string(c));
        }
    }
    // ポイント, the name of the report: f.ポイント+1 after [var name=f.ポイント data=5].
    CVdsVariables vars;
    vars.SetString("f.\x83\x7C\x83\x43\x83\x93\x83\x67", "5");
    EXPECT_EQ(Describe(vars, "f.\x83\x7C\x83\x43\x83\x93\x83\x67+1"), "int:6");
}

TEST(ComputeTest, Utf8LiteralsStepWholeCharacters) {
    CVdsVariables vars;
    vars.InsertQuote('\'');
    // With UTF-8 selected, the three-byte character is stepped over whole inside the literal.
    vars.SetCharset(kCharsetUtf8);
    EXPECT_EQ(Describe(vars, "'\xE8\xA1\xA8'+'a'"), "text:\xE8\xA1\xA8"
                                                    "a"); // 表
    // A lead byte whose continuation bytes are missing leaves the literal unfinished.
    EXPECT_EQ(Describe(vars, "'\xE8"), "invalid");
    // In Shift_JIS the same bytes are other characters; 95 5C protects nothing in UTF-8.
    EXPECT_EQ(Describe(vars, "'\x95\x5C'"), "invalid");
}

TEST(ComputeTest, NamesAreCreatedAsZeroWithFlags) {
    CVdsVariables vars;
    vars.InsertQuote('\'');
    // An unknown name is created as integer 0 and marks the global store changed.
    // TakeGlobalChanged reports the flag once and clears it.
    EXPECT_EQ(vars.Compute("g.unset"), "0");
    ASSERT_NE(vars.Find("g.unset"), nullptr);
    EXPECT_FALSE(vars.Find("g.unset")->IsString());
    EXPECT_TRUE(vars.TakeGlobalChanged());
    EXPECT_FALSE(vars.TakeGlobalChanged());
    // Reading it again creates nothing and sets no flag.
    EXPECT_EQ(vars.Compute("g.unset"), "0");
    EXPECT_FALSE(vars.TakeGlobalChanged());
    // A name with the s. prefix sets the system flag instead of the global one.
    EXPECT_EQ(vars.Compute("s.x"), "0");
    EXPECT_TRUE(vars.TakeSystemChanged());
}

TEST(ComputeTest, BothLogicalOperandsAreEvaluated) {
    CVdsVariables vars;
    // Both sides of && and || are evaluated, with no short-circuit, so both right-hand names are
    // created.
    EXPECT_EQ(vars.Compute("0&&f.right"), "0");
    EXPECT_EQ(vars.Compute("1||f.other"), "1");
    EXPECT_NE(vars.Find("f.right"), nullptr);
    EXPECT_NE(vars.Find("f.other"), nullptr);
}

TEST(ComputeTest, NamesLookedUpBeforeAFailureStayCreated) {
    CVdsVariables vars;
    // The expression fails and Compute returns empty, but f.c, looked up before the second operand
    // broke the parse, remains.
    EXPECT_EQ(vars.Compute("f.c 1"), "");
    EXPECT_NE(vars.Find("f.c"), nullptr);
}

TEST(ComputeTest, ResultDoesNotAliasVariables) {
    CVdsVariables vars;
    vars.SetString("f.a", "7");
    // result holds its own copy of the text, so changing f.a afterwards leaves it at 7.
    CVariant result;
    ASSERT_TRUE(vars.Evaluate("f.a", result));
    vars.SetString("f.a", "8");
    EXPECT_EQ(result.GetString(), "7");
}

TEST(ComputeTest, QuoteSetListsItsBytes) {
    CCompute compute;
    EXPECT_TRUE(compute.Quotes().empty());
    compute.InsertQuote('\'');
    // 0x81, a Shift_JIS lead byte, is accepted as a quote too. Quotes returns both bytes, ' then
    // 0x81, and ClearQuotes empties the set.
    compute.InsertQuote(0x81);
    EXPECT_EQ(compute.Quotes(), (std::vector<uint8_t>{'\'', 0x81}));
    compute.ClearQuotes();
    EXPECT_FALSE(compute.IsQuote('\''));
}

} // namespace
} // namespace vordane
