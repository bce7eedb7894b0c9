#include "SCRIPT/MainScript.h"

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
    int32_t finalState;
};

TEST(MainScriptTest, ControlFlowScenarios) {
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
    for (const Scenario& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h(row.files);
        ASSERT_FALSE(h.initFailed);
        h.Step(3);
        EXPECT_EQ(h.log, row.expected);
        EXPECT_EQ(h.Script().GetState(), row.finalState);
        EXPECT_TRUE(h.Script().BudgetExceeded().empty()) << h.Script().BudgetExceeded();
    }
}

TEST(MainScriptTest, MissingBootScriptFailsInitialisation) {
    ScopedContext context;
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
    ASSERT_FALSE(h.Script().Initialize());
    EXPECT_EQ(h.Script().Caret().file, "start.iet");
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=1"});
}

TEST(MainScriptTest, TimedWaitsAcrossTheClockWrap) {
    struct Row {
        const char* name;
        uint32_t start;
        const char* time;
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
        ScriptHarness h({{"main.iet", kHead + "[wait time=" + row.time + "]\n[t_rec x=after]\n"}}, row.start);
        h.Step(row.framesBefore);
        EXPECT_TRUE(h.log.empty());
        h.Step(1);
        EXPECT_EQ(h.log, Log{"x=after"});
    }
}

TEST(MainScriptTest, WaitInputModes) {
    struct Row {
        const char* name;
        std::string wait;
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
        EXPECT_EQ(!h.log.empty(), row.done);
    }
}

TEST(MainScriptTest, ResetRestartsAfterItsCrossFade) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet", kHead + "[t_rec x=start]\n[if estimate=\"f.n==0\"]\n[var name=f.n data=1]\n[reset]\n"
                              "[/if]\n[t_rec x=end]\n"}});
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=start"});
    EXPECT_EQ(h.Script().GetState(), kStateClickableWait);
    h.Step(30); // 480 ms: the cross-fade still runs
    EXPECT_EQ(h.log, Log{"x=start"});
    h.Step(40);
    EXPECT_EQ(h.log, (Log{"x=start", "x=start", "x=end"}));
    EXPECT_EQ(h.Script().GetState(), kStateEnded);
}

TEST(MainScriptTest, AClickEndsTheResetCrossFade) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet",
          kHead + "[if estimate=\"f.n==0\"]\n[var name=f.n data=1]\n[reset]\n[/if]\n[t_rec x=end]\n"}});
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
    EXPECT_EQ(h.log, (Log{"n=0", "n=1", "skip=0"}));
    EXPECT_EQ(h.Script().GetState(), kStateEnded);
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

TEST(MainScriptTest, FileDeleteStaysInTheGameFolder) {
    ScopedContext context;
    test::TempDir outside;
    outside.Write("keep.txt", "x");
    ScriptHarness h({{"main.iet", kHead + "[file command=delete target=old.dat]\n[file command=delete target=\"..\\" +
                                          std::filesystem::path(outside.Path()).filename().string() +
                                          "\\keep.txt\"]\n[file command=keep target=other.dat]\n[t_rec x=done]\n"},
                     {"old.dat", "x"},
                     {"other.dat", "x"}});
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=done"});
    EXPECT_FALSE(h.Script().Files().Exists("old.dat", false));
    EXPECT_TRUE(h.Script().Files().Exists("other.dat", false));
    EXPECT_EQ(outside.Read("keep.txt"), "x");
}

TEST(MainScriptTest, PrintAndTextReachThePageLog) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "[var name=f.who data=world]\n[print data=\"$'hello '+f.who\"]\nplain text\n"}});
    h.Step(1);
    ASSERT_EQ(h.page.pageLog.size(), 2u);
    EXPECT_EQ(h.page.pageLog[0].type, CScriptBlock::kText);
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
    reader.Load(bytes->Data(), bytes->Size());
    CMainScript::CCaret back;
    back.Deserialize(reader);
    EXPECT_EQ(back.file, "sub.iet");
    EXPECT_EQ(back.index, 7);
    EXPECT_EQ(back.deadline, 1234u);
    EXPECT_EQ(back.state, kStateTimedWait);
    EXPECT_EQ(back.previousState, kStateClickWait);
    ASSERT_EQ(back.pending.size(), 1u);
    EXPECT_EQ(back.pending[0], caret.pending[0]);
}

} // namespace
} // namespace vordane
