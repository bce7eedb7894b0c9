#include "DISPLAY/AnimationFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vordane {
namespace {

struct FakeFrame {
    std::string name;
};

using Frames = TAnimationFrames<FakeFrame>;

std::shared_ptr<FakeFrame> F(const char* name) {
    return std::make_shared<FakeFrame>(FakeFrame{name});
}

// One `add` (a frame name) or `end` (nullptr) after `init` with frame "A".
struct Edit {
    int32_t time;
    const char* frame;
};

struct Row {
    const char* name;
    std::vector<Edit> edits;
    uint32_t start;
    uint32_t now;
    const char* shown; // "" when nothing is drawn
    std::optional<uint32_t> startAfter = std::nullopt;
};

const std::vector<Edit> kAbc = {{100, "B"}, {200, "C"}, {300, nullptr}};
const std::vector<Edit> kAbcNoEnd = {{100, "B"}, {200, "C"}};
constexpr uint32_t kS = 5000;

const Row kRows[] = {
    {"Abc0", kAbc, kS, kS + 0, "A"},
    {"Abc99", kAbc, kS, kS + 99, "A"},
    {"Abc100", kAbc, kS, kS + 100, "B"},
    {"Abc199", kAbc, kS, kS + 199, "B"},
    {"Abc200", kAbc, kS, kS + 200, "C"},
    {"Abc299", kAbc, kS, kS + 299, "C", kS},
    {"Abc300", kAbc, kS, kS + 300, "A", kS + 300},
    {"Abc301", kAbc, kS, kS + 301, "A", kS + 300},
    {"Abc450", kAbc, kS, kS + 450, "B", kS + 300},
    // An hour without a draw skips 12000 cycles in one step.
    {"AbcAfterAnHour", kAbc, kS, kS + 3600150, "B", kS + 3600000},
    {"AbcAcrossTheClockWrap", kAbc, 0xFFFFFF00u, 0x10u, "C", 0xFFFFFF00u},
    {"NoEndBeforeTheLastKey", kAbcNoEnd, kS, kS + 199, "B"},
    {"NoEndAtTheLastKey", kAbcNoEnd, kS, kS + 200, ""},
    {"NoEndLongAfter", kAbcNoEnd, kS, kS + 100000, "", kS},
    {"AddReplacesAnExistingTime", {{100, "B"}, {100, "D"}, {300, nullptr}}, kS, kS + 150, "D"},
    {"AddAtZeroReplacesTheFirstFrame", {{0, "Z"}, {100, "B"}}, kS, kS + 50, "Z"},
    // A loop marker at 0 replaces the first frame and would restart forever: nothing is drawn.
    {"MarkerAtZero", {{0, nullptr}}, kS, kS + 50, ""},
    {"MarkerAtZeroWithLaterFrames", {{0, nullptr}, {100, "B"}, {200, nullptr}}, kS, kS + 150, "", kS},
    // A negative key reads as a huge unsigned time: the first frame stays.
    {"NegativeKeyHoldsFrameZero", {{-5, "X"}, {100, "B"}, {300, nullptr}}, kS, kS + 150, "A"},
    {"NegativeKeyBeforeAMarkerAtZero", {{-5, "X"}, {0, nullptr}}, kS, kS + 10, ""},
    {"NegativeMarker", {{-100, nullptr}, {100, "B"}}, kS, kS + 150, "A"},
    {"CycleOfOneAfterFourBillion", {{1, nullptr}}, 0, 4000000000u, "A", 4000000000u},
    {"ShortCycleAfterFourBillion",
     {{7, "B"}, {13, nullptr}},
     0,
     4000000000u,
     "B",
     4000000000u - 4000000000u % 13},
};

class AnimationFramesTable : public testing::TestWithParam<Row> {};

TEST_P(AnimationFramesTable, FrameShown) {
    const Row& row = GetParam();
    Frames frames;
    frames.Init(F("A"), row.start);
    for (const Edit& edit : row.edits) {
        frames.AddFrame(edit.frame ? F(edit.frame) : nullptr, edit.time);
    }
    FakeFrame* shown = frames.Select(row.now);
    EXPECT_EQ(shown ? shown->name : std::string(), row.shown);
    if (row.startAfter) {
        EXPECT_EQ(frames.StartMs(), *row.startAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AnimationFramesTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

// A frame-by-frame run on a 60 Hz clock: the cycle start moves on, and the schedule stays the same.
TEST(AnimationFramesTest, SequenceOverSeveralCycles) {
    Frames frames;
    frames.Init(F("A"), 1000);
    for (const Edit& edit : kAbc) {
        frames.AddFrame(edit.frame ? F(edit.frame) : nullptr, edit.time);
    }
    std::string shown;
    for (int k = 0; k < 60; ++k) {
        const uint32_t now = 1000 + static_cast<uint32_t>(17066 * k / 1024);
        const uint32_t phase = (now - 1000) % 300;
        const char* expected = phase < 100 ? "A" : phase < 200 ? "B" : "C";
        FakeFrame* frame = frames.Select(now);
        ASSERT_NE(frame, nullptr) << now;
        EXPECT_EQ(frame->name, expected) << "at " << now;
    }
}

// A copy (the back page of a layer) keeps the frames and the phase; Init starts afresh.
TEST(AnimationFramesTest, CopyKeepsPhaseAndInitClears) {
    Frames fore;
    fore.Init(F("A"), 0);
    for (const Edit& edit : kAbc) {
        fore.AddFrame(edit.frame ? F(edit.frame) : nullptr, edit.time);
    }
    ASSERT_EQ(fore.Select(650)->name, "A");
    Frames back = fore;
    EXPECT_EQ(back.StartMs(), 600u);
    back.AddFrame(F("D"), 250);
    EXPECT_EQ(back.Select(860)->name, "D");
    EXPECT_EQ(fore.Select(860)->name, "C");
    back.Init(F("E"), 900);
    EXPECT_EQ(back.Frames().size(), 1u);
    EXPECT_EQ(back.StartMs(), 900u);
    // The only key is also the last one, so without an end marker nothing is drawn from its start on.
    EXPECT_EQ(back.Select(900), nullptr);
    back.AddFrame(nullptr, 100);
    EXPECT_EQ(back.Select(1950)->name, "E");
    EXPECT_EQ(back.StartMs(), 1900u);
}

} // namespace
} // namespace vordane
