/*
 * Runs the built vordane-script binary as a child process with an eval command line and checks its
 * exit code and standard output. RunTool forks, points the child's standard output at a pipe and
 * execs the binary with no shell. It then reads the pipe to its end before reaping the child.
 * PrintsTypedResults expects exit code 0 and one line of type, colon and value for each
 * expression. RejectsBadArguments expects exit code 2 and no output for each malformed command
 * line.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vordane {
namespace {

// exitCode stays -1 when the pipe cannot be made or the child does not exit normally.
struct ToolResult {
    int exitCode = -1;
    std::string out;
};

// Runs the built vordane-script with `args` (no shell) and collects its standard output.
ToolResult RunTool(const std::vector<std::string>& args) {
    const std::string program = std::string(VORDANE_BINARY_DIR) + "/vordane-script";
    std::vector<char*> argv;
    // execv takes non-const char pointers; they borrow from program and args, which live until
    // RunTool returns, past the execv call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // execv needs the argument list to end in a null pointer.
    argv.push_back(nullptr);
    int fds[2];
    ToolResult result;
    if (pipe(fds) != 0) {
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child, standard output becomes the pipe's write end. Both original descriptors
        // are then closed so that only the dup'd copy keeps the pipe open.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the parent's atexit handlers and stdio
        // flushing, and 127 shows up as the exit code so the row's expectation fails.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see end of file after the child
    // exits.
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    // Draining the pipe before waitpid keeps a child with a lot of output from blocking on a full
    // pipe.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// In these rows setTextNumeric turns the --set text 12 into 15 when 3 is added, while
// setTextCompares finds the text 01 unequal to 1. absentName reads an unset name as int 0, and
// invalid input prints empty text with exit code 0.
TEST(EvalToolTest, PrintsTypedResults) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* out;
    } rows[] = {
        {"arithmetic", {"eval", "1+2*3"}, "int:7\n"},
        {"text", {"eval", "'a'+'b'"}, "text:ab\n"},
        {"setText", {"eval", "--set", "f.a=abc", "f.a+1"}, "text:abc1\n"},
        {"setTextNumeric", {"eval", "--set", "f.a=12", "f.a+3"}, "int:15\n"},
        {"setTextCompares", {"eval", "--set", "f.a=01", "f.a==1"}, "int:0\n"},
        {"setInt", {"eval", "--set-int", "f.n=-5", "--set-int", "f.m=2", "f.n*f.m"}, "int:-10\n"},
        {"setValueWithEquals", {"eval", "--set", "f.e=a=b", "f.e"}, "text:a=b\n"},
        {"invalid", {"eval", "1 2"}, "text:\n"},
        {"sjisLiteral", {"eval", "--charset", "sjis", "'\x95\x5C'"}, "text:\x95\x5C\n"},
        {"utf8Literal",
         {"eval", "--charset", "utf-8", "'\xE8\xA1\xA8'+1"},
         "text:\xE8\xA1\xA8"
         "1\n"},
        {"utf8Backslash", {"eval", "--charset", "utf-8", "'\x95\x5C'"}, "text:\n"},
        {"absentName", {"eval", "f.none"}, "int:0\n"},
        {"afterDoubleDash", {"eval", "--", "--3"}, "text:\n"},
        {"negativeAfterDoubleDash", {"eval", "--", "-3"}, "int:-3\n"},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE adds the row name to any failure in this iteration.
        SCOPED_TRACE(row.name);
        ToolResult r = RunTool(row.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, row.out);
    }
}

TEST(EvalToolTest, RejectsBadArguments) {
    // The cases cover a missing expression, an unknown charset, a non-integer --set-int value, a
    // --set without '=', an unknown option, two expressions, and an option with no value.
    const std::vector<std::vector<std::string>> cases = {
        {"eval"},
        {"eval", "--charset", "latin1", "1"},
        {"eval", "--set-int", "f.n=abc", "1"},
        {"eval", "--set", "noequals", "1"},
        {"eval", "--frobnicate", "1"},
        {"eval", "1", "2"},
        {"eval", "--set"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        ToolResult r = RunTool(args);
        // Rejected command lines must write nothing to standard output.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace vordane
