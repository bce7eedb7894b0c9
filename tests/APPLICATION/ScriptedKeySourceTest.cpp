/*
 * Tests the headless input script. ParseInputScript turns lines of the form "frame event
 * arguments" into InputScriptEvent values sorted by frame, or into an error naming the file and
 * line with no events at all. LoadInputScript does the same from a file. CScriptedKeySource then
 * replays the events as a key source: SetFrame chooses the frame, and CInput reads keys, cursor
 * and wheel notches from it on Update.
 */
#include "APPLICATION/Headless/ScriptedKeySource.h"

#include "APPLICATION/Input.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

using Event = InputScriptEvent;

// Each builder sets only the fields its kind uses; the rest keep their defaults when compared with
// the parsed events.
Event Down(uint64_t frame, int key) {
    Event e;
    e.frame = frame;
    e.kind = Event::kDown;
    e.key = key;
    return e;
}
Event Up(uint64_t frame, int key) {
    Event e = Down(frame, key);
    e.kind = Event::kUp;
    return e;
}
Event Move(uint64_t frame, int32_t x, int32_t y) {
    Event e;
    e.frame = frame;
    e.kind = Event::kMove;
    e.x = x;
    e.y = y;
    return e;
}
Event Wheel(uint64_t frame, bool forward) {
    Event e;
    e.frame = frame;
    e.kind = Event::kWheel;
    e.forward = forward;
    return e;
}

// Key names ignore case. A click becomes a press at its frame and a release one frame later,
// preceded by a move when X and Y are given. Events are sorted by frame, with file order kept
// within a frame, so a click's release at 11 comes before a later line's frame-11 event. The click
// at 4294967295 releases at 4294967296, beyond 32 bits.
TEST(ScriptedKeySourceTest, ParsesEvents) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<Event> events;
    } rows[] = {
        {"empty file", "", {}},
        {"comments and blank lines", "# a comment\n\n   \t\n", {}},
        {"down and up by code", "3 down 65\n5 up 65\n", {Down(3, 65), Up(5, 65)}},
        {"key names",
         "1 down return\n1 down Control\n2 up SPACE\n2 down a\n2 down f12\n2 down lbutton\n",
         {Down(1, 13), Down(1, 17), Up(2, 32), Down(2, 65), Down(2, 123), Down(2, 1)}},
        {"trailing comment", "4 down 27 # escape\n", {Down(4, 27)}},
        {"move with negatives", "0 move -5 +7\n", {Move(0, -5, 7)}},
        {"wheel both ways", "9 wheel +1\n9 wheel -1\n", {Wheel(9, true), Wheel(9, false)}},
        {"click without position", "10 click\n", {Down(10, 1), Up(11, 1)}},
        {"click with position", "10 click 320 240\n", {Move(10, 320, 240), Down(10, 1), Up(11, 1)}},
        {"sorted by frame, file order within a frame",
         "7 down 66\n2 down 65\n7 up 66\n",
         {Down(2, 65), Down(7, 66), Up(7, 66)}},
        {"click release keeps its line's place",
         "10 click\n11 down 1\n",
         {Down(10, 1), Up(11, 1), Down(11, 1)}},
        {"CR LF and tabs", "1\tdown\t65\r\n2 up 65\r\n", {Down(1, 65), Up(2, 65)}},
        {"last line without line feed", "1 down 255", {Down(1, 255)}},
        {"largest frame", "4294967295 click\n", {Down(4294967295u, 1), Up(4294967296u, 1)}},
        {"coordinate range", "0 move -2147483648 2147483647\n", {Move(0, INT32_MIN, INT32_MAX)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const InputScript script = ParseInputScript(row.text, "in.txt");
        EXPECT_TRUE(script.ok()) << script.error;
        EXPECT_EQ(script.events, row.events);
    }
}

TEST(ScriptedKeySourceTest, RefusesBadLinesNamingTheLine) {
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    } rows[] = {
        {"no frame number", "down 65\n", "in.txt:1: the line must start with a frame number (0-4294967295)"},
        {"negative frame", "-1 down 65\n",
         "in.txt:1: the line must start with a frame number (0-4294967295)"},
        {"frame too large", "4294967296 down 65\n",
         "in.txt:1: the line must start with a frame number (0-4294967295)"},
        {"frame alone", "# header\n12\n", "in.txt:2: an event is missing after the frame number"},
        {"unknown event", "1 press 65\n", "in.txt:1: unknown event 'press' (down, up, move, wheel, click)"},
        {"verbs are lower case", "1 DOWN 65\n",
         "in.txt:1: unknown event 'DOWN' (down, up, move, wheel, click)"},
        {"key missing", "1 down\n", "in.txt:1: down takes one key"},
        {"two keys", "1 up 65 66\n", "in.txt:1: up takes one key"},
        {"key code too large", "1 down 256\n", "in.txt:1: unknown key '256' (a code 0-255 or a key name)"},
        {"negative key", "1 down -1\n", "in.txt:1: unknown key '-1' (a code 0-255 or a key name)"},
        {"unknown key name", "1 down banana\n",
         "in.txt:1: unknown key 'banana' (a code 0-255 or a key name)"},
        {"f13 is no name", "1 down f13\n", "in.txt:1: unknown key 'f13' (a code 0-255 or a key name)"},
        {"digits then letters", "1 down 6a\n", "in.txt:1: unknown key '6a' (a code 0-255 or a key name)"},
        {"wheel codes as keys", "1 down 137\n",
         "in.txt:1: keys 136 and 137 are the wheel: use 'wheel +1' or 'wheel -1'"},
        {"move with one number", "1 move 5\n", "in.txt:1: move takes X and Y"},
        {"move with text", "1 move 5 y\n", "in.txt:1: move needs two whole numbers"},
        {"move out of range", "1 move 2147483648 0\n", "in.txt:1: move needs two whole numbers"},
        {"wheel of two", "1 wheel +2\n", "in.txt:1: wheel takes +1 (forward) or -1 (backward)"},
        {"wheel without sign", "1 wheel 1\n", "in.txt:1: wheel takes +1 (forward) or -1 (backward)"},
        {"click with one number", "1 click 5\n", "in.txt:1: click takes no position or X and Y"},
        {"click with text", "1 click a b\n", "in.txt:1: click needs two whole numbers"},
        {"error after good lines", "1 down 65\n2 up 65\n\n4 jump\n",
         "in.txt:4: unknown event 'jump' (down, up, move, wheel, click)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const InputScript script = ParseInputScript(row.text, "in.txt");
        EXPECT_FALSE(script.ok());
        EXPECT_EQ(script.error, row.error);
        EXPECT_TRUE(script.events.empty());
    }
}

// The raw pointer is kept to advance the frame after CInput owns the source. At frame 2 the cursor
// moves to 30,40 before the press, so the press falls inside the 640 by 480 client area. The
// release and the backward notch both appear at frame 3, and space's down and up edges at frames 5
// and 6.
TEST(ScriptedKeySourceTest, DrivesTheInputFrameByFrame) {
    const InputScript script =
        ParseInputScript("2 click 30 40\n3 wheel -1\n5 down space\n6 up space\n", "in");
    ASSERT_TRUE(script.ok()) << script.error;
    auto owned = std::make_unique<CScriptedKeySource>(script.events, ClientSize{640, 480});
    CScriptedKeySource* source = owned.get();
    CInput input(std::move(owned));
    struct Expect {
        bool clickDown, clickUp, wheelBack, spaceEdge, spaceUp;
        MousePoint cursor;
    } frames[] = {
        {false, false, false, false, false, {0, 0}},   {false, false, false, false, false, {0, 0}},
        {true, false, false, false, false, {30, 40}},  {false, true, true, false, false, {30, 40}},
        {false, false, false, false, false, {30, 40}}, {false, false, false, true, false, {30, 40}},
        {false, false, false, false, true, {30, 40}},  {false, false, false, false, false, {30, 40}},
    };
    for (uint64_t frame = 0; frame < std::size(frames); ++frame) {
        SCOPED_TRACE(frame);
        // The frame is set before Update, so that frame's events are in the sample Update reads.
        source->SetFrame(frame);
        input.Update(static_cast<uint32_t>(17066 * frame / 1024));
        const Expect& e = frames[frame];
        EXPECT_EQ(input.IsDownEdge(kKeyLeftButton), e.clickDown);
        EXPECT_EQ(input.IsUpEdge(kKeyLeftButton), e.clickUp);
        EXPECT_EQ(input.IsDownEdge(kKeyWheelBackward), e.wheelBack);
        EXPECT_EQ(input.IsDownEdge(kKeySpace), e.spaceEdge);
        EXPECT_EQ(input.IsUpEdge(kKeySpace), e.spaceUp);
        EXPECT_EQ(input.GetClientMousePoint(), e.cursor);
    }
}

// Jumping straight to frame 10 applies every event up to it together, so the key is held, the
// cursor has moved and the forward notch is pending. TakeWheel hands out the notch once, then
// reads empty.
TEST(ScriptedKeySourceTest, SkippedFramesStillApplyTheirEvents) {
    const InputScript script = ParseInputScript("1 down 65\n2 move 9 9\n3 wheel +1\n", "in");
    ASSERT_TRUE(script.ok());
    CScriptedKeySource source(script.events, ClientSize{100, 100});
    source.SetFrame(10);
    std::array<bool, kKeyCount> keys{};
    source.ReadKeys(keys);
    EXPECT_TRUE(keys[65]);
    EXPECT_EQ(source.Cursor(), (MousePoint{9, 9}));
    EXPECT_TRUE(source.TakeWheel().forward);
    EXPECT_FALSE(source.TakeWheel().forward);
}

// File errors use the full path as the file name, and a missing file gives its own message with no
// line number.
TEST(ScriptedKeySourceTest, LoadsAFile) {
    test::TempDir dir;
    dir.Write("input.txt", "1 down 65\n2 oops\n");
    InputScript script = LoadInputScript(dir / "input.txt");
    EXPECT_EQ(script.error, dir / "input.txt" + ":2: unknown event 'oops' (down, up, move, wheel, click)");
    dir.Write("good.txt", "1 down 65\n");
    script = LoadInputScript(dir / "good.txt");
    EXPECT_TRUE(script.ok());
    EXPECT_EQ(script.events, std::vector<Event>{Down(1, 65)});
    script = LoadInputScript(dir / "missing.txt");
    EXPECT_EQ(script.error, dir / "missing.txt" + ": cannot open the input file");
}

} // namespace
} // namespace vordane
