#include "SCRIPT/MainScript.h"

#include "SCRIPT/ScriptHarness.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

using test::ScriptHarness;
using Log = std::vector<std::string>;
using Presses = std::map<int, std::vector<int>>;

// Every fixture turns line tags off, so plain lines are text.
const std::string kHead = "[&linetag allow=0]\n";

TEST(ReadingModesTest, AutoModeAdvancesAfterTheDelayOnceTheTextIsShown) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "[automode allow=1]\n[setonautomodein handler=t_rec e=in]\n"
                                          "one@\n[t_rec x=1]\ntwo@\n[t_rec x=2]\n"}});
    h.page.slowReveal = true;
    h.Step(1);
    ASSERT_EQ(h.Script().GetState(), kStateClickWait);
    EXPECT_FALSE(h.page.glyphVisible);
    h.Step(1, {{0, {65}}}); // A starts auto mode
    EXPECT_EQ(h.Variable("s.status.automode"), "1");
    h.Step(5); // still revealing: no glyph, no deadline yet
    EXPECT_FALSE(h.page.glyphVisible);
    EXPECT_EQ(h.Script().Caret().deadline, 0u);
    h.page.revealDone = true;
    h.Step(1);
    EXPECT_TRUE(h.page.glyphVisible);
    EXPECT_EQ(h.Script().Caret().deadline, h.Now() - 16 + 1000);
    h.Step(62); // 992 ms after the glyph: not yet
    EXPECT_TRUE(h.log.empty());
    h.Step(1); // 1008 ms: the page advances, and the automode-in handler queued earlier runs first
    EXPECT_EQ(h.log, (Log{"e=in handler=t_rec", "x=1"}));
    EXPECT_FALSE(h.page.glyphVisible);
    // A left click stops auto mode without advancing; the next one advances.
    h.page.revealDone = true;
    h.Step(2, {{1, {1}}});
    EXPECT_EQ(h.Variable("s.status.automode"), "0");
    EXPECT_EQ(h.log.size(), 2u);
    EXPECT_EQ(h.Script().Caret().deadline, 0u);
    h.Step(1, {{0, {1}}});
    EXPECT_EQ(h.log.back(), "x=2");
}

TEST(ReadingModesTest, InputDuringAutoMode) {
    struct Row {
        const char* name;
        const char* options;
        int key;
        bool autoAfter;
        bool advanced;
    } rows[] = {
        {"a left click stops", "", 1, false, false},
        {"Enter stops", "", 13, false, false},
        {"a wheel notch stops and is used up", "", 137, false, false},
        {"without stop by click a left click advances", " stopbyclick=0", 1, true, true},
        {"without stop by click Enter advances", " stopbyclick=0", 13, true, true},
        {"without stop by click Space stops", " stopbyclick=0", 32, false, false},
        {"without stop by click the right button stops", " stopbyclick=0", 2, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h({{"main.iet", kHead + "[automode allow=1" + row.options +
                                          "]\n[exec command=automode]\none@\n[t_rec x=1]\ntwo@\n"}});
        h.Step(3); // [exec] and @ end their frames; then the click wait shows its glyph and sets the deadline
        ASSERT_TRUE(h.Script().IsAutoMode());
        ASSERT_NE(h.Script().Caret().deadline, 0u);
        h.Step(1, {{0, {row.key}}});
        EXPECT_EQ(h.Script().IsAutoMode(), row.autoAfter);
        EXPECT_EQ(!h.log.empty(), row.advanced);
    }
}

TEST(ReadingModesTest, AutoModeWaitsForTheSynchronisedChannels) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "[automode allow=1 syncse=voice,se2]\n[exec command=automode]\n"
                                          "one@\n[t_rec x=1]\n"}});
    h.sound.channels = {{"other", true, 1000}, {"voice", true, 1000}};
    h.Step(80); // 1280 ms: the voice still plays
    EXPECT_TRUE(h.log.empty());
    h.sound.channels[1].playing = false; // a channel outside the list does not hold it
    h.Step(1);
    EXPECT_EQ(h.log, Log{"x=1"});
}

TEST(ReadingModesTest, ModeTagsAndTheirStatusVariables) {
    struct Row {
        const char* name;
        std::vector<std::string> tags; // [tag data=...] texts dispatched in order
        bool autoMode;
        bool commandSkip;
    } rows[] = {
        {"exec automode needs auto mode allowed", {"exec,command,automode"}, false, false},
        {"allowed, exec automode switches it on", {"automode,allow,1", "exec,command,automode"}, true, false},
        {"disallowing stops it",
         {"automode,allow,1", "exec,command,automode", "automode,allow,0"},
         false,
         false},
        {"another allow value changes nothing",
         {"automode,allow,1", "exec,command,automode", "automode,allow,yes"},
         true,
         false},
        {"exec skip switches command skip on", {"exec,command,skip"}, false, true},
        {"exec skip twice switches it off", {"exec,command,skip", "exec,command,skip"}, false, false},
        {"disallowing skipping stops it", {"exec,command,skip", "skip,allow,0"}, false, false},
        {"no skip while disallowed", {"skip,allow,0", "exec,command,skip"}, false, false},
        {"allowed again", {"skip,allow,0", "skip,allow,1", "exec,command,skip"}, false, true},
        {"an unknown exec command does nothing", {"exec,command,other"}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h({{"main.iet", kHead + "end@\n"}});
        h.Step(1);
        for (const std::string& tag : row.tags) {
            h.Script().DispatchBuiltFromData(tag, false);
        }
        EXPECT_EQ(h.Script().IsAutoMode(), row.autoMode);
        EXPECT_EQ(h.Script().Variables().GetInteger("s.status.automode"), row.autoMode ? 1 : 0);
        EXPECT_EQ(h.Script().IsCommandSkip(), row.commandSkip);
        EXPECT_EQ(h.Script().Variables().GetInteger("s.status.commandskip"), row.commandSkip ? 1 : 0);
    }
}

TEST(ReadingModesTest, SettingTagsAndTheirReset) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet", kHead + "[automode allow=1 layer=auto stopbyclick=0 stopbystop=0 syncse=a,b]\n"
                              "[hide allow=1 window=\"face,,name\"]\n[rclick allow=1 file=menu.iet]\n"
                              "[setonpush key=13 label=k]\n[setonhidein file=x.iet]\nend@\n"}});
    h.Step(1);
    CMainScript& s = h.Script();
    EXPECT_EQ(h.windows.indicator, "auto");
    EXPECT_FALSE(s.Modes().stopByClick);
    EXPECT_FALSE(s.Modes().stopByStop);
    EXPECT_EQ(s.Modes().syncChannels, (Log{"a", "b"}));
    EXPECT_TRUE(s.Modes().hideAllowed);
    EXPECT_EQ(s.Modes().hiddenLayers, (Log{"face", "name"}));
    EXPECT_TRUE(s.Modes().rightClickAllowed);
    EXPECT_EQ(s.Modes().rightClickFile, "menu.iet");
    ASSERT_EQ(s.KeyBindings().count(13), 1u);
    // A label without a file jumps within the file the key was bound in.
    EXPECT_EQ(s.KeyBindings()[13].parameters.Text("file"), "main.iet");
    EXPECT_EQ(s.EventBlock(CMainScript::kEventHideIn).parameters.Text("file"), "x.iet");
    // Auto mode shows its indicator layer while it is on.
    s.DispatchBuiltFromData("exec,command,automode", false);
    s.DispatchBuiltFromData("automode,allow,0", false);
    EXPECT_EQ(h.windows.calls, (Log{"auto 1", "auto 0"}));
    // An [automode] without a layer clears the indicator.
    s.DispatchBuiltFromData("automode,allow,1", false);
    EXPECT_EQ(h.windows.indicator, "");

    EXPECT_FALSE(s.Initialize());
    EXPECT_TRUE(s.Modes().stopByClick);
    EXPECT_TRUE(s.Modes().stopByStop);
    EXPECT_TRUE(s.Modes().syncChannels.empty());
    EXPECT_FALSE(s.Modes().hideAllowed);
    EXPECT_TRUE(s.Modes().hiddenLayers.empty());
    EXPECT_FALSE(s.Modes().rightClickAllowed);
    EXPECT_EQ(s.Modes().rightClickFile, "rclick.iet");
    EXPECT_TRUE(s.KeyBindings().empty());
    EXPECT_TRUE(s.EventBlock(CMainScript::kEventHideIn).command.empty());
    // The del tags remove what the set tags stored.
    h.Step(1);
    s.DispatchBuiltFromData("delonpush,key,13", false);
    s.DispatchBuiltFromData("delonhidein", false);
    EXPECT_TRUE(s.KeyBindings().empty());
    EXPECT_TRUE(s.EventBlock(CMainScript::kEventHideIn).command.empty());
}

TEST(ReadingModesTest, HidingTheMessageWindows) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "[hide allow=1 window=face]\n[setonhidein handler=t_rec e=in]\n"
                                          "[setonhideout handler=t_rec e=out]\none@\n[t_rec x=1]\n"}});
    h.Step(2);
    EXPECT_TRUE(h.page.glyphVisible);
    h.Step(1, {{0, {32}}});
    EXPECT_EQ(h.Script().GetState(), kStateMessagesHidden);
    EXPECT_EQ(h.windows.calls, (Log{"interaction 0", "face 0", "current 0"}));
    EXPECT_FALSE(h.page.glyphVisible);
    h.Step(3);
    EXPECT_EQ(h.Script().GetState(), kStateMessagesHidden);
    // Any input shows them again; the click that does it does not advance.
    h.Step(1, {{0, {1}}});
    EXPECT_EQ(h.Script().GetState(), kStateClickWait);
    EXPECT_EQ(h.windows.calls,
              (Log{"interaction 0", "face 0", "current 0", "interaction 1", "face 1", "current 1"}));
    EXPECT_TRUE(h.log.empty());
    h.Step(1);
    EXPECT_TRUE(h.page.glyphVisible);
    h.Step(1, {{0, {1}}});
    EXPECT_EQ(h.log, (Log{"e=in handler=t_rec", "e=out handler=t_rec", "x=1"}));
}

TEST(ReadingModesTest, HideRequestsAndPermission) {
    struct Row {
        const char* name;
        const char* script;
        Presses presses;
        bool hidden;
    } rows[] = {
        {"Space does nothing while hiding is not allowed", "one@\n", {{1, {32}}}, false},
        {"exec hide is served even when not allowed", "[exec command=hide]\none@\n", {}, true},
        {"disallowed again", "[hide allow=1]\n[hide allow=0]\none@\n", {{1, {32}}}, false},
        {"another allow value changes nothing", "[hide allow=1]\n[hide allow=2]\none@\n", {{1, {32}}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h({{"main.iet", kHead + row.script}});
        h.Step(3, row.presses);
        EXPECT_EQ(h.Script().GetState() == kStateMessagesHidden, row.hidden);
    }
}

// The routine ends at the end of its file, which returns to the caller's wait within the same frame.
const std::string kRightClick = kHead + "[t_rec r=in]\nmenu@\n[t_rec r=stay]\n*leave\n[t_rec r=leave]\n";

TEST(ReadingModesTest, RightClickRoutine) {
    ScopedContext context;
    ScriptHarness h(
        {{"main.iet", kHead + "[rclick allow=1]\none@\n[t_rec x=1]\n"}, {"rclick.iet", kRightClick}});
    h.Step(1);
    // A right click calls the routine from its start; its own wait in the same frame keeps it open.
    h.Step(1, {{0, {2}}});
    EXPECT_EQ(h.log, Log{"r=in"});
    EXPECT_TRUE(h.Script().InRightClickRoutine());
    EXPECT_EQ(h.Script().Caret().file, "rclick.iet");
    EXPECT_EQ(h.Script().GetState(), kStateClickWait);
    // Escape inside jumps to *leave, and the routine returns to the click wait it was called from, where
    // the same press does not call it again.
    h.Step(1, {{0, {27}}});
    EXPECT_EQ(h.log, (Log{"r=in", "r=leave"}));
    EXPECT_FALSE(h.Script().InRightClickRoutine());
    EXPECT_EQ(h.Script().Caret().file, "main.iet");
    EXPECT_EQ(h.Script().GetState(), kStateClickWait);
    h.Step(1, {{0, {1}}});
    EXPECT_EQ(h.log.back(), "x=1");
}

TEST(ReadingModesTest, RightClickRequestsAndFaults) {
    struct Row {
        const char* name;
        std::string script;
        std::map<std::string, std::string> extra;
        Presses presses;
        Log expected;
    } rows[] = {
        {"not allowed: nothing", "one@\n[t_rec x=1]\n", {{"rclick.iet", kRightClick}}, {{1, {2}}}, {}},
        {"exec rclick is served when not allowed",
         "[exec command=rclick]\none@\n[t_rec x=1]\n",
         {{"rclick.iet", kRightClick}},
         {},
         {"r=in"}},
        {"another file",
         "[rclick allow=1 file=menu]\none@\n",
         {{"menu.iet", kRightClick}},
         {{1, {2}}},
         {"r=in"}},
        {"without the file the frame ends and a click advances",
         "[rclick allow=1]\none@\n[t_rec x=1]\n",
         {},
         {{1, {2}}, {2, {1}}},
         {"x=1"}},
        {"without *leave the frame ends and a click goes on",
         "[rclick allow=1]\none@\n[t_rec x=1]\n",
         {{"rclick.iet", kHead + "[t_rec r=in]\nmenu@\n[t_rec r=after]\n[return]\n"}},
         {{1, {2}}, {2, {2}}, {3, {1}}},
         {"r=in", "r=after"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        std::map<std::string, std::string> files = row.extra;
        files["main.iet"] = kHead + row.script;
        ScriptHarness h(files);
        h.Step(4, row.presses);
        EXPECT_EQ(h.log, row.expected);
    }
}

TEST(ReadingModesTest, KeyBindings) {
    struct Row {
        const char* name;
        const char* binding;
        Presses presses;
        Log expected;
    } rows[] = {
        {"a bound key jumps", "[setonpush key=13 label=k]", {{1, {13}}}, {"x=k"}},
        {"a call comes back to the wait",
         "[setonpush key=40 label=c call=1]",
         {{1, {40}}, {3, {1}}},
         {"x=c", "x=1"}},
        {"a queued handler runs after the click",
         "[setonpush key=38 handler=t_rec y=up]",
         {{1, {38}}, {2, {1}}},
         {"handler=t_rec key=38 y=up", "x=1"}},
        {"a bound wheel notch does not advance", "[setonpush key=137 handler=t_rec]", {{1, {137}}}, {}},
        {"an unbound key does nothing", "[setonpush key=13 label=k]\n[delonpush key=13]", {{1, {40}}}, {}},
        {"delonpush removes it: Enter advances",
         "[setonpush key=13 label=k]\n[delonpush key=13]",
         {{1, {13}}},
         {"x=1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h({{"main.iet", kHead + row.binding +
                                          "\none@\n[t_rec x=1]\n[exit]\n*k\n[t_rec x=k]\n[exit]\n"
                                          "*c\n[t_rec x=c]\n[return]\n"}});
        h.Step(5, row.presses);
        EXPECT_EQ(h.log, row.expected);
    }
}

// Lua that changes the key bindings while they are walked.
class RebindingLua : public ILuaBridge {
public:
    CMainScript* script = nullptr;
    bool RunChunk(const std::string& code, std::string&) override {
        if (script && code.find("rebind") != std::string::npos) {
            // Removes the running binding, replaces the next one and adds one.
            std::map<int32_t, CScriptBlock>& bindings = script->KeyBindings();
            bindings.erase(13);
            bindings.erase(40);
            bindings[40] =
                CScriptBlock(CScriptBlock::kTag, 1, "setonpush", {{"handler", "t_rec"}, {"y", "new"}});
            bindings[14] =
                CScriptBlock(CScriptBlock::kTag, 1, "setonpush", {{"handler", "t_rec"}, {"y", "added"}});
        }
        return true;
    }
};

TEST(ReadingModesTest, BindingsChangedByTheirOwnHandlerAreWalkedSafely) {
    ScopedContext context;
    RebindingLua lua;
    ScriptHarness h({{"main.iet", kHead + "[setonpush key=13 file=other label=none]\n"
                                          "[setonpush key=40 handler=t_rec y=down]\none@\n[t_rec x=1]\n"},
                     {"other.iet", kHead + "[lua]rebind[/lua]\n"}},
                    1000, "Shift_JIS", false, &lua);
    lua.script = &h.Script();
    // Key 13's handler loads other.iet, whose Lua changes the bindings; its jump fails (no such label), so
    // the walk goes on, to the binding that key 40 has now. Key 14 came after the walk began: not run.
    h.Step(2, {{1, {13, 14, 40}}});
    EXPECT_EQ(h.Script().KeyBindings().count(13), 0u);
    h.Step(1, {{0, {1}}});
    EXPECT_EQ(h.log, (Log{"handler=t_rec y=new", "x=1"}));
}

TEST(ReadingModesTest, TimedWaitsIgnoreTheModeKeys) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "[rclick allow=1]\n[automode allow=1]\n[hide allow=1]\n"
                                          "[setonpush key=40 label=k]\n[wait time=100000]\n[t_rec x=after]\n"
                                          "*k\n[t_rec x=k]\n"},
                     {"rclick.iet", kRightClick}});
    h.Step(7, {{1, {65}}, {2, {16}}, {3, {2}}, {4, {40}}, {5, {32}}, {6, {27}}});
    EXPECT_FALSE(h.Script().IsAutoMode());
    EXPECT_FALSE(h.Script().IsCommandSkip());
    EXPECT_FALSE(h.Script().InRightClickRoutine());
    EXPECT_EQ(h.Script().GetState(), kStateTimedWait);
    EXPECT_TRUE(h.log.empty());
}

TEST(ReadingModesTest, ClicksFinishTheRevealBeforeTheyAdvance) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "one@\n[t_rec x=1]\n"}});
    h.page.slowReveal = true;
    h.Step(1);
    EXPECT_FALSE(h.page.glyphVisible);
    h.Step(1, {{0, {1}}}); // the first click finishes the reveal
    EXPECT_EQ(h.page.finishes, 1);
    EXPECT_EQ(h.Variable("s.clickskip"), "1");
    EXPECT_TRUE(h.page.glyphVisible);
    EXPECT_TRUE(h.log.empty());
    h.Step(1, {{0, {1}}}); // the second advances
    EXPECT_EQ(h.log, Log{"x=1"});
}

TEST(ReadingModesTest, WaitsWhileSkipping) {
    struct Row {
        const char* name;
        const char* wait;
        bool passed; // the block after the wait ran while Control was held
    } rows[] = {
        {"a click wait passes", "one@", true},
        {"a wait for input 2 is not waited for", "[wait time=100000 input=2]", true},
        {"a plain timed wait still waits", "[wait time=100000]", false},
        {"stop stays", "[stop]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        ScriptHarness h(
            {{"main.iet", kHead + "first@\n" + row.wait + "\n[t_rec x=after]\n[wait time=100000]\n"}});
        h.page.slowReveal = true;
        h.Step(1);
        h.keys.held.insert(17);
        h.Step(4);
        EXPECT_EQ(h.Variable("s.status.controlskip"), "1");
        EXPECT_EQ(!h.log.empty(), row.passed);
        // Releasing Control ends control skip.
        h.keys.held.clear();
        h.Step(1);
        EXPECT_EQ(h.Variable("s.status.controlskip"), "0");
    }
}

TEST(ReadingModesTest, AClickEndedWaitDoesNotRunTheResumeQueue) {
    ScopedContext context;
    ScriptHarness h({{"main.iet", kHead + "[t_queue]\none@\n[t_rec x=1]\ntwo@\n[t_rec x=2]\n"}});
    h.Script().RegisterTag("t_queue", [](CMainScript& s, CScriptBlock&, bool) {
        s.QueueResumeBlock(CScriptBlock(CScriptBlock::kTag, 1, "t_rec", {{"q", "1"}}));
        return false;
    });
    h.Step(2, {{1, {1}}});
    EXPECT_EQ(h.log, Log{"x=1"});
    // Resume() out of the click wait runs it.
    h.Script().Resume();
    EXPECT_EQ(h.log, (Log{"x=1", "q=1"}));
}

} // namespace
} // namespace vordane
