/*
 * Tests the motion tags (lytween, lytweendel, tweenset, anime, animedel) by running scripts
 * through MotionScript. MotionScript wires a script harness, an 8x8 software layer scene, the
 * layer and motion tags, and a fake timer installed in the EngineContext singleton. Each script
 * runs in the constructor's frame at kScriptMs. Later frames set the clock, advance the tween
 * registry and then let the interpreter run, so a tween ending in a frame can resume a waiting
 * script in that same frame. Tests read layer properties, drawn pixels, the tag log, the recorded
 * t_rec tags and the reported messages.
 */
#include "DISPLAY/MotionTags.h"

#include "../APPLICATION/FakeInputDevices.h"
#include "../SCRIPT/ScriptHarness.h"
#include "DISPLAY/AnimationLayer.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/LayerTags.h"
#include "DISPLAY/TweenRegistry.h"
#include "LayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vordane {
namespace {

using test::CSoftwareLayerScene;

// CP932 texts of the messages, spelled out independently of the engine's macros.
const std::string kLayerNotFound = "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x8c\x83\x43\x83\x84\x81\x5b"
                                   "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// Matched as substrings of report lines, which put a prefix naming the tag and the offending
// parameter before the text, as the RootAndUnknownIds and MissingFilesAreReported tests show.
const std::string kAnimationNotFound =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x41\x83\x6a\x83\x81\x81\x5b"
    "\x83\x56\x83\x87\x83\x93\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1\x81\x42";
const std::string kNotLoaded =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd"
    "\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2\x82\xa9\x81\x41\x94\xf1\x91\xce"
    "\x89\x9e\x8c\x60\x8e\xae\x82\xc5\x82\xb7\x81\x42";

// Pixel values read back from the scene; each names the colour of the PNG of the same name that
// Images() builds.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Four 4x4 RGB images of one colour each; the 8x8 scene leaves room to see where a moved layer
// ends.
std::map<std::string, std::string> Images() {
    return {
        {"red.png", test::MakeSolidPng(4, 4, kFormatRgb, 0xFF0000)},
        {"green.png", test::MakeSolidPng(4, 4, kFormatRgb, 0x00FF00)},
        {"blue.png", test::MakeSolidPng(4, 4, kFormatRgb, 0x0000FF)},
        {"white.png", test::MakeSolidPng(4, 4, kFormatRgb, 0xFFFFFF)},
    };
}

// A script over a game folder with the images above, the layer and tween tags, a fake engine timer and a
// frame driver that runs the frame order of the engine: the tween registry first, then the interpreter.
// The script runs in the first frame, at kScriptMs; the tweens it made are first advanced at kStartMs.
class MotionScript {
public:
    // The script's first frame; tags that run in it see this clock value.
    static constexpr uint32_t kScriptMs = 1000;
    // Tween time is counted from this first advance, not from creation: LinearHalfWay reads 50 at
    // offset 500, and a delay of -500 already gives 500 ms elapsed at offset 0.
    static constexpr uint32_t kStartMs = 1100;

    explicit MotionScript(const std::string& script) {
        auto files = Images();
        files["main.iet"] = script;
        harness_ = std::make_unique<test::ScriptHarness>(files);
        // The EngineContext takes ownership; timer_ keeps a plain pointer only to move the clock,
        // valid while the context keeps this timer.
        auto timer = std::make_unique<test::FakeTimer>(kScriptMs);
        timer_ = timer.get();
        EngineContext::Instance().SetTimer(std::move(timer));
        scene_ = std::make_unique<CSoftwareLayerScene>(8, 8);
        // Layer tags first, then the motion tags; both write into log_, which LastLogged and Log
        // read.
        RegisterLayerTags(harness_->Script(), *scene_, log_);
        tags_ = RegisterMotionTags(harness_->Script(), *scene_, log_);
        // Makes the motion tags part of the script state, so Initialize reaches them: it closes an
        // open tweenset and drops message-layer tweens, as the reset tests check.
        harness_->Script().AddScriptState(*tags_);
        // Commits the root so the fore page matches the back page; tags after it change only the
        // back page until the next commit.
        harness_->Script().RegisterTag("t_flip", [this](CMainScript&, CScriptBlock&, bool) {
            scene_->Root().Commit();
            return false;
        });
        harness_->Script().SetDebug(1, 2);
        // Runs the first frame now, so each test starts with its script already run up to its
        // first wait.
        Frame(kScriptMs);
    }

    // One engine frame at clock value `now`.
    void Frame(uint32_t now) {
        timer_->now = now;
        // Tweens advance before the interpreter runs: a sync tween ending at this clock value
        // resumes the script in the same frame, so SyncWaitsUntilTheTweenEnds sees t_rec run at
        // offset 100.
        EngineContext::Instance().TweenRegistry().AdvanceAll(now);
        harness_->Script().OnFrame(now);
    }
    void FrameAfterStart(uint32_t offset) { Frame(kStartMs + offset); }
    // Runs one tag now, outside the script (as a Lua chunk's tag call would).
    void Tag(const std::string& command, std::map<std::string, std::string> parameters) {
        // false marks a tag run live, so it is logged; replays of the log pass true and leave the
        // log as it is.
        harness_->Script().Dispatch(CScriptBlock(CScriptBlock::kTag, 0, command, std::move(parameters)),
                                    false);
    }

    CSoftwareLayerScene& Scene() { return *scene_; }
    CVdsLayer& Root() { return scene_->Root(); }
    std::shared_ptr<CVdsLayer> Node(const std::string& id) { return Root().GetNode(id); }
    CLayerTagLog& Log() { return log_; }
    CMotionTags& Tags() { return *tags_; }
    CMainScript& Script() { return harness_->Script(); }
    test::FakeTimer& Timer() { return *timer_; }
    // What t_rec tags have run.
    const std::vector<std::string>& Recorded() const { return harness_->log; }
    CTweenRegistry& Registry() { return EngineContext::Instance().TweenRegistry(); }
    // Substring match, since each report line carries a prefix of file, line and tag before the
    // message.
    bool Reported(const std::string& text) const {
        for (const std::string& line : harness_->reports.lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    size_t ReportCount() const { return harness_->reports.lines.size(); }
    const std::vector<std::string>& Reports() const { return harness_->reports.lines; }
    // The last log entry of an id as "command key=value ...".
    std::string LastLogged(const std::string& id) const {
        // Empty text when the id has no log entry; the expected strings list the parameters sorted
        // by key.
        const std::vector<CScriptBlock>* blocks = log_.Find(id);
        if (!blocks || blocks->empty()) {
            return "";
        }
        std::string text = blocks->back().command;
        for (const auto& [key, value] : blocks->back().parameters) {
            text += " " + key + "=" + value;
        }
        return text;
    }

private:
    std::unique_ptr<test::ScriptHarness> harness_;
    test::FakeTimer* timer_ = nullptr;
    CLayerTagLog log_;
    std::unique_ptr<CSoftwareLayerScene> scene_;
    std::shared_ptr<CMotionTags> tags_;
};

// Reads the property a row tweens; any other param falls back to left. xscale comes back as
// 0x10000 per 100 percent, so ScaleInPercent expects 50 as 0x8000.
int32_t Property(const IDisplayObject& object, const std::string& param) {
    if (param == "top") {
        return object.GetTop();
    }
    if (param == "alpha") {
        return object.GetAlpha();
    }
    if (param == "xscale") {
        return object.GetXScale();
    }
    if (param == "rotate") {
        return object.GetRotate();
    }
    return object.GetLeft();
}

struct Sample {
    uint32_t offset; // ms after the first advance
    int32_t value;
};

// One lytween case: its samples, whether a tween still runs after the last one, and the log entry
// that then stands for layer a.
struct TweenRow {
    const char* name;
    const char* param;
    const char* tag; // parameters of a lytween on the image layer "a"
    std::vector<Sample> samples;
    // True when the registry still counts a running tween after the last sample.
    bool runningAfter;
    const char* logged; // the last log entry of "a"
};

// Truncation takes 3 * 333 / 1000 = 0.999 down to 0 and 3 * 334 / 1000 to 1. EaseOutQuad at half
// time gives 100 * (1 - 0.5 * 0.5) = 75. repeat=2 restarts at from twice, ending at 300. A msec of
// 0 or below shows from on the first frame and to on the next. An endless repeat or yoyo logs the
// lytween tag itself. An ending tween's log already holds a lyprop with its final value while it
// still runs, as HugeMsecHoldsNearFrom shows.
const TweenRow kTweenRows[] = {
    {"MsecZeroShowsFromThenTo",
     "left",
     "from=10 to=20 msec=0",
     {{0, 10}, {16, 20}},
     false,
     "lyprop id=a left=20"},
    {"LinearHalfWay",
     "left",
     "from=0 to=100 msec=1000",
     {{0, 0}, {500, 50}, {1000, 100}},
     false,
     "lyprop id=a left=100"},
    {"Truncation",
     "left",
     "from=0 to=3 msec=1000",
     {{0, 0}, {333, 0}, {334, 1}, {667, 2}, {999, 2}, {1000, 3}},
     false,
     "lyprop id=a left=3"},
    {"YoyoOneGoesBack",
     "left",
     "from=0 to=100 msec=100 yoyo=1",
     {{0, 0}, {50, 50}, {100, 100}, {150, 50}, {200, 0}},
     false,
     "lyprop id=a left=0"},
    {"RepeatTwoRunsThreeTimes",
     "left",
     "from=0 to=100 msec=100 repeat=2",
     {{0, 0}, {50, 50}, {100, 100}, {150, 50}, {200, 100}, {250, 50}, {300, 100}},
     false,
     "lyprop id=a left=100"},
    {"RepeatEndlessLogsTheTag",
     "left",
     "from=0 to=100 msec=100 repeat=-1",
     {{0, 0}, {50, 50}, {100, 100}, {150, 50}, {200, 100}, {250, 50}},
     true,
     "lytween from=0 id=a msec=100 param=left repeat=-1 to=100"},
    {"YoyoEndlessLogsTheTag",
     "left",
     "from=0 to=100 msec=100 yoyo=-1",
     {{0, 0}, {50, 50}, {100, 100}, {150, 50}, {200, 0}, {250, 50}},
     true,
     "lytween from=0 id=a msec=100 param=left to=100 yoyo=-1"},
    {"RepeatBelowMinusOneRunsForeverButLogsTheEnd",
     "left",
     "from=0 to=100 msec=100 repeat=-2",
     {{0, 0}, {50, 50}, {100, 100}, {150, 50}},
     true,
     "lyprop id=a left=100"},
    {"NegativeMsecIsZero",
     "left",
     "from=10 to=20 msec=-50",
     {{0, 10}, {16, 20}},
     false,
     "lyprop id=a left=20"},
    {"HugeMsecHoldsNearFrom",
     "left",
     "from=0 to=100 msec=2147483647",
     {{0, 0}, {100000, 0}},
     true,
     "lyprop id=a left=100"},
    {"DelayHoldsFrom",
     "left",
     "from=0 to=100 msec=1000 delay=200",
     {{0, 0}, {200, 0}, {700, 50}, {1200, 100}},
     false,
     "lyprop id=a left=100"},
    {"NegativeDelayStartsInThePast",
     "left",
     "from=0 to=100 msec=1000 delay=-500",
     {{0, 50}, {500, 100}},
     false,
     "lyprop id=a left=100"},
    {"HugeDelayHoldsFrom",
     "left",
     "from=0 to=100 msec=10 delay=2147483647",
     {{0, 0}, {5000000, 0}},
     true,
     "lyprop id=a left=100"},
    {"MostNegativeDelayEndsAtOnce",
     "left",
     "from=0 to=100 msec=10 delay=-2147483648",
     {{0, 100}},
     false,
     "lyprop id=a left=100"},
    {"ScaleInPercent",
     "xscale",
     "from=50 to=150 msec=100",
     {{0, 0x8000}, {50, 0x10000}, {100, 0x18000}},
     false,
     "lyprop id=a xscale=150"},
    {"EaseOutQuad",
     "top",
     "from=0 to=100 msec=100 ease=easeout_quad",
     {{0, 0}, {50, 75}, {100, 100}},
     false,
     "lyprop id=a top=100"},
    {"UnknownEaseIsLinear",
     "alpha",
     "from=0 to=100 msec=100 ease=wobble",
     {{0, 0}, {50, 50}, {100, 100}},
     false,
     "lyprop alpha=100 id=a"},
    {"RotateFromTo",
     "rotate",
     "from=0 to=90 msec=100",
     {{0, 0}, {50, 45}, {100, 90}},
     false,
     "lyprop id=a rotate=90"},
};

class MotionTweenTable : public testing::TestWithParam<TweenRow> {};

TEST_P(MotionTweenTable, ValuesPerFrame) {
    const TweenRow& row = GetParam();
    // Builds, for example, [lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=1000];
    // both tags run in the constructor's frame.
    MotionScript s(std::string("[lyc id=a file=red][lytween id=a param=") + row.param + " " + row.tag + "]");
    auto node = s.Node("a");
    ASSERT_NE(node, nullptr);
    for (const Sample& sample : row.samples) {
        // Each sample is one frame at kStartMs + offset, advancing the tweens before the node is
        // read.
        s.FrameAfterStart(sample.offset);
        EXPECT_EQ(Property(*node, row.param), sample.value) << "at +" << sample.offset;
    }
    EXPECT_EQ(s.Registry().RunningCount() != 0, row.runningAfter);
    EXPECT_EQ(s.LastLogged("a"), row.logged);
    // No row may report anything, including the rows with out-of-range msec or delay.
    EXPECT_EQ(s.ReportCount(), 0u);
}

// gtest needs the generated names to be unique and made of letters, digits and underscores, which
// every row name is.
INSTANTIATE_TEST_SUITE_P(Rows, MotionTweenTable, testing::ValuesIn(kTweenRows),
                         [](const testing::TestParamInfo<TweenRow>& info) { return info.param.name; });

TEST(MotionTagsTest, FromIsSetWhenTheTagRunsAndOnBothPages) {
    MotionScript s(
        "[lyc id=a file=red][t_flip][lyprop id=a top=3][lytween id=a param=left from=40 to=90 msec=100]");
    auto node = s.Node("a");
    ASSERT_NE(node, nullptr);
    // The lyprop after t_flip gave the node its own back holder; lytween then set from on both
    // holders at once and the tween drives both, while top=3 stays on the back page only.
    EXPECT_FALSE(node->SharesHolder());
    EXPECT_EQ(node->GetForeHolder()->GetLeft(), 40);
    EXPECT_EQ(node->GetBackHolder()->GetLeft(), 40);
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    EXPECT_EQ(node->GetForeHolder()->GetLeft(), 90);
    EXPECT_EQ(node->GetBackHolder()->GetLeft(), 90);
    EXPECT_EQ(node->GetForeHolder()->GetTop(), 0);
    EXPECT_EQ(node->GetBackHolder()->GetTop(), 3);
}

TEST(MotionTagsTest, RootAndUnknownIds) {
    MotionScript s(
        "[lytween id=! param=alpha from=0 to=200 msec=100][lytween id=nope param=left from=0 to=5 msec=0]"
        "[lytween id=~nomessage param=left from=0 to=5 msec=0]");
    // Id ! is the root, whose alpha starts at from when the tag runs; nope and the ~ form of an
    // unknown message layer each report kLayerNotFound, the first with its file and line.
    EXPECT_EQ(s.Root().GetAlpha(), 0);
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    EXPECT_EQ(s.Root().GetAlpha(), 200);
    EXPECT_TRUE(s.Reported("main.iet(1): [lytween id=\"nope\"] " + kLayerNotFound));
    EXPECT_TRUE(s.Reported("[lytween id=\"~nomessage\"] " + kLayerNotFound));
    EXPECT_EQ(s.LastLogged("!"), "lyprop alpha=200 id=!");
    // A failed lookup leaves no log entry for the id.
    EXPECT_EQ(s.Log().Find("nope"), nullptr);
}

TEST(MotionTagsTest, UnknownParamCreatesNothingAndReportsNothing) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=width from=1 to=5 msec=100 sync=1][t_rec x=1]");
    // param=width is not tweened: no tween, no report, no log entry, and sync=1 enters no wait, so
    // t_rec runs in the same frame.
    EXPECT_EQ(s.Registry().RunningCount(), 0u);
    EXPECT_EQ(s.ReportCount(), 0u);
    EXPECT_EQ(s.LastLogged("a"), "lyc file=red id=a");
    EXPECT_EQ(s.Recorded().size(), 1u); // no wait either
}

TEST(MotionTagsTest, LytweendelWhileRunningBackwardsSetsTheCreatedTo) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=100 yoyo=1]");
    auto node = s.Node("a");
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    s.FrameAfterStart(150);
    // Offset 150 is halfway back along the yoyo, from 100 toward 0.
    EXPECT_EQ(node->GetLeft(), 50);
    // Logged at `from` (an odd yoyo ends there), while the completion writes the created-with `to`.
    EXPECT_EQ(s.LastLogged("a"), "lyprop id=a left=0");
    s.Tag("lytweendel", {{"id", "a"}});
    // lytweendel completes the tween at once with the to it was created with, 100, and becomes the
    // last log entry of a.
    EXPECT_EQ(node->GetLeft(), 100);
    EXPECT_EQ(s.Registry().RunningCount(), 0u);
    EXPECT_EQ(s.LastLogged("a"), "lytweendel id=a");
    s.FrameAfterStart(170);
    // No tween is left to move the layer.
    EXPECT_EQ(node->GetLeft(), 100);
    // An id without a log is not logged; an unknown id does nothing.
    s.Tag("lytweendel", {{"id", "!"}});
    EXPECT_EQ(s.Log().Find("!"), nullptr);
    s.Tag("lytweendel", {{"id", "nope"}});
    EXPECT_EQ(s.ReportCount(), 0u);
}

TEST(MotionTagsTest, LytweendelOfADeleteTweenDeletesTheNodeSafely) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=alpha from=255 to=0 msec=100 delete=1]");
    s.FrameAfterStart(50);
    s.Tag("lytweendel", {{"id", "a"}});
    // delete=1 still runs when lytweendel completes the tween mid-way: the node is gone and no
    // tween remains.
    EXPECT_EQ(s.Node("a"), nullptr);
    EXPECT_EQ(s.Registry().RunningCount(), 0u);
}

TEST(MotionTagsTest, TweensetPlaysOneAfterAnother) {
    MotionScript s("[lyc id=a file=red][tweenset][lytween id=a param=left from=10 to=100 msec=100]"
                   "[lytween id=a param=top from=20 to=60 msec=100][/tweenset]");
    auto node = s.Node("a");
    // Inside the group no tween applies its from before its turn.
    EXPECT_EQ(node->GetLeft(), 0);
    EXPECT_EQ(node->GetTop(), 0);
    EXPECT_FALSE(s.Tags().IsGroupOpen());
    // The whole group is one tween key on the node.
    EXPECT_EQ(node->GetTweenKeys().size(), 1u);
    // Each tween plays after the one before it: left runs from offset 0 to 100, then top from 100
    // to 200, showing its from of 20 at offset 100.
    const std::pair<uint32_t, std::pair<int32_t, int32_t>> frames[] = {
        {0, {10, 0}}, {50, {55, 0}}, {100, {100, 20}}, {150, {100, 40}}, {200, {100, 60}}};
    for (const auto& [offset, expected] : frames) {
        s.FrameAfterStart(offset);
        EXPECT_EQ(node->GetLeft(), expected.first) << offset;
        EXPECT_EQ(node->GetTop(), expected.second) << offset;
    }
    EXPECT_EQ(s.Registry().RunningCount(), 0u);
    EXPECT_EQ(s.LastLogged("a"), "lyprop id=a top=60");
}

TEST(MotionTagsTest, OnlyOneGroupAtATimeAndCloseWithoutOpenDoesNothing) {
    // The leading [/tweenset], the inner [tweenset] and the last [/tweenset] do nothing: both
    // lytweens join the one group, which plays them in turn.
    MotionScript s("[/tweenset][lyc id=a file=red][tweenset][lytween id=a param=left from=10 to=100 msec=100]"
                   "[tweenset][lytween id=a param=left from=100 to=0 msec=100][/tweenset][/tweenset]");
    auto node = s.Node("a");
    // The group counts as one running tween.
    EXPECT_EQ(s.Registry().RunningCount(), 1u);
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    EXPECT_EQ(node->GetLeft(), 100);
    s.FrameAfterStart(150);
    // The second tween, 100 to 0, is halfway at offset 150.
    EXPECT_EQ(node->GetLeft(), 50);
}

TEST(MotionTagsTest, DiscardedGroupLetsLaterTweensRun) {
    MotionScript s("[lyc id=a file=red][tweenset][lytween id=a param=left from=10 to=100 msec=100]");
    EXPECT_TRUE(s.Tags().IsGroupOpen());
    // What [reset] does first: the interpreter's initialisation.
    EXPECT_FALSE(s.Script().Initialize());
    EXPECT_FALSE(s.Tags().IsGroupOpen());
    // Without msec the tween shows its from of 5 at once, and the registry holds just this tween.
    s.Tag("lytween", {{"id", "a"}, {"param", "left"}, {"from", "5"}, {"to", "7"}});
    EXPECT_EQ(s.Node("a")->GetLeft(), 5);
    EXPECT_EQ(s.Registry().RunningCount(), 1u);
}

// An initialisation while a sync tween runs (its layer kept, as a message layer is) forgets the tween's
// wait: when the tween ends later it does not end a timed wait entered after the reset.
TEST(MotionTagsTest, ResetForgetsTheTweenWait) {
    MotionScript s("[t_rec x=start][lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=100 sync=1]"
                   "[t_rec x=1]");
    // sync=1 put the script in a timed wait before t_rec x=1.
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait);
    EXPECT_FALSE(s.Script().Initialize());
    // A timed wait without a deadline, as a transition with input=0 enters.
    s.Script().SetState(kStateTimedWait);
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    EXPECT_EQ(s.Node("a")->GetLeft(), 100);
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait);
    // x=1 never ran: the end of the tween no longer resumes the script.
    EXPECT_EQ(s.Recorded(), std::vector<std::string>{"x=start"});
}

// With debugging on, anime init reports the image cache once: the lydel it runs does it.
TEST(MotionTagsTest, AnimeInitReportsTheImageCacheOnce) {
    MotionScript s("[lyc id=a file=red]");
    // Debug level raised after construction; only reports made after `before`, by the anime tag,
    // are counted.
    s.Script().SetDebug(1, 3);
    const size_t before = s.ReportCount();
    s.Tag("anime", {{"id", "an"}, {"mode", "init"}, {"file", "green"}});
    size_t active = 0;
    size_t cache = 0;
    for (size_t i = before; i < s.Reports().size(); ++i) {
        active += s.Reports()[i].find("Active(") != std::string::npos ? 1 : 0;
        cache += s.Reports()[i].find("Cache (") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(cache, 1u);
}

TEST(MotionTagsTest, SyncWaitsUntilTheTweenEnds) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=100 sync=1][t_rec x=1]");
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait);
    s.FrameAfterStart(0);
    s.FrameAfterStart(99);
    // At offset 99 the tween has 1 ms left, so the script still waits.
    EXPECT_TRUE(s.Recorded().empty());
    s.FrameAfterStart(100);
    EXPECT_EQ(s.Recorded().size(), 1u);
}

TEST(MotionTagsTest, SyncWithRepeatResumesOnceAfterTheLastRun) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=100 repeat=2 sync=1]"
                   "[t_rec x=1][wait time=100000]");
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    s.FrameAfterStart(200);
    EXPECT_TRUE(s.Recorded().empty());
    // repeat=2 runs three times, from offset 0 to 300; the script resumes only at 300 and then
    // enters the [wait].
    s.FrameAfterStart(300);
    EXPECT_EQ(s.Recorded().size(), 1u);
    s.FrameAfterStart(400);
    // At 400 the long [wait] still holds.
    EXPECT_EQ(s.Recorded().size(), 1u);
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait); // the [wait] goes on
}

// The script was resumed by other means (as Lua can) and entered a [wait]: the late completion of the
// tween must not end that wait.
TEST(MotionTagsTest, StaleSyncCompletionLeavesALaterWaitAlone) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=100 sync=1]"
                   "[t_rec x=1][wait time=100000][t_rec x=2]");
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait);
    // Resume ends the sync wait by hand; in the next frame t_rec x=1 runs and the script enters
    // [wait time=100000].
    s.Script().Resume();
    s.FrameAfterStart(0);
    EXPECT_EQ(s.Recorded().size(), 1u);
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait);
    // The tween ends at 100; its completion must leave the [wait] alone, so x=2 never records.
    s.FrameAfterStart(100);
    s.FrameAfterStart(116);
    EXPECT_EQ(s.Recorded().size(), 1u);
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait);
}

TEST(MotionTagsTest, SyncWithEndlessRepeatDoesNotWait) {
    MotionScript s(
        "[lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=100 repeat=-1 sync=1][t_rec x=1]");
    // An endless tween never ends, so sync does not wait and t_rec runs in the first frame.
    EXPECT_EQ(s.Recorded().size(), 1u);
}

TEST(MotionTagsTest, SyncInsideAGroupWaitsFromTheGroupsEnd) {
    MotionScript s("[lyc id=a file=red][tweenset][lytween id=a param=left from=0 to=100 msec=100]"
                   "[lytween id=a param=top from=0 to=100 msec=100 sync=1][/tweenset][t_rec x=1]");
    EXPECT_EQ(s.Script().GetState(), kStateTimedWait);
    s.FrameAfterStart(0);
    // The sync tween is second in the group, so the wait lasts until offset 200, not 100.
    s.FrameAfterStart(100);
    EXPECT_TRUE(s.Recorded().empty());
    s.FrameAfterStart(200);
    EXPECT_EQ(s.Recorded().size(), 1u);
}

TEST(MotionTagsTest, DeletingTheNodeOfASyncTweenEndsTheWait) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=1000 sync=1][t_rec x=1]");
    s.FrameAfterStart(100);
    // lydel at offset 100 of a 1000 ms tween removes the node; the next frame resumes the script.
    s.Tag("lydel", {{"id", "a"}});
    EXPECT_EQ(s.Node("a"), nullptr);
    s.FrameAfterStart(116);
    EXPECT_EQ(s.Recorded().size(), 1u);
}

TEST(MotionTagsTest, DeleteRemovesTheLayerButKeepsTheLog) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=alpha from=255 to=0 msec=100 delete=1]"
                   "[lyc id=b file=red][lytween id=b param=alpha from=255 to=0 msec=100 delete=1 sync=1]");
    s.FrameAfterStart(0);
    s.FrameAfterStart(50);
    EXPECT_NE(s.Node("a"), nullptr);
    s.FrameAfterStart(100);
    EXPECT_EQ(s.Node("a"), nullptr);
    // The log keeps the final lyprop of a layer that delete removed.
    EXPECT_EQ(s.LastLogged("a"), "lyprop alpha=0 id=a");
    // With sync, delete is not read.
    EXPECT_NE(s.Node("b"), nullptr);
}

TEST(MotionTagsTest, OfTwoTweensOnOnePropertyTheLaterWins) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=left from=0 to=100 msec=100]"
                   "[lytween id=a param=left from=200 to=300 msec=100]");
    auto node = s.Node("a");
    s.FrameAfterStart(0);
    // The second tween on left wins from the first frame on: 200 at offset 0, 250 at 50.
    EXPECT_EQ(node->GetLeft(), 200);
    s.FrameAfterStart(50);
    EXPECT_EQ(node->GetLeft(), 250);
}

// The log of a layer removed by a `delete` tween still holds it: replaying the log (as loading a save
// does) brings it back at its final value.
TEST(MotionTagsTest, ReplayedLogOfADeletedLayerBringsItBack) {
    MotionScript s("[lyc id=a file=red][lytween id=a param=alpha from=255 to=0 msec=100 delete=1]");
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    ASSERT_EQ(s.Node("a"), nullptr);
    const std::vector<CScriptBlock> blocks = *s.Log().Find("a");
    for (const CScriptBlock& block : blocks) {
        // true replays each block, as loading a save would, without adding to the log.
        s.Script().Dispatch(block, true);
    }
    auto node = s.Node("a");
    ASSERT_NE(node, nullptr);
    // Replay works on the back page; alpha is the logged 0.
    EXPECT_EQ(node->GetBackHolder()->GetAlpha(), 0);
}

TEST(MotionTagsTest, MessageLayerTweensByName) {
    MotionScript s("");
    auto message = std::make_shared<CDisplayObject>();
    // Message layers are looked up by name in the scene's map, through the ~ prefix of an id.
    s.Scene().messageLayers["msg"] = message;
    s.Tag("lytween", {{"id", "~msg"}, {"param", "left"}, {"from", "0"}, {"to", "100"}, {"msec", "100"}});
    // from is 0, so left stays 0 until the tween advances.
    EXPECT_EQ(message->GetLeft(), 0);
    ASSERT_NE(s.Tags().MessageLayerTweens("msg"), nullptr);
    EXPECT_EQ(s.Tags().MessageLayerTweens("msg")->size(), 1u);
    s.FrameAfterStart(0);
    s.FrameAfterStart(50);
    EXPECT_EQ(message->GetLeft(), 50);
    // lytweendel completes at to, 100, and is logged under the ~ id.
    s.Tag("lytweendel", {{"id", "~msg"}});
    EXPECT_EQ(message->GetLeft(), 100);
    EXPECT_EQ(s.LastLogged("~msg"), "lytweendel id=~msg");

    // A message layer recreated under the same name is not reached by the old tween, which ends.
    s.Tag("lytween", {{"id", "~msg"}, {"param", "top"}, {"from", "0"}, {"to", "100"}, {"msec", "100"}});
    auto replacement = std::make_shared<CDisplayObject>();
    s.Scene().messageLayers["msg"] = replacement;
    // The map now holds the replacement and the test drops its own reference, so the old layer is
    // gone before the next frame; the tween ends without touching the replacement.
    message.reset();
    s.FrameAfterStart(100);
    EXPECT_EQ(replacement->GetTop(), 0);
    EXPECT_EQ(s.Registry().RunningCount(), 0u);
}

// An initialisation stops the message layers' tweens where they are: the layers are made anew.
TEST(MotionTagsTest, ResetStopsMessageLayerTweens) {
    MotionScript s("");
    auto message = std::make_shared<CDisplayObject>();
    s.Scene().messageLayers["msg"] = message;
    s.Tag("lytween", {{"id", "~msg"}, {"param", "left"}, {"from", "0"}, {"to", "100"}, {"msec", "100"}});
    s.FrameAfterStart(0);
    s.FrameAfterStart(50);
    EXPECT_FALSE(s.Script().Initialize());
    EXPECT_EQ(s.Registry().RunningCount(), 0u);
    // Initialize stops the tween at left 50 and forgets the name.
    EXPECT_EQ(s.Tags().MessageLayerTweens("msg"), nullptr);
    s.FrameAfterStart(100);
    EXPECT_EQ(message->GetLeft(), 50);
}

TEST(MotionTagsTest, WeakTargetsEndTweensOfDeletedLayers) {
    MotionScript s("[lyc id=a file=red][tweenset][lytween id=a param=left from=0 to=100 msec=100][/tweenset]"
                   "[lytween id=a param=top from=0 to=100 msec=100 delete=1]");
    // Held weakly to check that no tween keeps the layer alive after lydel.
    std::weak_ptr<CVdsLayer> weak = s.Node("a");
    s.FrameAfterStart(50);
    s.Tag("lydel", {{"id", "a"}});
    EXPECT_TRUE(weak.expired());
    s.FrameAfterStart(100);
    // Both the group tween and the delete tween end once their target is gone.
    EXPECT_EQ(s.Registry().RunningCount(), 0u);
}

// Animations: frames red (A), green (B), blue (C), each covering pixels (0, 0) to (3, 3).
const char* kAbc = "[anime id=an mode=init file=red][anime id=an mode=add file=green time=100]"
                   "[anime id=an mode=add file=blue time=200]";

// Sets the clock without advancing tweens or the script, then draws the fore page, so the
// animation picks its frame from the clock at draw time; every frame covers pixel (0, 0).
uint32_t DrawnAt(MotionScript& s, uint32_t ms) {
    s.Timer().now = MotionScript::kScriptMs + ms;
    s.Scene().DrawFore();
    return s.Scene().Pixel(0, 0);
}

TEST(MotionAnimeTest, FramesFollowTheClockAndLoop) {
    // mode=end time=300 closes the loop; t_flip commits so the fore page shows the animation.
    MotionScript s(std::string(kAbc) + "[anime id=an mode=end time=300][t_flip]");
    auto node = s.Node("an");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetKind(), CProgressiveDisplayObjectSet::kKindObject);
    // Frames change at their add times; at 420 the 300 ms loop stands at 120, green.
    const std::pair<uint32_t, uint32_t> rows[] = {{0, kRed},    {99, kRed},   {100, kGreen}, {199, kGreen},
                                                  {200, kBlue}, {299, kBlue}, {300, kRed},   {420, kGreen}};
    for (const auto& [ms, colour] : rows) {
        EXPECT_EQ(DrawnAt(s, ms), colour) << ms;
    }
    // The log rebuilds the whole animation.
    const std::vector<CScriptBlock>* blocks = s.Log().Find("an");
    ASSERT_NE(blocks, nullptr);
    // init, two adds and end make four entries.
    ASSERT_EQ(blocks->size(), 4u);
    EXPECT_EQ(blocks->front().parameters.Text("mode"), "init");
    EXPECT_EQ(blocks->back().parameters.Text("mode"), "end");
}

TEST(MotionAnimeTest, AnimationIsPlacedLikeALayer) {
    MotionScript s(std::string(kAbc) + "[anime id=an mode=end time=300][lyprop id=an left=3 top=1][t_flip]");
    s.Timer().now = MotionScript::kScriptMs + 10;
    s.Scene().DrawFore();
    // left=3 top=1 moves the 4x4 frame to cover (3, 1) through (6, 4); pixels outside it stay 0.
    EXPECT_EQ(s.Scene().Pixel(0, 0), 0u);
    EXPECT_EQ(s.Scene().Pixel(3, 1), kRed);
    EXPECT_EQ(s.Scene().Pixel(6, 4), kRed);
    EXPECT_EQ(s.Scene().Pixel(7, 5), 0u);
}

TEST(MotionAnimeTest, WithoutEndNothingShowsAfterTheLastKey) {
    MotionScript s(std::string(kAbc) + "[t_flip]");
    EXPECT_EQ(DrawnAt(s, 150), kGreen);
    // Without an end, time 200 and later show nothing.
    EXPECT_EQ(DrawnAt(s, 200), 0u);
    EXPECT_EQ(DrawnAt(s, 5000), 0u);
}

TEST(MotionAnimeTest, AddWithAnExistingTimeReplacesTheFrameAndReleasesIt) {
    MotionScript s(std::string(kAbc) + "[anime id=an mode=end time=300][t_flip]"
                                       "[anime id=an mode=add file=white time=100]");
    // The fore page keeps its frames and phase until the commit.
    EXPECT_EQ(DrawnAt(s, 150), kGreen);
    // green stays in the active map while the fore page still uses it.
    EXPECT_EQ(s.Scene().Images().GetActiveMap().count("green"), 1u);
    s.Root().Commit();
    EXPECT_EQ(DrawnAt(s, 150), kWhite);
    EXPECT_EQ(DrawnAt(s, 50), kRed);
    // After the commit white replaces green at time 100, and green leaves the active map.
    EXPECT_EQ(s.Scene().Images().GetActiveMap().count("green"), 0u);
}

// `add` without `time` stores the frame under 0: it replaces the first frame.
TEST(MotionAnimeTest, AddWithoutTimeReplacesTheFirstFrame) {
    MotionScript s("[anime id=an mode=init file=red][anime id=an mode=add file=green]"
                   "[anime id=an mode=end time=100][t_flip]");
    EXPECT_EQ(DrawnAt(s, 50), kGreen);
    EXPECT_EQ(DrawnAt(s, 150), kGreen);
    // red left the active map when green took time 0.
    EXPECT_EQ(s.Scene().Images().GetActiveMap().count("red"), 0u);
}

TEST(MotionAnimeTest, AddOnAnImageLayerReportsNotFound) {
    MotionScript s("[lyc id=img file=red][t_flip][anime id=img mode=add file=green time=100]"
                   "[anime id=none mode=end time=100]");
    // img is an image layer and none does not exist: both report kAnimationNotFound, and the log
    // of img is unchanged.
    EXPECT_TRUE(s.Reported("main.iet(1): [anime id=\"img\"] " + kAnimationNotFound));
    EXPECT_TRUE(s.Reported("[anime id=\"none\"] " + kAnimationNotFound));
    EXPECT_EQ(s.LastLogged("img"), "lyc file=red id=img");
    // Whatever was found had its back page made private all the same.
    EXPECT_FALSE(s.Node("img")->SharesHolder());
}

TEST(MotionAnimeTest, MissingFilesAreReported) {
    MotionScript s("[anime id=an mode=init file=nothere][anime id=an2 mode=init file=red mask=nomask]");
    EXPECT_TRUE(s.Reported("[anime file=\"nothere\"] " + kNotLoaded));
    EXPECT_TRUE(s.Reported("[anime mask=\"nomask\"] " + kNotLoaded));
    // A missing file or mask creates no node and leaves no image in the active map.
    EXPECT_EQ(s.Node("an"), nullptr);
    EXPECT_EQ(s.Node("an2"), nullptr);
    EXPECT_TRUE(s.Scene().Images().GetActiveMap().empty());
}

TEST(MotionAnimeTest, InitReplacesTheNodeAndItsLog) {
    MotionScript s("[lyc id=an.child file=red][lyprop id=an.child left=1]"
                   "[anime id=an mode=init file=green]");
    auto node = s.Node("an");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetKind(), CProgressiveDisplayObjectSet::kKindObject);
    // init replaced the node: an.child and its log are gone, and an has only the init entry.
    EXPECT_EQ(s.Log().Find("an.child"), nullptr);
    ASSERT_NE(s.Log().Find("an"), nullptr);
    EXPECT_EQ(s.Log().Find("an")->size(), 1u);
    EXPECT_EQ(s.LastLogged("an"), "anime file=green id=an mode=init");
}

TEST(MotionAnimeTest, FramesGoBackToTheImageCacheAfterAnimedel) {
    MotionScript s(std::string(kAbc) + "[anime id=an mode=end time=300][t_flip]");
    // Red, green and blue are active.
    EXPECT_EQ(s.Scene().Images().GetActiveMap().size(), 3u);
    s.Tag("animedel", {{"id", "an"}});
    EXPECT_EQ(s.Log().Find("an"), nullptr);
    s.Root().Commit();
    EXPECT_TRUE(s.Scene().Images().GetActiveMap().empty());
    // After the commit all three frames move from the active map to the cache.
    EXPECT_EQ(s.Scene().Images().GetCacheMap().size(), 3u);
}

// The back page of an animation changes every frame, but only tweens count as a change of the back page.
TEST(MotionAnimeTest, AnimationOnTheBackPageIsNoBackChange) {
    MotionScript s(std::string(kAbc) + "[anime id=an mode=end time=300]");
    EXPECT_FALSE(s.Root().IsBackChanged());
    s.Tag("lytween", {{"id", "an"}, {"param", "alpha"}, {"from", "0"}, {"to", "255"}, {"msec", "100"}});
    // A tween on the animation counts as a back change while it runs and stops counting once it
    // ends at offset 100.
    EXPECT_TRUE(s.Root().IsBackChanged());
    s.FrameAfterStart(0);
    s.FrameAfterStart(100);
    EXPECT_FALSE(s.Root().IsBackChanged());
}

TEST(MotionAnimeTest, ReplayedTagsLeaveTheLogAlone) {
    MotionScript s("");
    s.Script().Dispatch(
        CScriptBlock(CScriptBlock::kTag, 0, "anime", {{"id", "an"}, {"mode", "init"}, {"file", "red"}}),
        true);
    s.Script().Dispatch(
        CScriptBlock(CScriptBlock::kTag, 0, "lytween", {{"id", "an"}, {"param", "left"}, {"to", "5"}}), true);
    EXPECT_NE(s.Node("an"), nullptr);
    // Replayed tags create the node but add no log entry.
    EXPECT_TRUE(s.Log().Entries().empty());
}

} // namespace
} // namespace vordane
