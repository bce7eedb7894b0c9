/*
 * Table tests for ParseCommandLine, which maps switches starting with / or - to the word after
 * them and numbers the other words from "0". The tests also cover JoinCommandLine, whose output
 * must parse back to the elements it was given, or which refuses input it cannot quote.
 */
#include "APPLICATION/CommandLine.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

using Args = std::map<std::string, std::string>;

// In these rows a repeated switch keeps its last value, and an unclosed quote runs to the end of
// the text. A word after a switch becomes its value, so positional numbering counts only the words
// left over.
TEST(CommandLineTest, Parses) {
    struct Row {
        const char* text;
        Args expected;
    } rows[] = {
        {"/s", {{"s", ""}}},
        {"/p 1234", {{"p", "1234"}}},
        {"a \"b c\"", {{"0", "a"}, {"1", "b c"}}},
        {"-a -b", {{"a", ""}, {"b", ""}}},
        {"\"abc", {{"0", "abc"}}},
        {"a'b", {{"0", "a'b"}}},
        {"x y x", {{"0", "x"}, {"1", "y"}, {"2", "x"}}},
        {"/k 1 /k 2", {{"k", "2"}}},
        {"   /s    foo   ", {{"s", "foo"}}},
        {"a\tb c", {{"0", "a\tb"}, {"1", "c"}}},
        {"-fsr", {{"fsr", ""}}},
        {"/s 'x y' z", {{"s", "x y"}, {"0", "z"}}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseCommandLine(row.text), row.expected);
    }
}

TEST(CommandLineTest, JoinedArgumentsParseBack) {
    struct Row {
        std::vector<std::string> args;
        Args expected;
    } rows[] = {
        {{"a", "b c"}, {{"0", "a"}, {"1", "b c"}}},
        {{""}, {{"0", ""}}},
        {{"say \"hi\""}, {{"0", "say \"hi\""}}},
        {{"it's here"}, {{"0", "it's here"}}},
        {{"'quoted"}, {{"0", "'quoted"}}},
        {{"-fsr", "x"}, {{"fsr", "x"}}},    // an option takes the next element as its value
        {{"-x y"}, {{"0", "-x y"}}},        // a wrapped option is a positional value
        {{"a\tb"}, {{"0", "a\tb"}}},
    };
    for (const Row& row : rows) {
        // A row's elements contain blanks, quotes, tabs and option-like text; each must survive
        // the round trip unchanged.
        std::optional<std::string> joined = JoinCommandLine(row.args);
        ASSERT_TRUE(joined.has_value());
        SCOPED_TRACE(*joined);
        EXPECT_EQ(ParseCommandLine(*joined), row.expected);
    }
    // An element holding both quote kinds cannot be wrapped in either, so joining fails.
    EXPECT_FALSE(JoinCommandLine({"both ' and \""}).has_value());
    // With no blank or tab, the same quote characters need no wrapping, so the element joins.
    EXPECT_TRUE(JoinCommandLine({"both'and\"unwrapped"}).has_value());
}

} // namespace
} // namespace vordane
