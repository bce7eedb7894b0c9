#include "APPLICATION/Fps.h"

#include "APPLICATION/FakeInputDevices.h"
#include "APPLICATION/Headless/HeadlessClock.h"
#include "APPLICATION/Input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vordane {
namespace {

using test::FakeKeySource;
using test::FakeTimer;

struct Frame {
    uint32_t sleep = 0;  // ms slept by this frame's Wait
    bool late = false;   // not drawn
    uint32_t offset = 0; // frame time relative to the start
    bool operator==(const Frame&) const = default;
};

// One step of a schedule: `count` frames, each taking `work` ms after Wait, optionally unlimited.
struct Step {
    int count;
    uint32_t work;
    bool unlimited = false;
};

// Runs the frame loop's Wait/Update rhythm on a fake clock starting at `start`.
std::vector<Frame> RunFrames(CFps& fps, FakeTimer& timer, uint32_t start, const std::vector<Step>& steps) {
    std::vector<Frame> frames;
    for (const Step& step : steps) {
        if (fps.IsUnlimited() != step.unlimited) {
            fps.SetUnlimited(step.unlimited);
        }
        for (int i = 0; i < step.count; ++i) {
            const size_t before = timer.sleeps.size();
            fps.Wait();
            Frame f;
            f.sleep = timer.sleeps.size() > before ? timer.sleeps.back() : 0;
            f.late = fps.IsLate();
            f.offset = fps.Now() - start;
            frames.push_back(f);
            timer.now += step.work;
        }
    }
    return frames;
}

std::vector<Frame> RunFrom(uint32_t start, const std::vector<Step>& steps) {
    FakeTimer timer(start);
    CFps fps(timer, timer);
    return RunFrames(fps, timer, start, steps);
}

TEST(FpsTest, SteadySixtyHertzFollowsTheTickSchedule) {
    FakeTimer timer(1000);
    CFps fps(timer, timer);
    const std::vector<Frame> frames = RunFrames(fps, timer, 1000, {{600, 1}});
    // 16042 ticks of sleep per frame (17066 minus 1 ms of work) with the remainder carried over.
    const std::vector<uint32_t> first = {0, 15, 16, 15, 16, 16, 15, 16, 16};
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(frames[k].late);
        // Frame k starts exactly at floor(17066 * k / 1024) ms: no drift over ten seconds.
        EXPECT_EQ(frames[k].offset, 17066u * k / 1024);
        if (k < first.size()) {
            EXPECT_EQ(frames[k].sleep, first[k]);
        } else {
            EXPECT_TRUE(frames[k].sleep == 15 || frames[k].sleep == 16);
        }
    }
}

TEST(FpsTest, FortyMillisecondFrameMakesExactlyTheNextTwoLate) {
    std::vector<Frame> frames = RunFrom(1000, {{60, 1}, {1, 40}, {60, 1}});
    // Frame 60 took 40 ms: frames 61 and 62 run at once and are not drawn, 63 sleeps 8 ms.
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        const bool expectLate = k == 61 || k == 62;
        EXPECT_EQ(frames[k].late, expectLate);
        if (expectLate) {
            EXPECT_EQ(frames[k].sleep, 0u);
        }
    }
    EXPECT_EQ(frames[63].sleep, 8u);
    // The schedule is caught up: frame 64 again starts on the 60 Hz grid.
    EXPECT_EQ(frames[64].offset, 17066u * 64 / 1024);
}

TEST(FpsTest, StallOverOneSecondResetsInsteadOfRacing) {
    FakeTimer timer(1000);
    CFps fps(timer, timer);
    std::vector<Frame> frames = RunFrames(fps, timer, 1000, {{10, 1}, {1, 1500}, {30, 1}});
    EXPECT_FALSE(frames[11].late);
    EXPECT_EQ(frames[11].sleep, 0u);
    // The schedule starts again from frame 11: the next frame sleeps a full period less the work.
    EXPECT_EQ(frames[12].sleep, 15u);
    for (size_t k = 11; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(frames[k].late);
        EXPECT_EQ(frames[k].offset - frames[11].offset, 17066u * (k - 11) / 1024);
    }
}

TEST(FpsTest, StallJustUnderOneSecondIsCaughtUp) {
    std::vector<Frame> frames = RunFrom(1000, {{10, 1}, {1, 999}, {80, 1}});
    // 999 ms is no stall: the lag is worked off with undrawn frames.
    int late = 0;
    for (const Frame& f : frames) {
        late += f.late ? 1 : 0;
    }
    EXPECT_GT(late, 50);
    EXPECT_FALSE(frames.back().late);
}

TEST(FpsTest, UnlimitedFramesNeverSleepAndAreAllDrawn) {
    FakeTimer timer(1000);
    CFps fps(timer, timer);
    std::vector<Frame> frames = RunFrames(fps, timer, 1000, {{5, 1}, {100, 1, true}, {5, 1}});
    for (size_t k = 5; k < 105; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frames[k].sleep, 0u);
        EXPECT_FALSE(frames[k].late);
        EXPECT_EQ(frames[k].offset - frames[5].offset, k - 5);
    }
    // Back to limited: the first frame starts a new schedule, the next ones are paced again. The carry
    // left before fast-forward (680 ticks after frame 4) is kept, so the first sleep is 16042 + 680 ticks.
    EXPECT_EQ(frames[105].sleep, 0u);
    EXPECT_EQ(frames[106].sleep, 16u);
    EXPECT_FALSE(frames[106].late);
    EXPECT_FALSE(fps.IsUnlimited());
}

TEST(FpsTest, ScheduleIsTheSameAcrossTheClockWrap) {
    const std::vector<Step> schedule = {
        {30, 1}, {1, 40}, {30, 1}, {1, 1500}, {20, 3}, {10, 0, true}, {20, 1}, {5, 100}, {200, 1},
    };
    const std::vector<Frame> reference = RunFrom(1000, schedule);
    int sleeps = 0, late = 0;
    for (const Frame& f : reference) {
        sleeps += f.sleep > 0 ? 1 : 0;
        late += f.late ? 1 : 0;
    }
    ASSERT_GT(sleeps, 100);
    ASSERT_GT(late, 5);
    struct Row {
        const char* name;
        uint32_t start;
    } rows[] = {
        {"millisecond counter about to wrap", 0xFFFFFF00u},
        {"tick value exactly 0 modulo 2^32", 4194304u},
        {"tick value just past 2^31", 2097152u},
        {"millisecond value 0", 0u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunFrom(row.start, schedule), reference);
    }
}

TEST(FpsTest, SustainedOverloadHoldsTheCarryAtItsFloorThenRecovers) {
    FakeTimer timer(1000);
    CFps fps(timer, timer);
    fps.Wait();
    for (int i = 0; i < 1000000; ++i) {
        timer.now += 100;
        fps.Wait();
        ASSERT_TRUE(fps.IsLate()) << i;
    }
    EXPECT_TRUE(timer.sleeps.empty());
    EXPECT_EQ(fps.Carry(), CFps::kCarryFloor);

    // Load gone: frames stay undrawn until the bounded lag is worked off (2^30 ticks at 16042 per
    // frame of 1 ms), then the limiter paces at 60 Hz again.
    int lateRun = 0;
    timer.now += 100;
    for (;;) {
        fps.Wait();
        timer.now += 1;
        if (!fps.IsLate()) {
            break;
        }
        ++lateRun;
        ASSERT_LT(lateRun, 100000);
    }
    EXPECT_EQ(lateRun, 1 + ((1 << 30) - 1) / 16042);
    const size_t sleptBefore = timer.sleeps.size();
    for (int i = 0; i < 600; ++i) {
        fps.Wait();
        timer.now += 1;
        ASSERT_FALSE(fps.IsLate()) << i;
    }
    ASSERT_EQ(timer.sleeps.size() - sleptBefore, 600u);
    for (size_t i = sleptBefore + 1; i < timer.sleeps.size(); ++i) {
        EXPECT_TRUE(timer.sleeps[i] == 15 || timer.sleeps[i] == 16) << timer.sleeps[i];
    }
}

// A sleeper that returns at once (the time never moves) must not push the carry past its ceiling.
TEST(FpsTest, SleeperThatNeverSleepsKeepsTheCarryBounded) {
    class NoSleep : public ISleeper {
    public:
        void Sleep(uint32_t ms) override { longest = ms > longest ? ms : longest; }
        uint32_t longest = 0;
    } sleeper;
    FakeTimer timer(1000);
    CFps fps(timer, sleeper);
    for (int i = 0; i < 100000; ++i) {
        fps.Wait();
        ASSERT_FALSE(fps.IsLate());
    }
    EXPECT_EQ(fps.Carry(), CFps::kCarryCeiling);
    EXPECT_EQ(sleeper.longest, static_cast<uint32_t>((int64_t{17066} + CFps::kCarryCeiling) >> 10));
}

TEST(FpsTest, RateRules) {
    FakeTimer timer(1000);
    struct Row {
        const char* name;
        uint32_t constructed;
        uint32_t reset;
        uint32_t rate;
        int32_t period;
    } rows[] = {
        {"zero at construction means 60", 0, 0, 60, 17066},
        {"reset with a rate replaces it", 60, 30, 30, 34133},
        {"reset with 0 keeps the stored rate", 30, 0, 30, 34133},
        {"reset with 0 keeps the default", 0, 0, 60, 17066},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFps fps(timer, timer, row.constructed);
        fps.SetUnlimited(true);
        fps.Reset(row.reset);
        EXPECT_EQ(fps.Rate(), row.rate);
        EXPECT_EQ(fps.Period(), row.period);
        EXPECT_FALSE(fps.IsUnlimited());
        EXPECT_EQ(fps.Carry(), 0);
    }
}

TEST(FpsTest, ThirtyHertzPacesAtItsOwnPeriod) {
    FakeTimer timer(5000);
    CFps fps(timer, timer, 30);
    std::vector<Frame> frames = RunFrames(fps, timer, 5000, {{90, 2}});
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(frames[k].late);
        EXPECT_EQ(frames[k].offset, 34133u * k / 1024);
    }
}

// Control held: unlimited; any frame in which it is not held (released, or the window lost the focus so
// the release was never seen) limits the frames again.
TEST(FpsTest, FastForwardFollowsTheHeldControlKey) {
    FakeTimer timer(1000);
    CFps fps(timer, timer);
    auto source = std::make_unique<FakeKeySource>();
    FakeKeySource& keys = *source;
    CInput input(std::move(source));
    struct Row {
        const char* name;
        bool control;
        bool focus;
        bool unlimited;
    } rows[] = {
        {"idle", false, true, false},
        {"press", true, true, true},
        {"held", true, true, true},
        {"focus lost while held", true, false, false},
        {"released without focus", false, false, false},
        {"focus back", false, true, false},
        {"press again", true, true, true},
        {"release", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        keys.keys[kKeyControl] = row.control;
        keys.focus = row.focus;
        fps.Wait();
        input.Update(fps.Now());
        fps.FollowFastForwardKey(input.IsDownEdge(kKeyControl), input.IsDown(kKeyControl));
        EXPECT_EQ(fps.IsUnlimited(), row.unlimited);
        timer.now += 1;
    }
}

TEST(FpsTest, HeadlessClockRunsFramesOnTheGridWithoutSleepOrLateness) {
    struct Row {
        const char* name;
        uint64_t startTicks;
    } rows[] = {
        {"from zero", 0},
        {"across the millisecond wrap", (uint64_t{0xFFFFFF00u}) << 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CHeadlessClock clock(CHeadlessClock::kDefaultPeriod, row.startTicks);
        FakeTimer sleeper(0);
        CFps fps(clock, sleeper);
        const uint32_t start = clock.NowMs();
        for (uint32_t k = 0; k < 20000; ++k) {
            fps.Wait();
            ASSERT_FALSE(fps.IsLate()) << k;
            ASSERT_EQ(fps.Now() - start, uint32_t((row.startTicks + 17066ull * k) >> 10) - start) << k;
            clock.AdvanceFrame();
        }
        EXPECT_TRUE(sleeper.sleeps.empty());
    }
}

TEST(FpsTest, HeadlessLocalTimeIsFixedPlusVirtualTime) {
    CHeadlessClock clock;
    LocalDateTime t = clock.LocalTime();
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    for (int i = 0; i < 61 * 60 + 1; ++i) { // 3661 frames = 61.016 s
        clock.AdvanceFrame();
    }
    t = clock.LocalTime();
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(t.second, 1);
}

} // namespace
} // namespace vordane
