// What the scripts see of the engine's state, run by the headless player: [reset] starts again from an
// empty screen, and the var tag's system queries answer from the running game.

#include "PictureGame.h"

#include <gtest/gtest.h>

#include <string>

namespace vordane::test {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// The JSON text of one dumped variable.
std::string Int(const std::string& name, int value) {
    return "\"" + name + "\":{\"type\":\"int\",\"value\":" + std::to_string(value) + "}";
}
std::string Text(const std::string& name, const std::string& value) {
    return "\"" + name + "\":{\"type\":\"text\",\"value\":\"" + value + "\"}";
}

// Every pixel of the picture is green inside the rectangle and black outside it.
void ExpectOnlyRectangle(const Picture& p, int left, int top, int width, int height) {
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            if (p.Pixel(x, y) != (inside ? kGreen : kBlack) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << p.Pixel(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Before [reset] the script shows a background, an animation and a tween moving the root; after the
// reset's fade the boot script runs again and draws one small layer. Nothing of the first screen is
// left: the layers, the animation and the tween went with the old root.
TEST(ResetTest, AfterTheFadeOnlyWhatTheBootScriptDrawsIsOnScreen) {
    PictureGame game;
    game.File("red.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFFFF0000u; }));
    game.File("blue.png", MakeImage(20, 20, kFormatRgb, [](int, int) { return 0xFF0000FFu; }));
    game.File("green.png", MakeImage(20, 10, kFormatRgb, [](int, int) { return kGreen; }));
    game.Script("[if estimate=\"f.n==0\"]\n[var name=f.n data=1]\n[lyc id=bg file=red]\n"
                "[anime id=an mode=init file=blue left=100 top=50]\n[anime id=an mode=end time=1000]\n"
                "[lytween id=! param=left from=0 to=60 msec=3000]\n[flip]\n[reset]\n[/if]\n"
                "[lyc id=fg file=green]\n[lyprop id=fg left=4 top=6]\n[flip]\n"
                "[var name=f.layers system=get_layer_info style=map]\n[stop]\n");
    // The reset runs at frame 0; its 1000 ms fade ends at frame 61, where the boot script runs again.
    ProgramResult r = game.Run(80, {30, 78});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture during, after;
    ASSERT_TRUE(game.Capture(30, during));
    ASSERT_TRUE(game.Capture(78, after));
    // The fade shows the new, empty screen.
    ExpectOnlyRectangle(during, 0, 0, 0, 0);
    ExpectOnlyRectangle(after, 4, 6, 20, 10);
    EXPECT_NE(game.Variables().find(Int("f.layers.size", 1)), std::string::npos) << game.Variables();
    EXPECT_NE(game.Variables().find(Text("f.layers.fg.id", "fg")), std::string::npos) << game.Variables();
}

// Each system query whose subsystem exists answers from the running game, not from an empty stand-in.
TEST(SystemQueryTest, QueriesAnswerFromTheRunningGame) {
    PictureGame game(200, 150);
    game.File("red.png", MakeImage(20, 10, kFormatRgb, [](int, int) { return 0xFFFF0000u; }));
    game.File("green.png", MakeImage(8, 6, kFormatRgb, [](int, int) { return kGreen; }));
    game.File("digits.txt", "123456789");
    game.Script("[lyc id=a file=red]\n[lyprop id=a left=30 top=40 alpha=128 xscale=150 yscale=33 rotate=90 "
                "layermode=add visible=0]\n[lyc id=b.c file=green]\n[flip]\n"
                "[var name=f.w system=screen_width]\n[var name=f.h system=screen_height]\n"
                "[var name=f.full system=fullscreen]\n"
                "[var name=f.m system=get_layer_info style=map]\n[var name=f.i system=get_layer_info]\n"
                "[var name=f.exists system=file_exist file=digits.txt]\n"
                "[var name=f.missing system=file_exist file=nothing.txt]\n"
                "[var name=f.crc system=file_crc file=digits.txt]\n"
                "[var name=f.r system=random min=7 max=7]\n[var name=f.os system=os]\n[stop]\n");
    ProgramResult r = game.Run(2, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string vars = game.Variables();
    const std::string expected[] = {
        Int("f.w", 200), Int("f.h", 150), Int("f.full", 0),
        // The layer tree: every node at every depth, with its properties (scales in percent).
        Int("f.m.size", 3), Text("f.m.a.id", "a"), Int("f.m.a.left", 30), Int("f.m.a.top", 40),
        Int("f.m.a.width", 20), Int("f.m.a.height", 10), Int("f.m.a.alpha", 128), Int("f.m.a.xscale", 150),
        Int("f.m.a.yscale", 33), Int("f.m.a.rotate", 90), Int("f.m.a.layermode", 1), Int("f.m.a.visible", 0),
        Text("f.m.b.id", "b"), Int("f.m.b.width", 0), Int("f.m.b.visible", 1), Text("f.m.b.c.id", "b.c"),
        Int("f.m.b.c.width", 8), Int("f.m.b.c.height", 6), Int("f.m.b.c.xscale", 100),
        Int("f.m.b.c.alpha", 255),
        // Without style=map the records are numbered.
        Int("f.i.size", 3), Text("f.i.0.id", "a"), Text("f.i.1.id", "b"), Text("f.i.2.id", "b.c"),
        // Files of the game folder, the random source and the platform name.
        Int("f.exists", 1), Int("f.missing", 0), Text("f.crc", "cbf43926"), Int("f.r", 7),
        Text("f.os", "windows")};
    for (const std::string& entry : expected) {
        EXPECT_NE(vars.find(entry), std::string::npos) << entry << "\n" << vars;
    }
}

} // namespace
} // namespace vordane::test
