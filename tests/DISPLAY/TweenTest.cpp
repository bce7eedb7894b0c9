/*
 * Tests TTween by calling Advance at explicit millisecond times and checking what its setter
 * receives. A table of Row cases fixes each sequence of values and the frame on which Advance
 * first returns true. A parameterized test covers every ease id, and single tests cover Complete,
 * Stop, weak setters, saturation, other value types and NaN curves. Each tween's setter is a
 * lambda that records the value and returns true, and its completion and stop actions count calls.
 * The clock starts at the first Advance, so only elapsed time matters.
 */
#include "DISPLAY/Tween.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

// What a tween did over a sequence of frames: the values it set and the frame it ended on.
struct Trace {
    // Every value passed to the setter, in order; a frame that writes the same value again still
    // appends it.
    std::vector<int> values;
    // Index into Row::times of the first Advance that returned true; stays -1 if none did.
    int endedAt = -1;
    int completions = 0;
};

// One table case: constructor arguments, ease, repeat and yoyo settings, the absolute times fed to
// Advance, the exact values expected at the setter, and the expected end index.
struct Row {
    const char* name;
    double from;
    double to;
    int32_t msec;
    int32_t delay;
    int32_t ease;
    int32_t repeat;
    int32_t yoyo;
    std::vector<int64_t> times;
    std::vector<int> values;
    int endedAt; // -1: still running after the last time
};

// Builds the tween from a row, then advances through every time, even after the end, so any write
// after the end would show up in the values.
Trace RunRow(const Row& row) {
    Trace trace;
    TTween<int> tween(
        [&trace](int v) {
            trace.values.push_back(v);
            return true;
        },
        row.from, row.to, row.msec, row.delay);
    tween.SetEase(row.ease);
    tween.SetRepeat(row.repeat);
    tween.SetYoyo(row.yoyo);
    tween.SetCompletionAction([&trace] { ++trace.completions; });
    for (size_t i = 0; i < row.times.size(); ++i) {
        // Advance keeps returning true after the end, so the guard keeps only the first index.
        if (tween.Advance(row.times[i]) && trace.endedAt < 0) {
            trace.endedAt = static_cast<int>(i);
        }
    }
    return trace;
}

// Worked examples: in TruncatesTowardZero, 0 to 3 over 1000 ms gives 0.999 at 333 ms, truncated to
// 0, and 1.002 at 334 ms, truncated to 1. Repeat 2 means three runs, so at 150 ms the second run
// is halfway (5). In HugeMsecAndDelay the run starts at 2147483647, and 1073741823 ms into a
// 2147483647 ms run gives 49.99, truncated to 49. Negative repeat or yoyo counts behave as
// endless, except RepeatBelowMinusOne, which holds 10 without ending.
const Row kRows[] = {
    {"ZeroMsecShowsFromThenTo", 10, 20, 0, 0, kEaseLinear, 0, 0, {100, 116, 133}, {10, 20}, 1},
    {"LinearHalfWay", 0, 100, 1000, 0, kEaseLinear, 0, 0, {0, 500, 999, 1000}, {0, 50, 99, 100}, 3},
    {"TruncatesTowardZero",
     0,
     3,
     1000,
     0,
     kEaseLinear,
     0,
     0,
     {0, 300, 333, 334, 666, 667, 1000},
     {0, 0, 0, 1, 1, 2, 3},
     6},
    {"NegativeTruncatesTowardZero", 0, -3, 1000, 0, kEaseLinear, 0, 0, {0, 334, 1000}, {0, -1, -3}, 2},
    {"RepeatTwoRunsThreeTimes",
     0,
     10,
     100,
     0,
     kEaseLinear,
     2,
     0,
     {0, 50, 100, 150, 200, 250, 300, 350},
     {0, 5, 10, 5, 10, 5, 10},
     6},
    {"YoyoOneRunsThereAndBack",
     0,
     10,
     100,
     0,
     kEaseLinear,
     0,
     1,
     {0, 50, 100, 150, 200, 250},
     {0, 5, 10, 5, 0},
     4},
    {"YoyoTwoEndsAtTo",
     0,
     10,
     100,
     0,
     kEaseLinear,
     0,
     2,
     {0, 100, 150, 200, 250, 300},
     {0, 10, 5, 0, 5, 10},
     5},
    {"RepeatThenYoyo", 0, 10, 100, 0, kEaseLinear, 1, 1, {0, 100, 200, 300}, {0, 10, 10, 0}, 3},
    {"EndlessRepeat",
     0,
     10,
     100,
     0,
     kEaseLinear,
     -1,
     0,
     {0, 50, 100, 150, 200, 250, 100000, 100050},
     {0, 5, 10, 5, 10, 5, 10, 10},
     -1},
    {"EndlessYoyo",
     0,
     10,
     100,
     0,
     kEaseLinear,
     0,
     -1,
     {0, 50, 100, 150, 200, 250, 300},
     {0, 5, 10, 5, 0, 5, 10},
     -1},
    {"RepeatBelowMinusOneRunsForever",
     0,
     10,
     100,
     0,
     kEaseLinear,
     -2,
     0,
     {0, 100, 200, 300, 400},
     {0, 10, 10, 10, 10},
     -1},
    // The next run is scheduled from the planned end, so a late frame only catches up one run.
    {"LateFramesEndOneRunEach",
     0,
     10,
     100,
     0,
     kEaseLinear,
     5,
     0,
     {0, 1000, 1001, 1002, 1003, 1004, 1005},
     {0, 10, 10, 10, 10, 10, 10},
     6},
    {"DelayHoldsFrom", 0, 10, 100, 50, kEaseLinear, 0, 0, {0, 30, 50, 100, 150}, {0, 0, 0, 5, 10}, 4},
    {"FromEqualsToWithDelayEndsOnFirstFrame", 7, 7, 100, 500, kEaseLinear, 0, 0, {0, 16}, {7}, 0},
    // The value equals `to` at 75 ms of a 1000 ms elastic run, which ends the run there.
    {"ElasticTouchingToEndsEarly", 0, 100, 1000, 0, kEaseOutElastic, 0, 0, {0, 75, 91}, {0, 100}, 1},
    {"NegativeMsecIsZero", 10, 20, -5, 0, kEaseLinear, 0, 0, {0, 16}, {10, 20}, 1},
    {"MostNegativeMsecIsZero", 10, 20, INT32_MIN, 0, kEaseLinear, 0, 0, {0, 16}, {10, 20}, 1},
    {"NegativeDelayStartsInThePast", 0, 100, 1000, -500, kEaseLinear, 0, 0, {0, 500}, {50, 100}, 1},
    {"NegativeDelayBeyondTheRunEndsAtOnce", 0, 100, 1000, -2000, kEaseLinear, 0, 0, {0}, {100}, 0},
    {"MostNegativeDelay", 0, 100, 1000, INT32_MIN, kEaseLinear, 0, 0, {0}, {100}, 0},
    // No 32-bit sum: a delay and a length of 2^31 - 1 ms each still schedule in order.
    {"HugeMsecAndDelay",
     0,
     100,
     INT32_MAX,
     INT32_MAX,
     kEaseLinear,
     0,
     0,
     {0, 2147483647, 2147483647LL + 1073741823, 4294967293, 4294967294},
     {0, 0, 49, 99, 100},
     4},
    {"HugeDelayAfterTheWrap",
     0,
     100,
     1000,
     INT32_MAX,
     kEaseLinear,
     0,
     0,
     {4294967290, 4294967290LL + INT32_MAX},
     {0, 0},
     -1},
};

// Parameterized fixture: one test instance per entry of kRows.
class TweenTable : public testing::TestWithParam<Row> {};

TEST_P(TweenTable, ValuesAndEnd) {
    const Row& row = GetParam();
    Trace trace = RunRow(row);
    EXPECT_EQ(trace.values, row.values);
    EXPECT_EQ(trace.endedAt, row.endedAt);
    // A row that ends must run the completion action exactly once; a row still running must not
    // run it at all.
    EXPECT_EQ(trace.completions, row.endedAt >= 0 ? 1 : 0);
}

// gtest names each instance after Row::name, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, TweenTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

// Every curve starts exactly at `from`, ends exactly at `to`, and sets the truncated curve in between.
class EveryEase : public testing::TestWithParam<int32_t> {};

// The clock starts at 5000 rather than 0, so a curve that read absolute time instead of elapsed
// time would fail. Interior values are Ease with start 13, change 255 (268 - 13) and duration
// 1000, truncated. A linear curve at 250 ms would give 13 + 63.75 = 76.75, set as 76.
TEST_P(EveryEase, ExactEndsAndTruncatedCurve) {
    const int32_t ease = GetParam();
    std::vector<int> values;
    TTween<int> tween(
        [&values](int v) {
            values.push_back(v);
            return true;
        },
        13, 268, 1000);
    tween.SetEase(ease);
    const int64_t base = 5000;
    const std::vector<int64_t> offsets = {0, 1, 250, 500, 999, 1000};
    std::vector<int> expected;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int64_t t = offsets[i];
        const bool ended = tween.Advance(base + t);
        // Only the last offset, 1000 ms, may end the tween.
        EXPECT_EQ(ended, i + 1 == offsets.size()) << "offset " << t;
        expected.push_back(t == 0 ? 13
                           : t == 1000
                               ? 268
                               : TruncateToInt32(vordane::Ease(ease, static_cast<double>(t), 13, 255, 1000)));
    }
    EXPECT_EQ(values, expected);
}

// Runs ease ids 0 through kEaseCount - 1.
INSTANTIATE_TEST_SUITE_P(Curves, EveryEase, testing::Range(0, kEaseCount));

// Makes tweens whose setter, completion and stop actions all record into this object. The lambdas
// capture this, so the Recorder must outlive its tweens.
struct Recorder {
    std::vector<int> values;
    int completions = 0;
    int stops = 0;
    std::unique_ptr<TTween<int>> Make(double from, double to, int32_t msec) {
        auto tween = std::make_unique<TTween<int>>(
            [this](int v) {
                values.push_back(v);
                return true;
            },
            from, to, msec);
        tween->SetCompletionAction([this] { ++completions; });
        tween->SetStopAction([this] { ++stops; });
        return tween;
    }
};

// At 40 ms of 0→10 over 100 ms the value is 4. Complete writes 10 and ends the tween. A second
// Complete and a later Stop change nothing, and Advance afterwards returns true without writing.
TEST(TweenTest, CompleteSetsToAndRunsTheActionOnce) {
    Recorder r;
    auto tween = r.Make(0, 10, 100);
    EXPECT_FALSE(tween->Advance(0));
    EXPECT_FALSE(tween->Advance(40));
    tween->Complete();
    EXPECT_TRUE(tween->IsEnded());
    tween->Complete();
    tween->Stop();
    EXPECT_TRUE(tween->Advance(100));
    EXPECT_EQ(r.values, (std::vector<int>{0, 4, 10}));
    EXPECT_EQ(r.completions, 1);
    EXPECT_EQ(r.stops, 0);
}

// Complete before any Advance still writes the end value and runs the completion action.
TEST(TweenTest, CompleteBeforeTheFirstFrame) {
    Recorder r;
    auto tween = r.Make(3, 9, 100);
    tween->Complete();
    EXPECT_EQ(r.values, (std::vector<int>{9}));
    EXPECT_EQ(r.completions, 1);
}

// Running backwards, `from` and `to` are swapped, yet Complete writes the end value the tween was
// created with.
TEST(TweenTest, CompleteWhileRunningBackwardsWritesTheCreatedTo) {
    // With yoyo 1, 3 or endless, 130 ms is 30 ms into the return run: 10 - 3 = 7.
    for (int32_t yoyo : {1, 3, -1}) {
        Recorder r;
        auto tween = r.Make(0, 10, 100);
        tween->SetYoyo(yoyo);
        tween->Advance(0);
        tween->Advance(100);
        tween->Advance(130);
        ASSERT_TRUE(tween->IsReversed()) << yoyo;
        EXPECT_EQ(r.values.back(), 7) << yoyo;
        tween->Complete();
        EXPECT_EQ(r.values.back(), 10) << yoyo;
        EXPECT_EQ(r.completions, 1) << yoyo;
    }
}

// Stop leaves 5 as the last value and runs the stop action once. A repeated Stop or a Complete
// after it neither writes nor completes.
TEST(TweenTest, StopKeepsTheValueAndSkipsTheCompletion) {
    Recorder r;
    auto tween = r.Make(0, 10, 100);
    tween->Advance(0);
    tween->Advance(50);
    tween->Stop();
    tween->Stop();
    tween->Complete();
    EXPECT_TRUE(tween->Advance(100));
    EXPECT_EQ(r.values, (std::vector<int>{0, 5}));
    EXPECT_EQ(r.completions, 0);
    EXPECT_EQ(r.stops, 1);
}

struct Target {
    int left = -1;
    void SetLeft(int v) { left = v; }
};

// WeakSetter writes through a weak pointer; use_count of 1 shows the tween keeps no strong
// reference to the target between frames.
TEST(TweenTest, WeakSetterWritesWhileTheTargetLives) {
    auto target = std::make_shared<Target>();
    TTween<int> tween(WeakSetter<int>(std::weak_ptr<Target>(target), &Target::SetLeft), 0, 100, 100);
    tween.Advance(0);
    tween.Advance(25);
    EXPECT_EQ(target->left, 25);
    EXPECT_EQ(target.use_count(), 1);
}

// A target that is gone ends the tween as Stop does: no write, no completion, the stop action once.
TEST(TweenTest, ExpiredTargetEndsTheTweenAsStop) {
    // Covers both ways of meeting the expired target: through Complete and through Advance.
    for (bool complete : {false, true}) {
        auto target = std::make_shared<Target>();
        int completions = 0;
        int stops = 0;
        TTween<int> tween(WeakSetter<int>(std::weak_ptr<Target>(target), &Target::SetLeft), 0, 100, 100);
        tween.SetCompletionAction([&] { ++completions; });
        tween.SetStopAction([&] { ++stops; });
        tween.Advance(0);
        target.reset();
        if (complete) {
            tween.Complete();
        } else {
            EXPECT_TRUE(tween.Advance(50));
        }
        EXPECT_TRUE(tween.IsEnded());
        tween.Complete();
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(stops, 1);
    }
}

// A completion action may destroy the tween that runs it (as a layer deleted with its tweens would).
TEST(TweenTest, CompletionActionMayDestroyItsTween) {
    // The action resets the unique_ptr that owns the tween while Complete is still running on it;
    // Complete must return without touching the destroyed object.
    auto tween = std::make_unique<TTween<int>>([](int) { return true; }, 0, 1, 10);
    int ran = 0;
    tween->SetCompletionAction([&] {
        ++ran;
        tween.reset();
    });
    tween->Complete();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(tween, nullptr);
}

// Back easing overshoots: near INT32_MAX the value saturates instead of overflowing.
TEST(TweenTest, OvershootSaturates) {
    // The change of 2147483647 leaves no headroom, so any out-back overshoot exceeds INT32_MAX.
    std::vector<int> values;
    TTween<int> tween(
        [&values](int v) {
            values.push_back(v);
            return true;
        },
        0, 2147483647.0, 1000);
    tween.SetEase(kEaseOutBack);
    for (int64_t t = 0; t <= 1000; t += 50) {
        tween.Advance(t);
    }
    ASSERT_EQ(values.size(), 21u);
    EXPECT_EQ(values[10], INT32_MAX); // 500 ms: about 1.09 times the change
    EXPECT_EQ(values.back(), INT32_MAX);

    values.clear();
    TTween<int> down(
        [&values](int v) {
            values.push_back(v);
            return true;
        },
        2147483647.0, -2147483648.0, 1000);
    down.SetEase(kEaseInOutBack);
    for (int64_t t = 0; t <= 1000; t += 50) {
        down.Advance(t);
    }
    EXPECT_EQ(values[1], INT32_MAX); // 50 ms: the in-out back swings above the start first
    EXPECT_EQ(values[19], INT32_MIN);
    EXPECT_EQ(values.back(), INT32_MIN);
}

// A double tween sets the untruncated 1.5. An int16_t tween sets 20000 halfway and saturates 40000
// to 32767 at the end.
TEST(TweenTest, OtherValueTypes) {
    std::vector<double> exact;
    TTween<double> smooth(
        [&exact](double v) {
            exact.push_back(v);
            return true;
        },
        0, 3, 1000);
    smooth.Advance(0);
    smooth.Advance(500);
    EXPECT_EQ(exact, (std::vector<double>{0.0, 1.5}));

    std::vector<int16_t> narrow;
    TTween<int16_t> small(
        [&narrow](int16_t v) {
            narrow.push_back(v);
            return true;
        },
        0, 40000, 1000);
    small.Advance(0);
    small.Advance(500);
    small.Advance(1000);
    EXPECT_EQ(narrow, (std::vector<int16_t>{0, 20000, 32767}));
}

// An amplitude that makes the elastic curve NaN (asin of more than 1) sets the start value instead.
TEST(TweenTest, NotANumberSetsFrom) {
    std::vector<int> values;
    TTween<int> tween(
        [&values](int v) {
            values.push_back(v);
            return true;
        },
        4, 6.5, 100);
    // Amplitude 2.0 with out-elastic yields NaN between the ends, so 50 ms sets the start value 4.
    // At 100 ms the end value 6.5 is truncated to 6.
    tween.SetEase(kEaseOutElastic);
    tween.SetAmplitude(2.0);
    tween.Advance(0);
    tween.Advance(50);
    EXPECT_TRUE(tween.Advance(100));
    EXPECT_EQ(values, (std::vector<int>{4, 4, 6}));
}

// Truncation goes toward zero and then clamps to the target type's range. The second argument of
// TruncateToInt32 is the result for NaN, 77 here.
TEST(TweenTest, SaturatingTruncate) {
    struct Case {
        double in;
        int32_t out;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.9, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {1e300, INT32_MAX},
        {INFINITY, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {-INFINITY, INT32_MIN},
        {NAN, 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TruncateToInt32(c.in, 77), c.out) << c.in;
    }
    EXPECT_EQ(SaturatingTruncate<int64_t>(1e19), INT64_MAX);
    EXPECT_EQ(SaturatingTruncate<int64_t>(-1e19), INT64_MIN);
    // -2^63 is exactly representable as a double and converts to INT64_MIN itself.
    EXPECT_EQ(SaturatingTruncate<int64_t>(-9223372036854775808.0), INT64_MIN);
    // Unsigned targets clamp negatives to 0.
    EXPECT_EQ(SaturatingTruncate<uint8_t>(-3.0), 0);
    EXPECT_EQ(SaturatingTruncate<uint8_t>(255.9), 255);
    EXPECT_EQ(SaturatingTruncate<uint8_t>(256.0), 255);
}

} // namespace
} // namespace vordane
