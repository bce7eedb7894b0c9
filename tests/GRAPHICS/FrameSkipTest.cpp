// Which frames the graphics system draws: a frame is skipped only when drawing it would give the pixels
// already on screen. Scripts run with the engine's frame order at 60 frames a second, and the frames
// drawn are counted.

#include "FrameRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kStartMs = test::kFrameRunStartMs;
using test::FrameMs;

std::map<std::string, std::string> Images(const std::string& script) {
    return {
        {"bg.png", test::MakeSolidPng(kWidth, kHeight, kFormatRgb, 0x204060)},
        {"bg2.png", test::MakeSolidPng(kWidth, kHeight, kFormatRgb, 0x602040)},
        {"a.png", test::MakeSolidPng(8, 8, kFormatRgb, 0xFF0000)},
        {"b.png", test::MakeSolidPng(8, 8, kFormatRgb, 0x00FF00)},
        {"ball.png", test::MakeSolidPng(8, 8, kFormatRgba, 0x80F08020)},
        {"rule.png", test::MakePngBytes(kWidth, kHeight, kFormatGrey,
                                        [](int32_t x, int32_t) { return uint32_t(x * 255 / (kWidth - 1)); })},
        {"main.iet", script},
    };
}

// An animation whose frame changes every 16 ms (each engine frame) or every 100 ms.
const std::string kEveryFrame = "[anime id=m mode=init file=a]\n[anime id=m mode=add file=b time=16]\n"
                                "[anime id=m mode=add file=a time=32]\n[anime id=m mode=add file=b time=48]\n"
                                "[anime id=m mode=end time=64]\n";
const std::string kEvery100 =
    "[anime id=m mode=init file=a]\n[anime id=m mode=add file=b time=100]\n[anime id=m mode=end time=200]\n";

// How often a 100 ms animation started in frame 0 shows another frame in frames [from, from + count).
int HundredMsChanges(uint64_t from, int count) {
    int changes = 0;
    for (uint64_t k = from; k < from + count; ++k) {
        changes += (FrameMs(k) - kStartMs) / 100 != (FrameMs(k - 1) - kStartMs) / 100 ? 1 : 0;
    }
    return changes;
}

TEST(FrameSkipTest, FramesDrawnPerSecond) {
    constexpr int kWarmUp = 10; // the script has run, the first frames are cleared
    constexpr int kSecond = 60;
    const struct {
        const char* name;
        std::string script;
        int drawn; // in the second after the warm-up
    } rows[] = {
        {"an idle page", "[lyc id=bg file=bg]\n[flip]\n[stop]\n", 0},
        {"a translucent layer over an opaque background",
         "[lyc id=bg file=bg]\n[lyc id=s file=ball]\n[lyprop id=s alpha=128]\n[flip]\n[stop]\n", 0},
        {"opaque layers that leave the screen uncovered", "[lyc id=s file=a]\n[flip]\n[stop]\n", 0},
        {"a translucent layer with nothing under it", "[lyc id=s file=ball]\n[flip]\n[stop]\n", kSecond},
        {"an animation changing every frame", "[lyc id=bg file=bg]\n" + kEveryFrame + "[flip]\n[stop]\n",
         kSecond},
        {"an animation changing every 100 ms", "[lyc id=bg file=bg]\n" + kEvery100 + "[flip]\n[stop]\n",
         HundredMsChanges(kWarmUp, kSecond)},
        // The fore-page animation keeps its pace while a slow rule transition runs.
        {"an animation during a rule transition",
         "[lyc id=bg file=bg]\n" + kEveryFrame +
             "[flip]\n[lyc id=bg file=bg2]\n[trans type=2 rule=rule time=10000 vague=0]\n[stop]\n",
         kSecond},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::FrameRun run(Images(row.script), kWidth, kHeight);
        run.Run(kWarmUp);
        EXPECT_EQ(run.Run(kSecond), row.drawn);
        EXPECT_TRUE(run.Reports().empty()) << run.Reports().front();
    }
}

TEST(FrameSkipTest, ARuleTransitionAloneIsDrawnWhenItsProgressMoves) {
    // 255 levels over 10 s: about 25 of 60 frames show a new level; the others are skipped.
    test::FrameRun run(Images("[lyc id=bg file=bg]\n[flip]\n[lyc id=bg file=bg2]\n"
                              "[trans type=2 rule=rule time=10000 vague=0]\n[stop]\n"),
                       kWidth, kHeight);
    run.Run(10);
    const int drawn = run.Run(60);
    ASSERT_TRUE(run.Reports().empty()) << run.Reports().front();
    EXPECT_TRUE(run.TransitionRunning());
    EXPECT_GE(drawn, 24);
    EXPECT_LE(drawn, 27);
}

} // namespace
} // namespace vordane
