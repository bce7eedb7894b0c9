/*
 * Tests CInput's per-key state machine and its queries against a fake key source. Each test drives
 * the fake through a raw pointer kept after CInput takes ownership of it, then calls Update with
 * millisecond timestamps, some of which wrap past 2^32. The queries then answer from what that
 * Update sampled. The tests cover press and release edges, hold-repeat timing, wheel notches that
 * wait until a query consumes them, focus, client-area and swapped-button rules, the logical
 * cursor, out-of-range codes, and the engine context's ownership of input and timer.
 */
#include "APPLICATION/Input.h"

#include "APPLICATION/Clock.h"
#include "APPLICATION/EngineContext.h"
#include "APPLICATION/FakeInputDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace vordane {
namespace {

using test::FakeKeySource;

struct InputFixture {
    InputFixture() {
        auto owned = std::make_unique<FakeKeySource>();
        // The pointer is taken before the move, because owned is empty afterwards; input keeps the
        // object alive for the fixture's lifetime.
        source = owned.get();
        input.SetSource(std::move(owned));
    }
    FakeKeySource* source;
    CInput input;
};

// One frame's four answers for a key. They are compared whole with the defaulted ==, so a mismatch
// in any field fails that frame.
struct Answers {
    bool downEdge, down, push, upEdge;
    bool operator==(const Answers&) const = default;
};

// Press Space at frame 1, hold it about 600 ms, release it at frame 38; frame k at 60 Hz.
std::vector<Answers> PressHoldRelease(uint32_t t0, std::set<int>* pushFrames) {
    InputFixture f;
    std::vector<Answers> out;
    for (int k = 0; k < 42; ++k) {
        // Space is held for frames 1 to 37; frame 38 is the first frame with it up again.
        f.source->keys[kKeySpace] = k >= 1 && k < 38;
        // Frame k lands at floor(k * 17066 / 1024) ms after t0: k = 1 gives 16, k = 31 gives 516
        // and k = 32 gives 533. The product is 64-bit, and the uint32_t sum wraps modulo 2^32 when
        // t0 is near the top.
        const uint32_t now = t0 + static_cast<uint32_t>(17066ull * k / 1024);
        f.input.Update(now);
        Answers a{f.input.IsDownEdge(kKeySpace), f.input.IsDown(kKeySpace), f.input.IsPush(kKeySpace),
                  f.input.IsUpEdge(kKeySpace)};
        // Asking again in the same frame gives the same answers.
        EXPECT_EQ(a, (Answers{f.input.IsDownEdge(kKeySpace), f.input.IsDown(kKeySpace),
                              f.input.IsPush(kKeySpace), f.input.IsUpEdge(kKeySpace)}));
        if (a.push && pushFrames) {
            pushFrames->insert(k);
        }
        out.push_back(a);
    }
    return out;
}

TEST(InputTest, PressHoldRelease) {
    std::set<int> pushes;
    // Push fires on the press frame, then on each held frame more than 500 ms after the press,
    // through frame 37; the release frame 38 gives none.
    const std::vector<Answers> answers = PressHoldRelease(1000, &pushes);
    // Press at 1016 ms; frame 31 is at 1516 (exactly 500 ms: not yet), frame 32 at 1533.
    EXPECT_EQ(pushes, (std::set<int>{1, 32, 33, 34, 35, 36, 37}));
    for (int k = 0; k < 42; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(answers[k].downEdge, k == 1);
        EXPECT_EQ(answers[k].down, k >= 1 && k < 38);
        EXPECT_EQ(answers[k].upEdge, k == 38);
    }
}

// The answers must match the run from 1000 frame for frame. From 0xFFFFFF00 the counter wraps
// between frame 15 (+249 ms) and frame 16 (+266 ms), which falls between the press and the first
// repeat. From 0xFFFFFFF0 the press frame itself lands on 2^32 and wraps to 0.
TEST(InputTest, PressHoldReleaseAcrossTheClockWrap) {
    const std::vector<Answers> reference = PressHoldRelease(1000, nullptr);
    EXPECT_EQ(PressHoldRelease(0xFFFFFF00u, nullptr), reference);
    EXPECT_EQ(PressHoldRelease(0xFFFFFFF0u, nullptr), reference);
}

// One fixture serves all rows, so each row's state follows from the row before it.
TEST(InputTest, StateMachineSteps) {
    InputFixture f;
    struct Row {
        const char* name;
        bool down;
        uint32_t now;
        CInput::State expected;
    } rows[] = {
        {"up stays up", false, 0, CInput::kUp},
        {"press", true, 100, CInput::kDownEdge},
        {"held", true, 200, CInput::kHeld},
        {"exactly the delay is not a repeat", true, 600, CInput::kHeld},
        {"past the delay", true, 601, CInput::kRepeating},
        {"release", false, 700, CInput::kUpEdge},
        {"then up", false, 800, CInput::kUp},
        {"press again", true, 900, CInput::kDownEdge},
        {"release after one frame", false, 910, CInput::kUpEdge},
        {"press right after the release", true, 920, CInput::kDownEdge},
        {"press time restarts", true, 1410, CInput::kHeld},
    };
    // Pressed at 100, the key is still held at 600, exactly 500 ms later, and repeats at 601. A
    // new press at 920 restarts the press time, so 1410 (490 ms later) reads held even though 510
    // ms have passed since the press at 900.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        f.source->keys[65] = row.down;
        f.input.Update(row.now);
        EXPECT_EQ(f.input.StateOf(65), row.expected);
    }
}

// The fake keeps only its latest value, so Update(17) sees the key up, just as in the frame
// before, and no edge is reported in either direction.
TEST(InputTest, PressAndReleaseBetweenFramesIsInvisible) {
    InputFixture f;
    f.input.Update(0);
    f.source->keys[kKeyReturn] = true;
    f.source->keys[kKeyReturn] = false;
    f.input.Update(17);
    EXPECT_FALSE(f.input.IsDownEdge(kKeyReturn));
    EXPECT_FALSE(f.input.IsUpEdge(kKeyReturn));
    EXPECT_EQ(f.input.StateOf(kKeyReturn), CInput::kUp);
}

// Each notch arrives at Update(17) after a plain Update(0), and optional extra updates follow at
// 34, 51, and so on. A notch stays pending until IsDownEdge, IsDown or IsPush answers it. IsUpEdge
// answers false and leaves it pending, and the two directions are kept apart.
TEST(InputTest, WheelNotches) {
    enum Query { kDownEdge, kUpEdge, kDown, kPush };
    struct Ask {
        Query query;
        int key;
        bool expected;
    };
    struct Row {
        const char* name;
        WheelNotches notches;
        int framesBeforeAsking; // updates after the one that brought the notch
        bool focus;
        std::vector<Ask> asks;
    } rows[] = {
        {"forward notch is answered once",
         {true, false},
         0,
         true,
         {{kDownEdge, 136, true}, {kDownEdge, 136, false}}},
        {"backward notch is answered once",
         {false, true},
         0,
         true,
         {{kDownEdge, 137, true}, {kDownEdge, 137, false}}},
        {"the other direction stays unset",
         {true, false},
         0,
         true,
         {{kDownEdge, 137, false}, {kDown, 137, false}, {kDownEdge, 136, true}}},
        {"IsUpEdge neither answers nor consumes",
         {false, true},
         0,
         true,
         {{kUpEdge, 137, false}, {kUpEdge, 137, false}, {kDownEdge, 137, true}}},
        {"IsDown consumes", {true, false}, 0, true, {{kDown, 136, true}, {kDownEdge, 136, false}}},
        {"IsPush consumes", {true, false}, 0, true, {{kPush, 136, true}, {kPush, 136, false}}},
        {"pending across frames until asked",
         {true, false},
         5,
         true,
         {{kDownEdge, 136, true}, {kDown, 136, false}}},
        {"both directions in one frame",
         {true, true},
         0,
         true,
         {{kDownEdge, 136, true}, {kDownEdge, 137, true}, {kPush, 137, false}}},
        {"unfocused: not answered", {true, false}, 0, false, {{kDownEdge, 136, false}, {kDown, 136, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputFixture f;
        f.source->focus = row.focus;
        f.input.Update(0);
        f.source->wheel = row.notches;
        f.input.Update(17);
        for (int i = 0; i < row.framesBeforeAsking; ++i) {
            f.input.Update(34 + 17 * i);
        }
        for (const Ask& ask : row.asks) {
            bool got = false;
            switch (ask.query) {
            case kDownEdge:
                got = f.input.IsDownEdge(ask.key);
                break;
            case kUpEdge:
                got = f.input.IsUpEdge(ask.key);
                break;
            case kDown:
                got = f.input.IsDown(ask.key);
                break;
            case kPush:
                got = f.input.IsPush(ask.key);
                break;
            }
            EXPECT_EQ(got, ask.expected) << "query " << ask.query << " key " << ask.key;
        }
        if (!row.focus) {
            // Not consumed while unfocused: answered once the window is in front again.
            f.source->focus = true;
            // No Update runs between the focus change and this query, so the answer depends only
            // on the source's focus at the time of the query.
            EXPECT_TRUE(f.input.IsDownEdge(kKeyWheelForward));
        }
    }
}

// PostWheel queues a notch without an Update and returns its code, 136 forward and 137 backward;
// both stay pending until asked.
TEST(InputTest, PostWheelReturnsItsCode) {
    InputFixture f;
    EXPECT_EQ(f.input.PostWheel(true), 136);
    EXPECT_EQ(f.input.PostWheel(false), 137);
    EXPECT_TRUE(f.input.IsDownEdge(136));
    EXPECT_TRUE(f.input.IsDownEdge(137));
}

// Each row holds one code in a fresh fixture and checks IsDown and IsDownEdge together, since the
// first held frame is also the press edge. Codes 1 and 2 count only with the cursor inside 0 to
// 640 by 0 to 480, bounds included, while other codes skip the cursor test. With swapped buttons,
// code 1 reads the physical right button and code 2 the left.
TEST(InputTest, FocusClientAreaAndSwappedButtons) {
    struct Row {
        const char* name;
        bool focus;
        bool swapped;
        MousePoint cursor;
        int physical; // the code held down
        int asked;
        bool expected;
    } rows[] = {
        {"left button inside", true, false, {10, 10}, 1, 1, true},
        {"right button inside", true, false, {10, 10}, 2, 2, true},
        {"left button outside", true, false, {-1, 10}, 1, 1, false},
        {"right button below the client", true, false, {10, 481}, 2, 2, false},
        {"right edge x = width is inside", true, false, {640, 10}, 1, 1, true},
        {"bottom edge y = height is inside", true, false, {10, 480}, 1, 1, true},
        {"corner 0,0 is inside", true, false, {0, 0}, 1, 1, true},
        {"one past the right edge", true, false, {641, 10}, 1, 1, false},
        {"middle button ignores the cursor", true, false, {-50, -50}, 4, 4, true},
        {"keys ignore the cursor", true, false, {-50, -50}, 65, 65, true},
        {"unfocused key", false, false, {10, 10}, 65, 65, false},
        {"unfocused button", false, false, {10, 10}, 1, 1, false},
        {"swapped: physical right answers for 1", true, true, {10, 10}, 2, 1, true},
        {"swapped: physical left answers for 2", true, true, {10, 10}, 1, 2, true},
        {"swapped: physical left no longer 1", true, true, {10, 10}, 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputFixture f;
        f.source->focus = row.focus;
        f.source->swapped = row.swapped;
        f.source->cursor = row.cursor;
        f.source->keys[row.physical] = true;
        f.input.Update(100);
        EXPECT_EQ(f.input.IsDown(row.asked), row.expected);
        EXPECT_EQ(f.input.IsDownEdge(row.asked), row.expected);
    }
}

// The rows fit floor((client - offset) * scale + 0.5), clamped to int32_t, with NaN giving 0. For
// example, (15 - 10) * 0.5 = 2.5 gives 3, (5 - 10) * 0.5 = -2.5 gives -2, and (10 - 0.25) * 2 =
// 19.5 gives 20. The client point comes back unchanged.
TEST(InputTest, LogicalMousePosition) {
    struct Row {
        const char* name;
        float scale, offsetX, offsetY;
        MousePoint client;
        MousePoint logical;
    } rows[] = {
        {"identity", 1.0f, 0, 0, {123, 45}, {123, 45}},
        {"half scale rounds up at .5", 0.5f, 0, 0, {5, 7}, {3, 4}},
        {"offset removed first", 0.5f, 10, 20, {15, 24}, {3, 2}},
        {"left of the offset: floor of a negative", 0.5f, 10, 10, {5, 4}, {-2, -3}},
        {"double scale", 2.0f, 0.25f, 0, {10, 10}, {20, 20}},
        {"fractional scale", 0.75f, 0, 0, {3, 1}, {2, 1}},
        {"huge scale clamps",
         1e30f,
         0,
         0,
         {10, -10},
         {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}},
        {"NaN scale gives 0", std::numeric_limits<float>::quiet_NaN(), 0, 0, {10, 10}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputFixture f;
        f.input.SetScale(row.scale);
        f.input.SetOffset(row.offsetX, row.offsetY);
        f.source->cursor = row.client;
        f.input.Update(0);
        EXPECT_EQ(f.input.GetMousePoint(), row.logical);
        EXPECT_EQ(f.input.GetClientMousePoint(), row.client);
    }
}

// GetMousePoint and IsMouseInClient keep the values from the last Update after the fake's cursor
// moves; only Update(17) picks up {-5, 300}, which lies left of the client area.
TEST(InputTest, PositionIsSampledOncePerFrame) {
    InputFixture f;
    f.source->cursor = {100, 200};
    f.input.Update(0);
    EXPECT_EQ(f.input.GetMousePoint(), (MousePoint{100, 200}));
    f.source->cursor = {-5, 300};
    EXPECT_EQ(f.input.GetMousePoint(), (MousePoint{100, 200}));
    EXPECT_TRUE(f.input.IsMouseInClient());
    f.input.Update(17);
    EXPECT_EQ(f.input.GetClientMousePoint(), (MousePoint{-5, 300}));
    EXPECT_FALSE(f.input.IsMouseInClient());
}

// Every key is held and both notches are posted first, so a query that changed any state, such as
// consuming a notch, would show in the before-and-after comparison.
TEST(InputTest, OutOfRangeCodesAnswerFalseAndTouchNothing) {
    InputFixture f;
    f.source->keys.fill(true);
    f.input.Update(0);
    f.input.PostWheel(true);
    f.input.PostWheel(false);
    std::vector<CInput::State> before;
    for (int k = 0; k < kKeyCount; ++k) {
        before.push_back(f.input.StateOf(k));
    }
    // 4294967296.0 + 65 is 2^32 + 65 and must not wrap round to key 65; -1.5 truncates to -1,
    // which is out of range.
    const double codes[] = {-1,
                            256,
                            300,
                            -300,
                            1e10,
                            -1e10,
                            4294967296.0 + 65,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            -1.5,
                            256.0};
    for (double code : codes) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(f.input.IsDownEdge(code));
        EXPECT_FALSE(f.input.IsUpEdge(code));
        EXPECT_FALSE(f.input.IsDown(code));
        EXPECT_FALSE(f.input.IsPush(code));
        EXPECT_EQ(f.input.StateOf(code), CInput::kUp);
    }
    for (int k = 0; k < kKeyCount; ++k) {
        EXPECT_EQ(f.input.StateOf(k), before[k]) << k;
    }
    // Finite numbers are truncated first: 65.9 is 65, 255.5 is 255, -0.5 is 0.
    EXPECT_TRUE(f.input.IsDownEdge(65.9));
    EXPECT_TRUE(f.input.IsDownEdge(255.5));
    EXPECT_TRUE(f.input.IsDownEdge(-0.5));
}

// A CInput with no source still accepts Update and PostWheel, and StateOf records the notch, yet
// the queries all answer false.
TEST(InputTest, WithoutSourceEverythingReadsUp) {
    CInput input;
    input.Update(0);
    EXPECT_FALSE(input.IsDown(kKeySpace));
    EXPECT_FALSE(input.IsMouseInClient());
    input.PostWheel(true);
    EXPECT_FALSE(input.IsDownEdge(kKeyWheelForward));
    EXPECT_EQ(input.StateOf(kKeyWheelForward), CInput::kDownEdge);
}

// Input() and Timer() return the same object on every call. SetInput takes ownership of the
// replacement, and after DestroyInput, Input() returns an object at a different address.
TEST(InputTest, ContextOwnsOneInputAndOneTimer) {
    ScopedContext scope;
    EngineContext& context = EngineContext::Instance();
    CInput& input = context.Input();
    EXPECT_EQ(&input, &context.Input());
    ITimer& timer = context.Timer();
    EXPECT_EQ(&timer, &context.Timer());
    // The real timer's calendar is plausible.
    const LocalDateTime now = timer.LocalTime();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);

    auto replacement = std::make_unique<CInput>();
    CInput* raw = replacement.get();
    context.SetInput(std::move(replacement));
    EXPECT_EQ(&context.Input(), raw);
    context.DestroyInput();
    context.DestroyTimer();
    EXPECT_NE(&context.Input(), raw);
}

} // namespace
} // namespace vordane
