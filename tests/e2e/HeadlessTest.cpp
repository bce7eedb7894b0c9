/*
 * Runs the built player as a child process against the control-flow fixture game and small
 * generated scripts, then checks exit codes, error text and the variables it dumps as JSON. The
 * fixture's Run puts the shared flags first: headless mode, a temporary save folder, a limit of
 * 100000 blocks per frame and the path for the variable dump. Each test then adds only its own
 * flags and the game path, which stays last. Has searches the dumped text for one exact JSON
 * entry, and each test gets a fresh temporary folder.
 */
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace vordane {
namespace {

using test::BuiltProgram;
using test::ProgramResult;
using test::RunProgram;
using test::TempDir;

const std::string kControlFlowGame = std::string(VORDANE_SOURCE_DIR) + "/tests/fixtures/control-flow";

class HeadlessTest : public ::testing::Test {
protected:
    ProgramResult Run(std::vector<std::string> args) {
        // The block limit set here is the 100000 that the runaway-loop test expects to see in its
        // error message.
        args.insert(args.begin(), {"--headless", "--save-dir", dir_ / "save", "--max-blocks-per-frame", "100000",
                                   "--dump-variables", dir_ / "vars.json"});
        // Offscreen video and dummy audio drivers let SDL start with no display or sound device.
        return RunProgram(BuiltProgram("vordane"), args, {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
    }
    std::string Vars() { return dir_.Read("vars.json"); }
    bool Has(const std::string& name, const std::string& type, const std::string& value) {
        // Text values are quoted in the dump and other types are bare, so Has("f.count", "text",
        // "5") searches for "f.count":{"type":"text","value":"5"} with no spaces.
        std::string quoted = type == "text" ? "\"" + value + "\"" : value;
        return Vars().find("\"" + name + "\":{\"type\":\"" + type + "\",\"value\":" + quoted + "}") != std::string::npos;
    }
    TempDir dir_;
};

TEST_F(HeadlessTest, ControlFlowGameRunsToItsExit) {
    // The input line clicks at (10, 10) on frame 30.
    dir_.Write("input.txt", "# click once the text waits\n30 click 10 10\n");
    ProgramResult r = Run({"--input", dir_ / "input.txt", kControlFlowGame});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct Row {
        const char* name;
        const char* value;
    } rows[] = {
        {"f.count", "5"},         {"f.branch", "five"},         {"f.sub", "10"},        {"f.greet.more", "more:world"},
        {"f.greet", "macro:again"}, {"f.built", "yes"},         {"f.indirect", "5"},    {"f.waited", "1"},
        {"f.clicked", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Has(row.name, "text", row.value)) << Vars();
    }
    // The variable must be absent from the dump entirely.
    EXPECT_EQ(Vars().find("f.jumped"), std::string::npos);
}

TEST_F(HeadlessTest, WaitsEndAtTheirFrames) {
    struct Row {
        const char* name;
        const char* frames;
        const char* input;
        bool waited;
        bool clicked;
    } rows[] = {
        // Frame k runs at floor(17066 k / 1024) ms: the 100 ms wait begun at frame 0 ends at frame 7.
        {"timed wait still running", "7", "", false, false},
        {"timed wait over", "8", "", true, false},
        {"no click, no advance", "40", "", true, false},
        {"a click advances", "40", "20 click\n", true, true},
        {"Enter advances", "40", "20 down return\n21 up return\n", true, true},
        {"a right click does not", "40", "20 down rbutton\n21 up rbutton\n", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dir_.Write("input.txt", row.input);
        // With --frames 7 the last frame is frame 6, at 99 ms (102396 / 1024), so the wait has not
        // ended; with 8, frame 7 runs at 116 ms.
        ProgramResult r = Run({"--frames", row.frames, "--input", dir_ / "input.txt", kControlFlowGame});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Has("f.waited", "text", "1"), row.waited) << Vars();
        EXPECT_EQ(Has("f.clicked", "text", "1"), row.clicked) << Vars();
    }
}

TEST_F(HeadlessTest, RunawayFramesAndBadInputEndWithAnError) {
    dir_.Write("loop/main.iet", "[&linetag allow=0]\n*a\n[jump label=a]\n");
    ProgramResult loop = Run({dir_ / "loop"});
    EXPECT_EQ(loop.exitCode, 1);
    EXPECT_NE(loop.err.find("main.iet(2): more than 100000 blocks in one frame"), std::string::npos) << loop.err;

    dir_.Write("input.txt", "5 jump 3\n");
    ProgramResult input = Run({"--input", dir_ / "input.txt", kControlFlowGame});
    EXPECT_EQ(input.exitCode, 1);
    EXPECT_NE(input.err.find("input.txt:1"), std::string::npos) << input.err;
}

TEST_F(HeadlessTest, WindowClosesAtExit) {
    dir_.Write("game/main.iet", "[&linetag allow=0]\n[wait time=100]\n[exit]\n");
    // With no --headless or --frames flag, the run ends only through the script's [exit].
    ProgramResult r = RunProgram(BuiltProgram("vordane"), {"--save-dir", dir_ / "save", dir_ / "game"},
                                 {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace
} // namespace vordane
