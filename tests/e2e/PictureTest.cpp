// Pictures drawn by the headless player: pixels the blend and transition rules define, computed here
// from the rules, and golden frames of small scenes.

#include "PictureGame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vordane::test {
namespace {

uint32_t Grey(int v) {
    return 0xFF000000u | (uint32_t(v) << 16) | (uint32_t(v) << 8) | uint32_t(v);
}

// The value of a linear tween started at frame `start` (its first advance) seen at frame `frame`.
int32_t LinearAt(uint64_t start, uint64_t frame, double from, double to, int32_t ms) {
    const int64_t t = static_cast<int64_t>(FrameTime(frame)) - FrameTime(start);
    if (t <= 0) {
        return static_cast<int32_t>(from);
    }
    if (t >= ms) {
        return static_cast<int32_t>(to);
    }
    return static_cast<int32_t>(from + static_cast<double>(t) * ((to - from) / ms));
}

TEST(PictureTest, LayersAppearOnlyAfterTheCommit) {
    PictureGame game;
    game.File("red.png", MakeImage(20, 10, kFormatRgb, [](int, int) { return 0xFFFF0000u; }));
    game.Script("[lyc id=a file=red]\n[lyprop id=a left=30 top=40]\n[wait time=100]\n[flip]\n[stop]\n");
    // The wait begun at frame 0 ends at frame 7 (100 ms), where the flip runs.
    ProgramResult r = game.Run(9, {3, 8});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture before, after;
    ASSERT_TRUE(game.Capture(3, before));
    ASSERT_TRUE(game.Capture(8, after));
    ASSERT_EQ(before.width, 160);
    ASSERT_EQ(before.height, 120);
    EXPECT_EQ(before.Pixel(35, 45), Grey(0));
    EXPECT_EQ(after.Pixel(35, 45), 0xFFFF0000u);
    EXPECT_EQ(after.Pixel(30, 40), 0xFFFF0000u);
    EXPECT_EQ(after.Pixel(49, 49), 0xFFFF0000u);
    EXPECT_EQ(after.Pixel(29, 40), Grey(0));
    EXPECT_EQ(after.Pixel(50, 49), Grey(0));
    EXPECT_EQ(after.Pixel(30, 50), Grey(0));
}

TEST(PictureTest, CrossFadeShowsTheTweenedOpacity) {
    PictureGame game;
    game.File("black.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFF000000u; }));
    game.File("white.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFFFFFFu; }));
    game.Script("[lyc id=bg file=black]\n[flip]\n[lyc id=bg file=white]\n[trans type=1 time=1000 input=0]\n"
                "[var name=f.done data=1]\n[stop]\n");
    const std::vector<uint64_t> frames = {0, 1, 10, 31, 45, 59, 61, 62};
    ProgramResult r = game.Run(64, frames);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (uint64_t frame : frames) {
        SCOPED_TRACE(frame);
        Picture p;
        ASSERT_TRUE(game.Capture(frame, p));
        // The fade's tween starts at frame 1; the layer is drawn with d += a * (s - d) >> 8 over black.
        const int32_t alpha = LinearAt(1, frame, 0, 255, 1000);
        const int expected = alpha >= 255 ? 255 : (alpha * 255) >> 8;
        EXPECT_EQ(p.Pixel(80, 60), Grey(expected));
        EXPECT_EQ(p.Pixel(0, 0), Grey(expected));
    }
}

TEST(PictureTest, RuleTransitionFollowsTheMaskFormula) {
    PictureGame game;
    game.File("black.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFF000000u; }));
    game.File("white.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFFFFFFu; }));
    // The rule's level grows along x: dark columns on the left change first.
    game.File("rule.png",
              MakeImage(160, 120, kFormatGrey, [](int x, int) { return uint32_t(x * 255 / 159); }));
    game.Script("[lyc id=bg file=black]\n[flip]\n[lyc id=bg file=white]\n"
                "[trans type=2 rule=rule time=1000 vague=32 input=0]\n[stop]\n");
    const std::vector<uint64_t> frames = {1, 20, 31, 50};
    ProgramResult r = game.Run(52, frames);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (uint64_t frame : frames) {
        SCOPED_TRACE(frame);
        Picture p;
        ASSERT_TRUE(game.Capture(frame, p));
        const int32_t progress = LinearAt(1, frame, -32, 255 + 32, 1000);
        for (int x = 0; x < 160; x += 7) {
            const int level = x * 255 / 159;
            int mask;
            if (level <= progress - 32) {
                mask = 255;
            } else if (level >= progress + 32) {
                mask = 0;
            } else {
                mask = static_cast<int>(
                    std::floor(static_cast<float>(progress + 32 - level) * (256.0f / 64.0f)));
            }
            // The layer's alpha is (255 * (mask + 1)) >> 8, then d += (s - d) * A >> 8 over black.
            const int alpha = (255 * (mask + 1)) >> 8;
            EXPECT_EQ(p.Pixel(x, 50), Grey(alpha == 0 ? 0 : (255 * alpha) >> 8)) << "x " << x;
        }
    }
}

TEST(PictureTest, AClickCompletesACrossFadeAtOnce) {
    PictureGame game;
    game.File("white.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFFFFFFu; }));
    game.Script("[lyc id=bg file=white]\n[trans type=1 time=5000]\n[stop]\n");
    ProgramResult r = game.Run(14, {9, 12}, "10 click 5 5\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture during, after;
    ASSERT_TRUE(game.Capture(9, during));
    ASSERT_TRUE(game.Capture(12, after));
    EXPECT_EQ(during.Pixel(5, 5), Grey((LinearAt(1, 9, 0, 255, 5000) * 255) >> 8));
    EXPECT_EQ(after.Pixel(5, 5), Grey(255));
}

// Which input may cut a cross-fade short: without `input` (or with another value) a click or skipping
// does; with "0" nothing does; with "2" only skipping, as it stood when the transition began.
TEST(PictureTest, InputModesOfATransition) {
    struct Row {
        const char* name;
        const char* input; // the parameter text, or null
        const char* events;
        bool completed;
    } rows[] = {
        {"no input parameter, a click", nullptr, "6 click 1 1\n", true},
        {"input=0, a click", "0", "6 click 1 1\n", false},
        {"input=2, a click", "2", "6 click 1 1\n", false},
        {"input=x, a click", "x", "6 click 1 1\n", true},
        {"input=2 while skipping", "2", "0 down control\n", true},
        {"input=0 while skipping", "0", "0 down control\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PictureGame game;
        game.File("white.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFFFFFFu; }));
        const std::string input = row.input ? std::string(" input=") + row.input : "";
        game.Script("[wait time=40]\n[lyc id=bg file=white]\n[trans type=1 time=5000" + input +
                    "]\n[stop]\n");
        ProgramResult r = game.Run(12, {10}, row.events);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Picture p;
        ASSERT_TRUE(game.Capture(10, p));
        if (row.completed) {
            EXPECT_EQ(p.Pixel(1, 1), Grey(255));
        } else {
            EXPECT_LT(p.Pixel(1, 1) & 0xFF, 0x40u);
        }
    }
}

TEST(PictureTest, AWrongRuleImageIsReportedAndTheScriptGoesOn) {
    PictureGame game;
    game.File("white.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFFFFFFu; }));
    game.File("half.png", MakeImage(80, 60, kFormatGrey, [](int x, int) { return uint32_t(x); }));
    game.File("colour.png", MakeImage(160, 120, kFormatRgb, [](int x, int) { return 0xFF000000u | x; }));
    game.Script(
        "[debug mode=1 level=1]\n[lyc id=bg file=white]\n[trans type=2 rule=half time=1000 input=0]\n"
        "[trans type=2 rule=colour time=1000 input=0]\n[trans type=2 rule=missing time=1000 input=0]\n"
        "[flip]\n[stop]\n");
    ProgramResult r = game.Run(6, {5});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two reports (the missing image is not reported), then the flip shows the new page.
    const std::string message =
        "\xE3\x82\xA8\xE3\x82\xAF\xE3\x82\xB9\xE3\x82\xBF"; // the message's first word
    size_t first = r.err.find(message);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(message, first + 1), std::string::npos) << r.err;
    Picture p;
    ASSERT_TRUE(game.Capture(5, p));
    EXPECT_EQ(p.Pixel(5, 5), Grey(255));
}

TEST(PictureTest, ARuleTransitionAfterACutFadeDrawsAtFullOpacity) {
    PictureGame game;
    game.File("black.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFF000000u; }));
    game.File("white.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFFFFFFu; }));
    game.File("rule.png", MakeImage(160, 120, kFormatGrey, [](int, int) { return 0u; }));
    // The click at frame 5 cuts the fade short with the transition layer half transparent; the rule
    // transition that follows (started at frame 5, first advanced at frame 6) must still show its page.
    game.Script("[lyc id=bg file=black]\n[trans type=1 time=1000]\n[lyc id=bg file=white]\n"
                "[trans type=2 rule=rule time=1000 vague=0 input=0]\n[stop]\n");
    ProgramResult r = game.Run(12, {10}, "5 click 1 1\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture p;
    ASSERT_TRUE(game.Capture(10, p));
    // Rule level 0 is at or below the progress from the first advance on: the mask is 255 and the new
    // page is blended at full opacity, d += (s - d) * 255 >> 8 over black.
    EXPECT_EQ(p.Pixel(80, 60), Grey(254));
}

TEST(PictureTest, FadesWithoutTimeAndMissingRulesNeverHang) {
    PictureGame game;
    game.File("white.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFFFFFFu; }));
    // A zero-length fade ends on the next frame; a rule that cannot be loaded starts nothing and, with
    // input=0, does not wait either: the script reaches its end.
    game.Script("[lyc id=bg file=white]\n[trans type=1 time=0 input=0]\n[var name=f.a data=1]\n"
                "[trans type=2 rule=missing time=1000 input=0]\n[var name=f.b data=1]\n[stop]\n");
    ProgramResult r = game.Run(6, {1, 3});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture during, after;
    ASSERT_TRUE(game.Capture(1, during));
    ASSERT_TRUE(game.Capture(3, after));
    EXPECT_EQ(during.Pixel(3, 3), Grey(0)); // the fade shows its start value first
    EXPECT_EQ(after.Pixel(3, 3), Grey(255));
    EXPECT_NE(game.Variables().find("\"f.b\":{\"type\":\"text\",\"value\":\"1\"}"), std::string::npos)
        << game.Variables();
}

TEST(PictureTest, ACaptureOfAFrameNeverDrawnFailsTheRun) {
    PictureGame game;
    game.Script("[stop]\n");
    ProgramResult r = game.Run(5, {3, 50});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--capture"), std::string::npos) << r.err;
    Picture p;
    EXPECT_TRUE(game.Capture(3, p));
}

// Golden frames of small scenes (see GoldenFrame.h for the update mechanism).
class GoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_.File("bg.png", MakeImage(160, 120, kFormatRgb, [](int x, int y) {
                       return 0xFF000000u | uint32_t(x * 255 / 159) << 16 | uint32_t(y * 255 / 119) << 8 |
                              0x60u;
                   }));
        game_.File("ball.png", MakeImage(40, 40, kFormatRgba, [](int x, int y) {
                       const double d = std::hypot(x - 19.5, y - 19.5);
                       const int a = d < 14 ? 255 : d < 20 ? static_cast<int>((20 - d) * 255 / 6) : 0;
                       return uint32_t(a) << 24 | 0xF08020u;
                   }));
        game_.File("stripes.png", MakeImage(32, 32, kFormatRgb, [](int x, int y) {
                       return ((x / 4 + y / 8) % 2) ? 0xFF2040E0u : 0xFFE0E0E0u;
                   }));
        game_.File("fade.png",
                   MakeImage(32, 32, kFormatGrey, [](int x, int) { return uint32_t(x * 255 / 31); }));
        game_.File("rule.png", MakeImage(160, 120, kFormatGrey,
                                         [](int x, int y) { return uint32_t(((x + y) * 255) / 278); }));
    }

    void ExpectGolden(const std::string& name, uint64_t frame) {
        ExpectGoldenPicture(name, game_.CaptureBytes(frame));
    }

    PictureGame game_;
};

TEST_F(GoldenTest, MovedScaledRotatedFadedAndMaskedLayers) {
    game_.Script(
        "[lyc id=0 file=bg]\n"
        "[lyc id=1 file=ball]\n[lyprop id=1 left=4 top=6]\n"
        "[lyc id=2 file=ball]\n[lyprop id=2 left=60 top=30 xscale=150 yscale=120 rotate=30 alpha=170]\n"
        "[lyc id=3 file=stripes mask=fade]\n[lyprop id=3 left=118 top=80]\n"
        "[lyc id=4 file=stripes]\n[lyprop id=4 left=10 top=80 reversex=1 clip=4,4,20,20 rotate=-15]\n"
        "[flip]\n[stop]\n");
    ProgramResult r = game_.Run(3, {2});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectGolden("layers", 2);
}

TEST_F(GoldenTest, LayerModes) {
    game_.Script("[lyc id=0 file=bg]\n"
                 "[lyc id=1 file=stripes]\n[lyprop id=1 left=4 top=4 layermode=add]\n"
                 "[lyc id=2 file=stripes]\n[lyprop id=2 left=44 top=4 layermode=multiply alpha=200]\n"
                 "[lyc id=3 file=stripes]\n[lyprop id=3 left=84 top=4 layermode=screen]\n"
                 "[lyc id=4 file=ball]\n[lyprop id=4 left=120 top=60 layermode=add alpha=128]\n"
                 "[lyc id=c.1 file=ball]\n[lyprop id=c left=20 top=50 xscale=50 yscale=50 alpha=128]\n"
                 "[flip]\n[stop]\n");
    ProgramResult r = game_.Run(3, {2});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectGolden("modes", 2);
}

TEST_F(GoldenTest, RuleTransitionHalfWay) {
    game_.Script("[lyc id=bg file=stripes]\n[lyprop id=bg xscale=500 yscale=375]\n[flip]\n"
                 "[lyc id=bg file=bg]\n[lyc id=fg file=ball]\n[lyprop id=fg left=60 top=40]\n"
                 "[trans type=2 rule=rule time=1000 vague=48 input=0]\n[stop]\n");
    ProgramResult r = game_.Run(32, {31});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectGolden("rule", 31);
}

// A frame is drawn over the previous one, so translucent layers with nothing under them grow more opaque
// with every frame. None of those frames may be skipped, although nothing changes in the scene.
TEST_F(GoldenTest, TranslucentLayersOverNothingAccumulateFrameAfterFrame) {
    game_.Script("[lyc id=1 file=ball]\n[lyprop id=1 left=20 top=30 alpha=64]\n"
                 "[lyc id=2 file=stripes]\n[lyprop id=2 left=90 top=40 alpha=40]\n[flip]\n[stop]\n");
    const std::vector<uint64_t> frames = {1, 4, 12};
    ProgramResult r = game_.Run(13, frames);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (uint64_t frame : frames) {
        ExpectGolden("accumulate-" + std::to_string(frame), frame);
        // The first two frames begin with a clear; from then on frame k has blended the ball k times.
        int red = 0;
        for (uint64_t k = 0; k < frame; ++k) {
            red += ((64 * (0xF0 - red)) >> 8) * 255 >> 8;
        }
        Picture p;
        ASSERT_TRUE(game_.Capture(frame, p));
        EXPECT_EQ((p.Pixel(40, 50) >> 16) & 0xFF, static_cast<uint32_t>(red)) << "frame " << frame;
    }
}

} // namespace
} // namespace vordane::test
