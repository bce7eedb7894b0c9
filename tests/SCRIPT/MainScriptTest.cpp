/*
 * Drives the main script interpreter through ScriptHarness, which loads scripts from a map of file
 * names to contents and steps frames, optionally with key presses per frame. Each t_rec tag adds
 * one line to h.log, with its parameters in name order as the expected lines show. Table tests
 * walk jumps, calls, returns, if chains, loops, macros, dollar expansion and final states.
 * Separate tests cover timed and input waits, reset and its cross-fade, state resets, read marks
 * and skipping, trace reports, Shift_JIS names, depth and size bounds, file-name sharing, file
 * deletion limits, the page log, caret serialisation and event actions.
 */
#include "SCRIPT/MainScript.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/PackTestUtil.h"
#include "SCRIPT/ParserTestUtil.h"
#include "SCRIPT/ScriptHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vordane {
namespace {

using test::ScriptHarness;
using Files = std::map<std::string, std::string>;
using Log = std::vector<std::string>;

// Every fixture turns line tags off, so plain lines are text.
const std::string kHead = "[&linetag allow=0]\n";

struct Scenario {
    const char* name;
    Files files;
    Log expected;
    // finalState is the interpreter state expected after the three frames each scenario runs.
    int32_t finalState;
};

TEST(MainScriptTest, ControlFlowScenarios) {
    // The rows show several rules. Reaching the end of a called file acts as a return, and
    // [return] with nothing to return to ends the script. A missing file or label is skipped. A
    // nested if inside a skipped branch is skipped whole, its own [else] included. In the macro
    // row, parameter a=1 hides the main a=5, yet [var name=a data=7] writes the main table, so $a
    // reads 1 inside and 7 after the return.
    const Scenario rows[] = {
        {"jump to a label",
         {{"main.iet", kHead + "[jump label=b]\n[t_rec x=skipped]\n*b\n[t_rec x=b]\n"}},
         {"x=b"},
         kStateEnded},
        {"jump to another file",
         {{"main.iet", kHead + "[jump file=sub]\n"}, {"sub.iet", kHead + "[t_rec x=sub]\n"}},
         {"x=sub"},
         kStateEnded},
        {"call and return",
         {{"main.iet", kHead + "[call file=sub label=f]\n[t_rec x=back]\n"},
          {"sub.iet", kHead + "[t_rec x=no]\n*f\n[t_rec x=f]\n[return]\n[t_rec x=after]\n"}},
         {"x=f", "x=back"},
         kStateEnded},
        {"the end of a called file returns",
         {{"main.iet", kHead + "[call file=sub.iet label=f]\n[t_rec x=back]\n"},
          {"sub.iet", kHead + "*f\n[t_rec x=f]\n"}},
         {"x=f", "x=back"},
         kStateEnded},
        {"return with an empty stack ends",
         {{"main.iet", kHead + "[return]\n[t_rec x=no]\n"}},
         {},
         kStateEnded},
        {"exit ends", {{"main.iet", kHead + "[exit]\n[t_rec x=no]\n"}}, {}, kStateEnded},
        {"a missing place is skipped",
         {{"main.iet", kHead + "[jump file=nope]\n[jump label=none]\n[t_rec x=next]\n"}},
         {"x=next"},
         kStateEnded},
        {"if elseif else runs one branch",
         {{"main.iet", kHead +
                           "[if estimate=\"0\"]\n[t_rec x=A]\n[elseif estimate=\"1\"]\n[t_rec x=B]\n[else]\n"
                           "[t_rec x=C]\n[/if]\n[t_rec x=end]\n"}},
         {"x=B", "x=end"},
         kStateEnded},
        {"a nested if in a skipped branch is skipped whole",
         {{"main.iet", kHead +
                           "[if estimate=0]\n[if estimate=1]\n[t_rec x=in]\n[else]\n[t_rec x=inelse]\n[/if]\n"
                           "[t_rec x=A]\n[else]\n[t_rec x=C]\n[/if]\n"}},
         {"x=C"},
         kStateEnded},
        {"the first true branch wins",
         {{"main.iet",
           kHead + "[if estimate=1]\n[t_rec x=A]\n[elseif estimate=1]\n[t_rec x=B]\n[else]\n[t_rec x=C]\n"
                   "[/if]\n[t_rec x=end]\n"}},
         {"x=A", "x=end"},
         kStateEnded},
        {"a loop evaluates its condition on every pass",
         {{"main.iet", kHead + "[var name=f.i data=0]\n[loop estimate=\"f.i<3\"]\n[t_rec i=$f.i]\n"
                               "[var name=f.i data=$f.i+1]\n[/loop]\n[t_rec x=done]\n"}},
         {"i=0", "i=1", "i=2", "x=done"},
         kStateEnded},
        {"nested loops",
         {{"main.iet",
           kHead + "[var name=f.i data=0]\n[loop estimate=\"f.i<2\"]\n[var name=f.j data=0]\n"
                   "[loop estimate=\"f.j<2\"]\n[t_rec i=$f.i j=$f.j]\n[var name=f.j data=$f.j+1]\n[/loop]\n"
                   "[var name=f.i data=$f.i+1]\n[/loop]\n"}},
         {"i=0 j=0", "i=0 j=1", "i=1 j=0", "i=1 j=1"},
         kStateEnded},
        {"a macro parameter shadows the main variable; writes go to the main table",
         {{"main.iet", kHead + "[var name=a data=5]\n[mytag a=1]\n[t_rec a=$a]\n"},
          {"macro.iet", kHead + "*mytag\n[t_rec in=$a]\n[var name=a data=7]\n[t_rec in2=$a]\n[return]\n"}},
         {"in=1", "in2=1", "a=7"},
         kStateEnded},
        {"the macro file added last is searched first",
         {{"main.iet", kHead + "[macroadd file=more.iet]\n[mytag]\n[macrodel file=more.iet]\n[mytag]\n"},
          {"macro.iet", kHead + "*mytag\n[t_rec from=macro]\n[return]\n"},
          {"more.iet", kHead + "*mytag\n[t_rec from=more]\n[return]\n"}},
         {"from=more", "from=macro"},
         kStateEnded},
        {"an unknown tag is skipped",
         {{"main.iet", kHead + "[nosuchtag a=1]\n[t_rec x=next]\n"}},
         {"x=next"},
         kStateEnded},
        {"one and two dollar passes",
         {{"main.iet", kHead +
                           "[var name=f.x data=42]\n[var name=f.ref data=f.x]\n[t_rec one=$f.ref two=$$f.ref "
                           "lit=$'abc' plain=abc]\n"}},
         {"lit=abc one=f.x plain=abc two=42"},
         kStateEnded},
        {"tag builds a block from its data",
         {{"main.iet", kHead + "[tag data=\"t_rec,a,1,b,x\\\\,y\"]\n[tag data=\"t_rec,a\"]\n[tag data=\"\"]\n"
                               "[t_rec x=end]\n"}},
         {"a=1 b=x,y", "x=end"},
         kStateEnded},
        {"an unmatched /loop is the end of the file",
         {{"main.iet", kHead + "[/loop]\n[t_rec x=no]\n"}},
         {},
         kStateEnded},
        {"a false loop without /loop runs to the end",
         {{"main.iet", kHead + "[loop estimate=0]\n[t_rec x=no]\n"}},
         {},
         kStateEnded},
        {"stop waits", {{"main.iet", kHead + "[t_rec x=1]\n[stop]\n[t_rec x=no]\n"}}, {"x=1"}, kStateStopped},
        {"a click wait holds", {{"main.iet", kHead + "page@\n[t_rec x=no]\n"}}, {}, kStateClickWait},
    };
    // Each row builds its own harness so that no variable, read mark or state carries over from
    // the previous row.
    for (const Scenario& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h(row.files);
        ASSERT_FALSE(h.initFailed);
        h.Step(3);
        EXPECT_EQ(h.log, row.expected);
        // A non-empty BudgetExceeded text fails the row and is printed with the failure.
        EXPECT_EQ(h.Script().GetState(), row.finalState);
        EXPECT_TRUE(h.Script().BudgetExceeded().empty()) << h.Script().BudgetExceeded();
    }
}

TEST(MainScriptTest, SoundUpkeepRunsBetweenTheDeferredActionsAndTheBlocks) {
    ScriptHarness h({{"main.iet", kHead + "[t_step]\n"}});
    // Records when the block itself runs, so its place among the sound steps shows the order of
    // work within a frame.
    h.Script().RegisterTag("t_step", [&h](CMainScript&, CScriptBlock&, bool) {
        h.sound.steps.push_back("block");
        return false;
    });
    h.Script().Defer([&h] { h.sound.steps.push_back("deferred"); });
    h.Step(2);
    // In the first frame the deferred action runs, then the sound stream and volume upkeep, then
    // the block. The second frame repeats the upkeep with no deferred action.
    EXPECT_EQ(h.sound.steps,
              (Log{"deferred", "streams", "volumes 1000", "block", "streams", "volumes 1000"}));
}

TEST(MainScriptTest, MissingBootScriptFailsInitialisation) {
    ScopedContext context;
    // Without main.iet there is no boot script, so initialisation fails and stepping leaves the
    // script ended.
    ScriptHarness h({{"other.iet", kHead}});
    EXPECT_TRUE(h.initFailed);
    h.Step(2);
    EXPECT_EQ(h.Script().GetState(), kStateEnded);
}

TEST(MainScriptTest, BootNameWithoutExtensionLoads) {
    ScopedContext context;
    CDynamicVariables::Instance().SetString("ini.Boot", "start");
    ScriptHarness h({{"start.iet", kHead + "[t_rec x=1]\n"}});
    // The harness sets main.iet; initialise again with the boot name given without its extension.
    CDynamicVariables::Instance().SetString("ini.Boot", "start");
    // Initialize returns false on success, matching initFailed being true when it fails.
    ASSERT_FALSE(h.Script().Initialize());
    // The boot name start gains its .iet extension in the caret.
    EXPECT_EQ(h.Script().Caret().file, "start.iet");
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=1"});
}

TEST(MainScriptTest, TimedWaitsAcrossTheClockWrap) {
    struct Row {
        const char* name;
        uint32_t start;
        const char* time;
        // For "crosses the wrap", 0xFFFFFFF0 plus 32 wraps to 0x10. For "deadline would be zero",
        // 0xFFFFFFF0 plus 16 wraps to exactly 0. Zero and negative times expect one frame with
        // nothing logged.
        int framesBefore; // frames that end with nothing logged after the wait began
    } rows[] = {
        {"crosses the wrap", 0xFFFFFFF0u, "32", 2},
        {"deadline would be zero", 0xFFFFFFF0u, "16", 2},
        {"zero time", 1000, "0", 1},
        {"negative time", 1000, "-5", 1},
        {"plain", 1000, "100", 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        // row.start goes to the harness as its second argument, the clock value the run begins at.
        ScriptHarness h({{"main.iet", kHead + "[wait time=" + row.time + "]\n[t_rec x=after]\n"}}, row.start);
        h.Step(row.framesBefore);
        EXPECT_TRUE(h.log.empty());
        h.Step(1);
        // The frame right after framesBefore must be the one that passes the wait.
        EXPECT_EQ(h.log, Log{"x=after"});
    }
}

TEST(MainScriptTest, WaitInputModes) {
    struct Row {
        const char* name;
        std::string wait;
        // presses maps a frame number to the codes delivered in that frame; the row names give
        // their meaning, such as 1 for a click and 13 for Enter.
        std::map<int, std::vector<int>> presses;
        int frames;
        bool done;
    } rows[] = {
        {"input=1 ends on a click", "[wait time=10000 input=1]", {{2, {1}}}, 3, true},
        {"input=1 also ends at its time", "[wait time=20 input=1]", {}, 3, true},
        {"input=0 ignores clicks", "[wait time=10000]", {{1, {1}}, {2, {13}}}, 4, false},
        {"a click wait ends on Enter", "text@", {{1, {13}}}, 2, true},
        {"a click wait ends on wheel backward", "text@", {{1, {137}}}, 2, true},
        {"a click wait ignores wheel forward", "text@", {{1, {136}}}, 2, false},
        {"reveal scenario ends when revealed", "[wait scenario=1]", {}, 2, true},
        {"clear scenario ends when cleared", "[wait scenario=2]", {}, 2, true},
        {"an unknown scenario waits for its time", "[wait scenario=7 time=20]", {}, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h({{"main.iet", kHead + row.wait + "\n[t_rec x=after]\n"}});
        h.Step(row.frames, row.presses);
        // done says whether the t_rec after the wait ran within frames frames.
        EXPECT_EQ(!h.log.empty(), row.done);
    }
}

TEST(MainScriptTest, ResetRestartsAfterItsCrossFade) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet", kHead + "[t_rec x=start]\n[if estimate=\"f.n==0\"]\n[var name=f.n data=1]\n[reset]\n"
                              "[/if]\n[t_rec x=end]\n"}});
    h.Step(1);
    // After the first frame the script has logged x=start and sits in the clickable wait of the
    // reset's cross-fade.
    EXPECT_EQ(h.log, Log{"x=start"});
    EXPECT_EQ(h.Script().GetState(), kStateClickableWait);
    h.Step(30); // 480 ms: the cross-fade still runs
    EXPECT_EQ(h.log, Log{"x=start"});
    h.Step(40);
    // The restart runs the script from its top again, so x=start logs a second time. f.n kept its
    // value 1 through the reset, so the if branch is skipped and x=end follows.
    EXPECT_EQ(h.log, (Log{"x=start", "x=start", "x=end"}));
    EXPECT_EQ(h.Script().GetState(), kStateEnded);
}

// A subsystem that keeps script state: it logs each reset with where the interpreter stood then.
class RecordingState : public IScriptState {
public:
    RecordingState(CMainScript& script, Log& log, std::string name)
        : script_(script), log_(log), name_(std::move(name)) {}
    void ResetScriptState() override {
        // Logs the subsystem name, the caret's file and block index, and the call-stack depth at
        // the moment of the reset.
        log_.push_back(name_ + " " + script_.Caret().file + ":" + std::to_string(script_.Caret().index) +
                       " depth " + std::to_string(script_.CallStack().size()));
    }

private:
    CMainScript& script_;
    Log& log_;
    std::string name_;
};

TEST(MainScriptTest, EveryInitialisationResetsTheRegisteredStatesInOrder) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet", kHead + "[call file=sub]\n"},
         {"sub.iet", kHead + "[if estimate=\"f.n==0\"]\n[var name=f.n data=1]\n[reset]\n[/if]\n"}});
    Log resets;
    RecordingState first(h.Script(), resets, "first");
    RecordingState second(h.Script(), resets, "second");
    // States reset in the order they were added, as the expected logs show.
    h.Script().AddScriptState(first);
    h.Script().AddScriptState(second);
    // [reset] inside a call: the states are reset after the interpreter's own state (caret at the start
    // of the boot script, call stack empty).
    h.Step(1);
    EXPECT_EQ(resets, (Log{"first main.iet:0 depth 0", "second main.iet:0 depth 0"}));
    // The initialisation that comes before a save is loaded resets them too.
    resets.clear();
    EXPECT_FALSE(h.Script().Initialize());
    // The explicit Initialize gives the same two lines, same order and same caret position.
    EXPECT_EQ(resets, (Log{"first main.iet:0 depth 0", "second main.iet:0 depth 0"}));
}

TEST(MainScriptTest, AClickEndsTheResetCrossFade) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet",
          kHead + "[if estimate=\"f.n==0\"]\n[var name=f.n data=1]\n[reset]\n[/if]\n[t_rec x=end]\n"}});
    // A click during the cross-fade cuts it short: the restarted script finds f.n at 1, skips the
    // reset branch, logs x=end and leaves s.clickskip at 1.
    h.Step(2, {{1, {1}}});
    EXPECT_EQ(h.log, Log{"x=end"});
    EXPECT_EQ(h.Variable("s.clickskip"), "1");
}

TEST(MainScriptTest, ReadMarksAndSkipping) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "*top\n[t_rec n=$f.n]\npage@\n[var name=f.n data=$f.n+1]\n"
                                          "[if estimate=\"f.n<2\"]\n[jump label=top]\n[/if]\n"
                                          "[t_rec skip=$s.status.commandskip]\nend@\n"}});
    h.Step(2, {{1, {16}}}); // Shift at the click wait: command skip on
    EXPECT_EQ(h.Variable("s.status.commandskip"), "1");
    h.Step(1); // skipping passes the wait; the first unread block switches command skip off
    EXPECT_EQ(h.log, (Log{"n=0", "n=1"}));
    EXPECT_EQ(h.Variable("s.status.commandskip"), "0");
    EXPECT_EQ(h.Script().GetState(), kStateClickWait);
    // Control held skips through unread text too.
    h.keys.held.insert(17);
    h.Step(3);
    // skip=0 shows command skip stayed off, and the ended state shows the rest of the file, end@
    // included, was passed within three frames.
    EXPECT_EQ(h.log, (Log{"n=0", "n=1", "skip=0"}));
    EXPECT_EQ(h.Script().GetState(), kStateEnded);
    // Read marks are kept per file name; null would mean main.iet was never marked.
    const std::set<int32_t>* marks = h.Script().ReadMarks("main.iet");
    ASSERT_NE(marks, nullptr);
    EXPECT_TRUE(marks->count(1));
}

TEST(MainScriptTest, TraceAndReports) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet", kHead + "[var name=f.v data=3]\n[debug mode=1 level=3]\n[t_rec a=\"$f.v\" b=50%]\n"
                              "[call label=sub]\n[exit]\n*sub\n[nosuch]\n[return]\n"}});
    h.Step(1);
    ASSERT_GE(h.reports.lines.size(), 2u);
    EXPECT_EQ(h.reports.lines[0], "main.iet(4): t_rec a=\"$f.v\"(3) b=\"50%\"\n");
    bool unknown = false;
    for (const std::string& line : h.reports.lines) {
        // 未知のタグ、または未定義のマクロです。, indented two spaces inside the call
        if (line ==
            "  main.iet(8): [nosuch] \x96\xA2\x92\x6D\x82\xCC\x83\x5E\x83\x4F\x81\x41\x82\xDC\x82\xBD\x82\xCD"
            "\x96\xA2\x92\xE8\x8B\x60\x82\xCC\x83\x7D\x83\x4E\x83\x8D\x82\xC5\x82\xB7\x81\x42\n") {
            unknown = true;
        }
    }
    EXPECT_TRUE(unknown);
}

// f.ポイント (ポ is 83 7C, its trail byte looks like '|') is one name in every place a script uses it: a
// var name, a dollar parameter, a condition and a computed name part.
TEST(MainScriptTest, ShiftJisNamesWithAsciiLookingTrailsInScripts) {
    ScopedContext context;
    const std::string point = "f.\x83\x7C\x83\x43\x83\x93\x83\x67"; // f.ポイント
    // $point+1 gives 6 from 5, and the condition point==5||0 is true. f.k.5 is given point's name
    // as its text, so $f.k.(point) computes the name f.k.5 from point's value 5 and yields that
    // text.
    ScriptHarness h({{"main.iet", kHead + "[var name=" + point + " data=5]\n[t_rec v=$" + point +
                                      "+1]\n[if estimate=\"" + point +
                                      "==5||0\"]\n[t_rec if=yes]\n[/if]\n"
                                      "[var name=f.k.5 data=" +
                                      point + "]\n[t_rec k=$f.k.(" + point + ")]\n"}});
    h.Step(1);
    EXPECT_EQ(h.log, (Log{"v=6", "if=yes", "k=" + point}));
}

TEST(MainScriptTest, StressedControlFlowStaysBounded) {
    ScopedContext context;
    std::string chain = kHead + "[if estimate=0]\n[t_rec x=no]\n";
    // A chain of 100000 false elseif branches must still reach the [else] in a single frame.
    for (int i = 0; i < 100000; ++i) {
        chain += "[elseif estimate=0]\n";
    }
    chain += "[else]\n[t_rec x=else]\n[/if]\n";
    ScriptHarness h({{"main.iet", chain}});
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=else"});

    ScriptHarness r(
        {{"main.iet", kHead + "[rec]\n[t_rec x=after]\n"}, {"macro.iet", kHead + "*rec\n[rec]\n"}});
    r.Step(1);
    EXPECT_EQ(r.log, Log{"x=after"});
    EXPECT_TRUE(r.Script().CallStack().empty());
}

TEST(MainScriptTest, RecursionThatWaitsNowAndThenStopsAtTheDepthCap) {
    ScopedContext context;
    // 1000 calls a frame, then a one-frame wait: below the per-frame cap, but without end over frames.
    ScriptHarness h({{"main.iet", kHead + "[debug mode=1 level=1]\n[rec]\n[t_rec x=after]\n"},
                     {"macro.iet", kHead + "*rec\n[var name=f.n data=$f.n+1]\n[t_depth]\n"
                                           "[if estimate=\"f.n%1000==0\"]\n[wait time=1]\n[/if]\n[rec]\n"}});
    size_t deepest = 0;
    h.Script().RegisterTag("t_depth", [&deepest](CMainScript& s, CScriptBlock&, bool) {
        deepest = std::max(deepest, s.CallStack().size());
        return false;
    });
    // Up to 80 frames are stepped, stopping as soon as anything is logged.
    for (int frame = 0; frame < 80 && h.log.empty(); ++frame) {
        h.Step(1);
    }
    // f.n counts entries into rec and equals the deepest stack seen, so the first call past
    // kMaxCallDepth is the one refused.
    EXPECT_EQ(deepest, CMainScript::kMaxCallDepth);
    EXPECT_EQ(h.Variable("f.n"), std::to_string(CMainScript::kMaxCallDepth));
    // The call that failed reports as an unknown tag once, and the script goes on.
    size_t unknown = 0;
    for (const std::string& line : h.reports.lines) {
        // Counts report lines that mention [rec].
        unknown += line.find("[rec]") != std::string::npos;
    }
    EXPECT_EQ(unknown, 1u);
    EXPECT_EQ(h.log, Log{"x=after"});
    EXPECT_TRUE(h.Script().CallStack().empty());
}

TEST(MainScriptTest, NamesOfOneFileShareOneParsedCopy) {
    ScopedContext context;
    // Every parse runs the file's [lua] block, which a build without Lua reports: one line a parse.
    const std::string sub = kHead + "[lua]x = 1[/lua]\n*sub\n[t_rec x=sub]\n[return]\n";
    // Quoted values take a backslash as an escape, so the script doubles each separator.
    const char* names[] = {"big",       "./big",         "././big",  "BIG.IET", "sub\\\\..\\\\big",
                           "data\\\\s", "data.pfs\\\\s", "DATA\\\\s"};
    std::string main = kHead + "[debug mode=1 level=1]\n";
    for (const char* name : names) {
        main += std::string("[call file=\"") + name + "\" label=sub]\n";
    }
    // sub/keep.txt gives the game folder a sub directory for the sub\..\big name to pass through.
    ScriptHarness h({{"main.iet", main},
                     {"big.iet", sub},
                     {"sub/keep.txt", ""},
                     {"data.pfs", test::MakePack({{"s.iet", sub}}, PackVersion::kPf2)}});
    h.Step(1);
    // Every one of the eight calls reaches *sub and logs x=sub.
    EXPECT_EQ(h.log, Log(std::size(names), "x=sub"));
    size_t parses = 0;
    for (const std::string& line : h.reports.lines) {
        parses += line.find("[Lua]") != std::string::npos;
    }
    EXPECT_EQ(parses, 2u); // big.iet and the pack entry s.iet
    // The names stay as written: each has its own read marks.
    for (const char* name : {"big.iet", "./big.iet", "BIG.IET", "data.pfs\\s.iet"}) {
        EXPECT_NE(h.Script().ReadMarks(name), nullptr) << name;
    }
}

TEST(MainScriptTest, AScriptThatExpandsPastTheBlockBoundIsNotLoaded) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "[debug mode=1 level=1]\n[call file=huge]\n[t_rec x=after]\n"},
                     {"huge.iet", test::ExpandingScript()}});
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=after"});
    bool named = false;
    for (const std::string& line : h.reports.lines) {
        // The call to huge.iet fails with this report naming the file and the block bound, and the
        // script goes on to x=after.
        named |= line.find("huge.iet: the script expands to more than 2097152 blocks") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

TEST(MainScriptTest, FileDeleteStaysInTheGameFolder) {
    ScopedContext context;
    test::TempDir outside;
    outside.Write("keep.txt", "x");
    ScriptHarness h(
        {{"main.iet", kHead + "[file command=delete target=old.dat]\n[file command=delete target=\"..\\\\" +
                          std::filesystem::path(outside.Path()).filename().string() +
                          "\\\\keep.txt\"]\n[file command=keep target=other.dat]\n[t_rec x=done]\n"},
         {"old.dat", "x"},
         {"other.dat", "x"}});
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=done"});
    EXPECT_FALSE(h.Script().Files().Exists("old.dat", false));
    EXPECT_TRUE(h.Script().Files().Exists("other.dat", false));
    EXPECT_EQ(outside.Read("keep.txt"), "x");
}

// A target that begins with SAVEPATH names a file of the save folder, wherever that folder is: beside the
// game ("..\\save"), chosen with --save-dir, or the fallback folder (here with SAVEPATH empty). Nothing
// outside the game folder and the save folder can be deleted.
TEST(MainScriptTest, FileDeleteReachesTheSaveFolderWhereverItIs) {
    struct Row {
        const char* name;
        // ini.SavePath is compared case-insensitively, since the row with ..\save is reached by
        // the prefix ..\SAVE\.
        std::string savePath; // ini.SavePath, in Shift_JIS
        std::string prefix;   // how the script names the save folder
    } rows[] = {
        {"SAVEPATH=..\\save", "..\\save", "..\\SAVE\\"},
        {"--save-dir with SAVEPATH=save", "save", "save/"},
        {"fallback folder with SAVEPATH empty", "", ""},
        {"Shift_JIS SAVEPATH whose trail byte is 0x5C", "\x95\x5C", "\x95\x5C\\"}, // 表
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        test::TempDir saves, outside;
        saves.Write("slot1.dat", "s");
        saves.Write("sub/slot2.dat", "s");
        saves.Write("sub/keep.dat", "s");
        outside.Write("keep.txt", "x");
        const std::string out = std::filesystem::path(outside.Path()).filename().string();
        std::vector<std::string> targets = {
            row.prefix + "slot1.dat", row.prefix + "sub\\slot2.dat", "old.dat",
            // None of these may leave both folders.
            row.prefix + "..\\" + out + "\\keep.txt", row.prefix + "..\\..\\" + out + "\\keep.txt",
            "..\\" + out + "\\keep.txt", outside / "keep.txt", row.prefix + "sub"};
        std::string script = kHead;
        for (const std::string& target : targets) {
            // A backslash in a tag value is an escape: write each real separator twice.
            std::string escaped;
            // The target is walked one Shift_JIS character at a time, so a 0x5C trail byte is
            // copied as part of its character. Only a lone backslash byte is doubled.
            for (const char* p = target.data(); p < target.data() + target.size();) {
                size_t n = CharLen(p, target.data() + target.size(), kCharsetShiftJis);
                escaped.append(n == 1 && *p == '\\' ? "\\\\" : std::string(p, n));
                p += n;
            }
            script += "[file command=delete target=\"" + escaped + "\"]\n";
        }
        ScriptHarness h({{"main.iet", script + "[t_rec x=done]\n"},
                         {"old.dat", "g"},
                         {"slot1.dat", "g"},
                         {"save/slot1.dat", "g"},
                         {"save/sub/slot2.dat", "g"}});
        CDynamicVariables& values = CDynamicVariables::Instance();
        const std::string game = values.String("GameDataPath");
        // ini.SavePath and SaveDataPath are set after the harness is built and before the first
        // step runs the script.
        values.SetString("ini.SavePath", row.savePath);
        values.SetString("SaveDataPath", saves.Path());
        h.Step(1);
        EXPECT_EQ(h.log, Log{"x=done"});
        EXPECT_FALSE(std::filesystem::exists(saves / "slot1.dat"));
        EXPECT_FALSE(std::filesystem::exists(saves / "sub/slot2.dat"));
        // Deleting sub\slot2.dat removes only that file; the sub directory and its other file
        // survive.
        EXPECT_TRUE(std::filesystem::is_directory(saves / "sub"));
        EXPECT_EQ(saves.Read("sub/keep.dat"), "s");
        EXPECT_EQ(outside.Read("keep.txt"), "x");
        // The game folder's own files are reached only by names that do not begin with SAVEPATH.
        EXPECT_EQ(std::filesystem::exists(game + "/old.dat"), row.savePath.empty());
        // Game-folder files with the same names as the save files, including those under save/,
        // are never reached.
        EXPECT_TRUE(std::filesystem::exists(game + "/slot1.dat"));
        EXPECT_TRUE(std::filesystem::exists(game + "/save/slot1.dat"));
        EXPECT_TRUE(std::filesystem::exists(game + "/save/sub/slot2.dat"));
    }
}

TEST(MainScriptTest, PrintAndTextReachThePageLog) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet",
          kHead + "[var name=f.who data=world]\n[print data=\"$'hello '+f.who\"]\nplain text\n"}});
    h.Step(1);
    // Both [print] and a plain line, which is text because kHead turns line tags off, add one text
    // entry each to the page log.
    ASSERT_EQ(h.page.pageLog.size(), 2u);
    EXPECT_EQ(h.page.pageLog[0].type, CScriptBlock::kText);
    // print's data is evaluated as an expression, so the literal and f.who join into one string.
    EXPECT_EQ(h.page.pageLog[0].command, "hello world");
    EXPECT_TRUE(h.page.pageLog[0].parameters.empty());
    EXPECT_EQ(h.page.pageLog[1].command, "plain text");
}

TEST(MainScriptTest, CaretRoundTrip) {
    CMainScript::CCaret caret;
    caret.file = "sub.iet";
    caret.index = 7;
    caret.deadline = 1234;
    caret.state = kStateTimedWait;
    caret.previousState = kStateClickWait;
    caret.pending.push_back(CScriptBlock(CScriptBlock::kTag, 3, "@"));
    CSerializer writer;
    caret.Serialize(writer);
    auto bytes = writer.Finish();
    CSerializer reader;
    // The reader parses the bytes that writer's Finish returned.
    reader.Load(bytes->Data(), bytes->Size());
    CMainScript::CCaret back;
    back.Deserialize(reader);
    EXPECT_EQ(back.file, "sub.iet");
    EXPECT_EQ(back.index, 7);
    EXPECT_EQ(back.deadline, 1234u);
    EXPECT_EQ(back.state, kStateTimedWait);
    EXPECT_EQ(back.previousState, kStateClickWait);
    ASSERT_EQ(back.pending.size(), 1u);
    // The pending block must come back equal, not just the same count.
    EXPECT_EQ(back.pending[0], caret.pending[0]);
}

// An event action runs at once in states 0, 1, 3 and 4 (the jump, then the handler queued); in any other
// state it waits in the pending queue: the handler first, then the jump or call.
TEST(MainScriptTest, EventActionRunsOrQueuesByState) {
    struct Row {
        int32_t state;
        const char* call; // null: no call parameter
        bool now;
        std::vector<std::string> pending;
    };
    // In a state that runs at once, a call value other than 0 turns the jump into a call that
    // pushes one frame. In a queuing state, call=0 still queues a jump, while 1 or yes queues a
    // call.
    const Row rows[] = {
        {kStateRunning, nullptr, true, {"t_rec"}},
        {kStateClickWait, nullptr, true, {"t_rec"}},
        {kStateClickableWait, nullptr, false, {"t_rec", "jump"}},
        {kStateStopped, nullptr, true, {"t_rec"}},
        {kStateStopped, "1", true, {"t_rec"}},
        {kStateTimedWait, nullptr, true, {"t_rec"}},
        {kStateMessagesHidden, nullptr, false, {"t_rec", "jump"}},
        {kStateBacklogOpen, "0", false, {"t_rec", "jump"}},
        {kStateVideoPlaying, "1", false, {"t_rec", "call"}},
        {kStateHeld, nullptr, false, {"t_rec", "jump"}},
        {kStateRequestWait, "yes", false, {"t_rec", "call"}},
        {kStateEnded, nullptr, false, {"t_rec", "jump"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        ScriptHarness h({{"main.iet", kHead + "[t_rec at=start]\n*there\n[t_rec at=there]\n"}});
        // The state is set directly so each case runs without driving the script into it.
        h.Script().MutableCaret().state = row.state;
        CScriptBlock action(CScriptBlock::kTag, 1, "link", {{"file", "main.iet"}, {"label", "there"}});
        action.parameters["handler"] = "t_rec";
        if (row.call) {
            action.parameters["call"] = row.call;
        }
        h.Script().PerformEventAction(action);
        const auto& caret = h.Script().Caret();
        // The caret leaves index 0 only when the jump or call ran at once.
        EXPECT_EQ(caret.index != 0, row.now);
        EXPECT_EQ(h.Script().CallStack().size(),
                  row.now && row.call && std::string(row.call) != "0" ? 1u : 0u);
        std::vector<std::string> pending;
        for (const CScriptBlock& block : caret.pending) {
            pending.push_back(block.command);
            // Every queued copy keeps the action's parameters.
            EXPECT_EQ(block.parameters.Text("label"), "there");
        }
        EXPECT_EQ(pending, row.pending);
    }
    // A block without a name does nothing in any state.
    for (int32_t state : {kStateRunning, kStateClickableWait}) {
        ScriptHarness h({{"main.iet", kHead + "[t_rec]\n"}});
        h.Script().MutableCaret().state = state;
        h.Script().PerformEventAction(
            CScriptBlock(CScriptBlock::kTag, 1, "", {{"label", "x"}, {"handler", "t"}}));
        // An action with an empty command queues nothing, even in a state that would otherwise
        // queue it.
        EXPECT_TRUE(h.Script().Caret().pending.empty());
    }
}

} // namespace
} // namespace vordane
