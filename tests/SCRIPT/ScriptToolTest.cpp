/*
 * Runs the built vordane-script tool as a child process through a shell pipe and checks the exit
 * code and stdout lines of its parse subcommand. RunTool builds the shell command from the
 * build-time binary folder, reads all output, then splits it into lines. Each test first writes
 * its input files into a TempDir. The cases cover JSON-line output with a Tag.ini found beside the
 * script or named by --tag-ini, charset conversion, exit code 2 for unreadable input or a bad
 * option, and --help.
 */
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vordane {
namespace {

// exitCode stays -1 when popen fails or when the child is ended by a signal instead of exiting.
struct ToolResult {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Runs the built vordane-script with `arguments` (already shell-quoted) and collects its stdout lines.
ToolResult RunTool(const std::string& arguments) {
    // The arguments are pasted into a shell command as they are, so callers pass paths through
    // Quote. Sending stderr to /dev/null keeps diagnostics out of the parsed lines.
    std::string command =
        std::string("'") + VORDANE_BINARY_DIR + "/vordane-script' " + arguments + " 2>/dev/null";
    ToolResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::string out;
    char buffer[4096];
    size_t n;
    // All output is read to end of file before pclose, so the child cannot block on a full pipe
    // while the test waits for it.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    int status = pclose(pipe);
    // pclose returns a wait status rather than the exit code, so WEXITSTATUS extracts the code for
    // a normal exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    // A trailing newline adds no empty last line, because the loop stops once start reaches the
    // size: "a\nb\n" gives {"a","b"}, while "a\n\nb" keeps the empty middle line and empty output
    // gives no lines.
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        result.lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Single quotes keep spaces and backslashes in temporary paths literal for the shell.
std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// Script with default line tags, in Shift_JIS: a quoted tag, a line tag, text with a Shift_JIS
// character whose trail looks like a backslash, a label, and a tag missing a required parameter.
const char kScript[] = "[lyc id=1 file=\"bg 01\"]\n"
                       "bgm 01,2000\n"
                       "\x95\x5C\"q\"\t@\n"
                       "*start\n"
                       "[lyc id=2]\n";

// The Tag.ini beside the script names the positional parameters of bgm, so "bgm 01,2000" comes out
// as file=01 and time=2000. Parameters print in key order (file before id). Type numbers in the
// expected lines are 2 for a tag, 0 for text, 1 for a label and 3 for an error.
TEST(ScriptToolTest, ParsePrintsJsonLinesWithTheFolderTagIni) {
    test::TempDir dir;
    dir.Write("game/first.iet", kScript);
    dir.Write("game/Tag.ini", "[bgm]\n0=file\n1=time\n");
    ToolResult result = RunTool("parse " + Quote(dir / "game/first.iet"));
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> expected = {
        R"({"type":2,"line":1,"command":"lyc","parameters":{"file":"bg 01","id":"1"}})",
        R"({"type":2,"line":2,"command":"bgm","parameters":{"file":"01","time":"2000"}})",
        "{\"type\":0,\"line\":3,\"command\":\"\xE8\xA1\xA8\\\"q\\\"\\t\",\"parameters\":{}}",
        R"({"type":2,"line":3,"command":"@","parameters":{}})",
        R"({"type":1,"line":4,"command":"start","parameters":{}})",
        "{\"type\":3,\"line\":5,\"command\":\"[ERROR] \xE3\x82\xBF\xE3\x82\xB0 lyc \xE3\x81\xAE\xE5\xBF\x85"
        "\xE9\xA0\x88\xE3\x83\x91\xE3\x83\xA9\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBF file "
        "\xE3\x81\x8C\xE8\xA6\x8B"
        "\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82\xE3\x81\x93\xE3"
        "\x81\xAE\xE3\x82\xBF\xE3\x82\xB0\xE3\x81\xAF\xE7\x84\xA1\xE8\xA6\x96\xE3\x81\x95\xE3\x82\x8C\xE3\x81"
        "\xBE\xE3\x81\x99\xE3\x80\x82\",\"parameters\":{}}",
    };
    EXPECT_EQ(result.lines, expected);
}

// Without any Tag.ini, bgm has no parameter names, so its line becomes an error record while the
// exit code stays 0. An explicit --tag-ini file with any name supplies the definition.
TEST(ScriptToolTest, ParseWithoutTagIniAndWithAnExplicitOne) {
    test::TempDir dir;
    dir.Write("a.iet", "bgm 01\n");
    dir.Write("defs/lines.ini", "[bgm]\n0=file\n");
    ToolResult without = RunTool("parse " + Quote(dir / "a.iet"));
    EXPECT_EQ(without.exitCode, 0);
    ASSERT_EQ(without.lines.size(), 1u);
    EXPECT_TRUE(without.lines[0].starts_with(R"({"type":3,"line":1,"command":"[ERROR] )"))
        << without.lines[0];
    ToolResult with =
        RunTool("parse --tag-ini " + Quote(dir / "defs/lines.ini") + " " + Quote(dir / "a.iet"));
    EXPECT_EQ(with.exitCode, 0);
    EXPECT_EQ(with.lines,
              std::vector<std::string>{R"({"type":2,"line":1,"command":"bgm","parameters":{"file":"01"}})"});
}

// allow=0 turns line tags off, so the second line is plain text. The stray 0x80 byte is invalid
// UTF-8 and becomes U+FFFD (EF BF BD) instead of failing the run.
TEST(ScriptToolTest, ParseUtf8ReplacesWhatItCannotConvert) {
    test::TempDir dir;
    dir.Write("u.iet", "[&linetag allow=0]\n\xE3\x81\x82\x80\n");
    ToolResult utf8 = RunTool("parse --charset utf-8 " + Quote(dir / "u.iet"));
    EXPECT_EQ(utf8.exitCode, 0);
    EXPECT_EQ(utf8.lines,
              std::vector<std::string>{
                  "{\"type\":0,\"line\":2,\"command\":\"\xE3\x81\x82\xEF\xBF\xBD\",\"parameters\":{}}"});
}

// A missing file, a folder, a missing --tag-ini file and an unknown charset each exit with 2.
// --help exits with 0 and puts its usage line first on stdout.
TEST(ScriptToolTest, ParseFailsWithTwoOnUnreadableInput) {
    test::TempDir dir;
    EXPECT_EQ(RunTool("parse " + Quote(dir / "missing.iet")).exitCode, 2);
    EXPECT_EQ(RunTool("parse " + Quote(dir.Path())).exitCode, 2);
    dir.Write("a.iet", "[l]");
    EXPECT_EQ(RunTool("parse --tag-ini " + Quote(dir / "none.ini") + " " + Quote(dir / "a.iet")).exitCode, 2);
    EXPECT_EQ(RunTool("parse --charset latin1 " + Quote(dir / "a.iet")).exitCode, 2);
    ToolResult help = RunTool("parse --help");
    EXPECT_EQ(help.exitCode, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_TRUE(help.lines[0].starts_with("usage: vordane-script parse")) << help.lines[0];
}

} // namespace
} // namespace vordane
