/*
 * Runs the message layers through the message harness. Tables of scripts cover page overflow, the
 * font stack and layer switching, ruby units, tag text, appearance tweens and click glyphs. Each
 * row builds a fresh harness, steps a frame so the script runs up to a click wait or its end, then
 * compares the page log, the caret's pending queue, glyph counts per line and the reports against
 * the expected values. Helpers flatten script blocks into command strings so that whole logs and
 * queues compare as plain vectors. A final group routes layer tags to a message layer by its tilde
 * name through a software scene.
 */
#include "TEXT/MessageLayers.h"

#include "DISPLAY/LayerSceneFixture.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/LayerTags.h"
#include "RESOURCE/CharSet.h"
#include "SCRIPT/TagText.h"
#include "TEXT/MessageLayerHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vordane {
namespace {

using test::MessageHarness;

const std::string kHead = "[&linetag allow=0]\n[debug mode=1 level=3]\n";
// A box two lines of 32 px high and ten double-byte glyphs (24 px) wide.
const std::string kBox = "[fontdefault width=240 height=64][fontinit]\n";

// Concatenates n copies of s. A value of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Text blocks become "text:" followed by their text, and other blocks become their command, so tag
// names and texts can share one vector.
std::vector<std::string> Commands(const std::vector<CScriptBlock>& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks) {
        out.push_back(b.type == CScriptBlock::kText ? "text:" + b.command : b.command);
    }
    return out;
}

// Copies the caret's queue of blocks still to be run, for example blocks held back by an overflow.
std::vector<std::string> Pending(MessageHarness& h) {
    return Commands(
        std::vector<CScriptBlock>(h.Script().Caret().pending.begin(), h.Script().Caret().pending.end()));
}

// ---- Overflow ----

struct OverflowRow {
    const char* name;
    // The script body placed after kHead and kBox.
    std::string body;
    // Glyph count for each line of the current page, including empty lines.
    std::vector<int> glyphsPerLine;
    // The page log of the default layer, flattened through Commands.
    std::vector<std::string> logged;
    std::vector<std::string> pending;
    // A fragment that must appear in the reports.
    const char* report;
    // The value of s.overflowed afterwards; "1" only when the rest is carried to another page.
    std::string overflowed;
};

TEST(MessageLayers, OverflowTable) {
    const std::string a = "\xE3\x81\x82"; // あ
    // The double-byte glyph is 24 px wide, so ten fit on a 240 px line. Twenty-five glyphs fill
    // two lines with 20, and the other 5 wait behind an [rp]. The other rows show blocks that
    // cannot fit at all being dropped with a report and nothing queued: two [rt] fill the page,
    // size 250 is wider than 240, and size 70 is taller than 64.
    const std::vector<OverflowRow> rows = {
        {"half fits",
         Repeat(a, 25) + "\n",
         {10, 10, 0},
         {"fontinit", "text:" + Repeat(a, 20)},
         {"rp", "text:" + Repeat(a, 5)},
         "メッセージレイヤがあふれました。",
         "1"},
        {"page full after rt",
         "[rt][rt]" + a + "\n",
         {0, 0, 0},
         {"fontinit", "rt", "rt"},
         {},
         "このシナリオブロックは単体で一行に収まらないため無視されます。",
         ""},
        {"unit wider than the box",
         "[font size=250]" + a + "\n",
         {0},
         {"fontinit", "font"},
         {},
         "このシナリオブロックは単体で一行に収まらないため無視されます。",
         ""},
        {"unit taller than the box",
         "[font size=70]" + a + "\n",
         {0},
         {"fontinit", "font"},
         {},
         "このシナリオブロックは単体で一行に収まらないため無視されます。",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHarness h({{"main.iet", kHead + kBox + row.body}});
        ASSERT_FALSE(h.initFailed);
        h.Step(1);
        std::vector<int> perLine = h.GlyphsPerLine();
        EXPECT_EQ(perLine, row.glyphsPerLine);
        EXPECT_EQ(Commands(h.layers.Get("").pageLog), row.logged);
        EXPECT_EQ(Pending(h), row.pending);
        EXPECT_TRUE(h.Reported(row.report));
        EXPECT_EQ(h.Variable("s.overflowed"), row.overflowed);
        // Clicked on for a while: the queue stays bounded (nothing retries for ever).
        size_t most = 0;
        // 600 clicks in a row. The queue never grows past two entries, which are the [rp] and the
        // rest of the text.
        for (int i = 0; i < 600; ++i) {
            h.Step(1, {{0, {1}}});
            most = std::max(most, h.Script().Caret().pending.size());
        }
        EXPECT_LE(most, 2u);
    }
}

TEST(MessageLayers, OverflowRestStartsTheNextPage) {
    const std::string a = "\xE3\x81\x82";
    MessageHarness h({{"main.iet", kHead + kBox + Repeat(a, 25) + "\n[t_rec]\n"}});
    h.Step(1);
    EXPECT_EQ(h.Script().GetState(), kStateClickWait);
    // The click ends the wait. The queued [rp] clears the page, and the rest is then laid out.
    h.Step(2, {{0, {1}}});
    EXPECT_EQ(h.GlyphsPerLine(), std::vector<int>{5});
    // After the [rp], the page log holds only the carried text, not the 20 glyphs already shown.
    EXPECT_EQ(Commands(h.layers.Get("").pageLog), std::vector<std::string>{"text:" + Repeat(a, 5)});
    // t_rec runs once, after the carried text.
    EXPECT_EQ(h.log.size(), 1u);
}

// ---- Font stack and layer selection ----

struct FontRow {
    const char* name;
    std::string body;
    int size;            // the renderer's size afterwards
    size_t stack;        // font stack depth
    std::string current; // current layer
    const char* report;  // a report that must appear ("" for none)
    size_t logged;       // page log length of the current layer
};

TEST(MessageLayers, FontStackAndLayerTable) {
    // The base size is 24. A font tag with stack=0 replaces the top entry instead of pushing, so
    // in the third row 50 replaces 40 and /font then returns to 32 at a depth of 2. fontdefault is
    // not logged and affects only layers made afterwards, which is why w gets 30. A /chgmsg with
    // nothing to pop reports and stays on w.
    const std::vector<FontRow> rows = {
        {"font then /font restores", "[font size=32][/font]", 24, 1, "", "", 2},
        {"stack=0 replaces the top", "[font size=32][font size=40 stack=0][/font]", 24, 1, "", "", 3},
        {"stack=0 then pop below", "[font size=32][font size=40][font size=50 stack=0][/font]", 32, 2, "", "",
         4},
        {"/font at the bottom only reports", "[/font]", 24, 1, "", "対になるfontタグが見つかりません。", 0},
        {"fontinit", "[font size=32][font size=40][fontinit]", 24, 1, "", "", 3},
        {"fontdefault is not logged", "[fontdefault size=30]", 24, 1, "", "", 0},
        {"fontdefault then chgmsg", "[fontdefault size=30][chgmsg id=w]", 30, 1, "w",
         "メッセージレイヤが w に変更されました。", 0},
        {"chgmsg stack=0 then /chgmsg", "[chgmsg id=w stack=0][/chgmsg]", 24, 1, "w",
         "対になるchgmsgタグが見つかりません。現在のメッセージレイヤは w です。", 0},
        {"chgmsg then /chgmsg", "[chgmsg id=w][font size=32][/chgmsg]", 24, 1, "", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHarness h({{"main.iet", kHead + row.body + "\n"}});
        h.Step(1);
        EXPECT_EQ(h.layers.CurrentName(), row.current);
        EXPECT_EQ(h.Variable("s.current_message_layer"), row.current);
        EXPECT_EQ(h.Renderer(row.current).GetProperty().size, row.size);
        EXPECT_EQ(h.layers.Current().fontStack.size(), row.stack);
        EXPECT_EQ(h.layers.Current().pageLog.size(), row.logged);
        if (*row.report) {
            EXPECT_TRUE(h.Reported(row.report));
        }
    }
}

TEST(MessageLayers, ResetLeavesBacklogAndEmptyLayers) {
    MessageHarness h({{"main.iet", kHead + "[chgmsg id=a][chgmsg id=b]\n"}});
    h.Step(1);
    // The default layer, backlog, a and b.
    EXPECT_EQ(h.layers.Layers().size(), 4u);
    h.layers.ResetScriptState();
    std::vector<std::string> names;
    for (const auto& [name, layer] : h.layers.Layers()) {
        names.push_back(name);
    }
    // Only the default layer and backlog are left after a reset, with the name stack emptied.
    EXPECT_EQ(names, (std::vector<std::string>{"", "backlog"}));
    EXPECT_EQ(h.layers.CurrentName(), "");
    EXPECT_TRUE(h.layers.nameStack.empty());
}

TEST(MessageLayers, ChgmsgWithoutIdDrawsFromTheInterpreterGenerator) {
    MessageHarness h({{"main.iet", kHead + "[chgmsg]\n"}});
    h.Step(1);
    const std::string name = h.layers.CurrentName();
    ASSERT_FALSE(name.empty());
    // A layer without an id is named by a number drawn from the interpreter's generator.
    const int value = std::stoi(name);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 65535);
    // Round-tripping the number through to_string rules out leading zeros and signs.
    EXPECT_EQ(std::to_string(value), name);
}

TEST(MessageLayers, TildeNamesReachTheRenderer) {
    MessageHarness h({{"main.iet", kHead + "[chgmsg id=win]\n"}});
    h.Step(1);
    // A known name gives that layer's renderer; an unknown name gives null.
    EXPECT_EQ(h.layers.FindDisplayObject("win"), &h.Renderer("win"));
    EXPECT_EQ(h.layers.FindDisplayObject("nope"), nullptr);
}

// ---- Ruby ----

TEST(MessageLayers, RubyTable) {
    const std::string a = "\xE3\x81\x82";
    struct Row {
        const char* name;
        std::string body;
        std::vector<std::string> logged;
        std::vector<std::string> pending;
        const char* report;
        size_t blocks; // blocks on the page
    };
    // Each row lists the page log and the pending queue. A nested ruby is reported while the outer
    // one stays open. A base of 11 glyphs, wider than the ten that fit on a line, is dropped
    // whole. Behind two [rt], the whole unit from ruby to /ruby waits after an [rp] instead of
    // being split.
    const std::vector<Row> rows = {
        {"three over two",
         "[ruby text=abc]" + a + a + "[/ruby]",
         {"ruby", "text:" + a + a, "/ruby"},
         {},
         "",
         1},
        {"nested stays open",
         "[ruby text=x][ruby text=y]" + a + "[/ruby]",
         {"ruby", "ruby", "text:" + a, "/ruby"},
         {},
         "rubyタグは二重にできません。",
         1},
        {"/ruby without ruby", "[/ruby]", {}, {}, "対になるrubyタグが見つかりません。", 0},
        {"base wider than the box",
         kBox + "[ruby text=x]" + Repeat(a, 11) + "[/ruby]",
         {"fontinit", "ruby", "text:" + Repeat(a, 11)},
         {},
         "このシナリオブロックは単体で一行に収まらないため無視されます。",
         0},
        {"overflow carries the unit",
         kBox + "[rt][rt][ruby text=xy]" + Repeat(a, 10) + "[/ruby]" + a + a,
         {"fontinit", "rt", "rt"},
         {"rp", "ruby", "text:" + Repeat(a, 10), "/ruby"},
         "メッセージレイヤがあふれました。",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHarness h({{"main.iet", kHead + row.body + "\n"}});
        h.Step(1);
        EXPECT_EQ(Commands(h.layers.Get("").pageLog), row.logged);
        EXPECT_EQ(Pending(h), row.pending);
        if (*row.report) {
            EXPECT_TRUE(h.Reported(row.report));
        }
        // Counts the blocks over every line of the page.
        size_t blocks = 0;
        for (const auto& line : h.Renderer().GetLines()) {
            blocks += line->GetBlocks().size();
        }
        EXPECT_EQ(blocks, row.blocks);
    }
}

TEST(MessageLayers, RubyOverflowLandsWholeOnTheNextPage) {
    const std::string a = "\xE3\x81\x82";
    MessageHarness h({{"main.iet", kHead + kBox + "[rt][rt][ruby text=xy]" + Repeat(a, 10) + "[/ruby]\n"}});
    h.Step(1);
    ASSERT_EQ(h.Script().GetState(), kStateClickWait);
    // The click runs the queued [rp], and later frames lay out the carried ruby unit.
    h.Step(3, {{0, {1}}});
    const auto& lines = h.Renderer().GetLines();
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0]->GetBlocks().size(), 1u);
    EXPECT_EQ(lines[0]->GetBlocks()[0]->GetChars().size(), 10u);
    // The two ruby glyphs stay with their ten base glyphs in one block.
    EXPECT_EQ(lines[0]->GetBlocks()[0]->GetRubyChars().size(), 2u);
    EXPECT_EQ(Commands(h.layers.Get("").pageLog),
              (std::vector<std::string>{"ruby", "text:" + Repeat(a, 10), "/ruby"}));
    // The carried /ruby still finds its opening ruby on the new page.
    EXPECT_FALSE(h.Reported("対になるrubyタグが見つかりません。"));
}

// ---- Tag text ----

TEST(MessageLayers, TagTextExamples) {
    // A tag's parameters are flattened as name, value pairs after the command, all separated by
    // commas.
    EXPECT_EQ(ToTagText(CScriptBlock(CScriptBlock::kTag, 1, "font", CParameters{{"size", "24"}}), 2),
              "font,size,24");
    // Text starts with an escaped backslash marker; labels start with * and error blocks with a
    // backtick.
    EXPECT_EQ(ToTagText(CScriptBlock(CScriptBlock::kText, 1, "Hello"), 2), "\\\\,Hello");
    EXPECT_EQ(ToTagText(CScriptBlock(CScriptBlock::kLabel, 1, "a,b"), 2), "*,a,b");
    EXPECT_EQ(ToTagText(CScriptBlock(CScriptBlock::kError, 1, "bad"), 2), "`,bad");
    // A comma inside a value is escaped with a backslash so that it does not split the value.
    EXPECT_EQ(ToTagText(CScriptBlock(CScriptBlock::kTag, 1, "t", CParameters{{"v", "1,2"}}), 2), "t,v,1\\,2");
    // The trail byte 5C of a Shift_JIS character is not an escape.
    EXPECT_EQ(ToTagText(CScriptBlock(CScriptBlock::kTag, 1, "t", CParameters{{"v", "\x95\x5C,"}}), 0),
              "t,v,\x95\x5C\\,");
}

TEST(MessageLayers, TagTextRoundTripsThroughTheTagTag) {
    struct Row {
        const char* name;
        CScriptBlock block;
        std::string expected; // what t_rec records after the round trip
    };
    // Each block is written as tag text and read back by the tag tag, which then dispatches t_rec.
    const std::vector<Row> rows = {
        {"commas", CScriptBlock(CScriptBlock::kTag, 1, "t_rec", CParameters{{"a", "1,2"}, {"b", ",,"}}),
         "t_rec a=1,2 b=,,"},
        {"utf-8", CScriptBlock(CScriptBlock::kTag, 1, "t_rec", CParameters{{"a", "\xE8\xA1\xA8,x"}}),
         "t_rec a=\xE8\xA1\xA8,x"},
        {"backslash is an escape (KEEP)",
         CScriptBlock(CScriptBlock::kTag, 1, "t_rec", CParameters{{"a", "a\\b"}}), "t_rec a=ab"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHarness h({{"main.iet", kHead}});
        h.Script().Dispatch(CScriptBlock(CScriptBlock::kTag, 1, "tag",
                                         CParameters{{"data", ToTagText(row.block, kCharsetUtf8)}}),
                            false);
        ASSERT_EQ(h.log.size(), 1u);
        EXPECT_EQ(h.log[0], row.expected);
    }
    // A text with commas reads back as the same text block.
    MessageHarness h({{"main.iet", kHead}});
    // The commas in a text block must not split it when read back.
    const std::string text = "a,b\xE8\xA1\xA8";
    h.Script().Dispatch(
        CScriptBlock(CScriptBlock::kTag, 1, "tag",
                     CParameters{{"data", ToTagText(CScriptBlock(CScriptBlock::kText, 1, text), 2)}}),
        false);
    EXPECT_EQ(Commands(h.layers.Get("").pageLog), std::vector<std::string>{"text:" + text});
    // A value ending in a backslash mis-splits without harm.
    h.Script().Dispatch(
        CScriptBlock(CScriptBlock::kTag, 1, "tag",
                     CParameters{{"data", ToTagText(CScriptBlock(CScriptBlock::kTag, 1, "t_rec",
                                                                 CParameters{{"a", "x\\"}, {"b", "y"}}),
                                                    2)}}),
        false);
}

TEST(MessageLayers, GetMessageTagsGivesFontsThenBlocks) {
    // The [rp] clears the page, so only the font tag and text after it stay as page blocks.
    MessageHarness h({{"main.iet", kHead + "[font size=30]Hi,you\n[rp][font size=20]Yo\n"}});
    h.Step(1);
    std::vector<std::string> out;
    // With true, font state comes before the page's blocks.
    ASSERT_TRUE(h.Script().MessageLayers().GetMessageTags("", true, out));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].rfind("font,", 0), 0u);
    // The second entry carries the size 30 set before the [rp].
    EXPECT_NE(out[1].find(",size,30,"), std::string::npos);
    EXPECT_EQ(out[2], "font,size,20");
    EXPECT_EQ(out[3], "\\\\,Yo");
    out.clear();
    // A missing layer gives false and leaves the output empty.
    EXPECT_FALSE(h.Script().MessageLayers().GetMessageTags("missing", false, out));
    EXPECT_TRUE(out.empty());
}

// ---- Appearance tweens ----

TEST(MessageLayers, SceTweenTable) {
    struct Row {
        const char* name;
        std::string params;
        CTextTweenInfo expected;
    };
    // Builds the expected CTextTweenInfo field by field, in the same order as the struct's fields.
    auto info = [](int32_t param, bool entire, int32_t ease, int32_t diff, int32_t msec, int32_t delay,
                   bool random, bool toward) {
        CTextTweenInfo i;
        i.param = param;
        i.entire = entire;
        i.ease = ease;
        i.diff = diff;
        i.msec = msec;
        i.delay = delay;
        i.randomdelay = random;
        i.toward = toward;
        return i;
    };
    // A scale diff is a percentage scaled by 65536: 50 gives 32768 (0x8000), and -150 gives
    // -98304. Two billion overflows and is clamped to INT32_MAX. The out and hide types set
    // toward. An absent ease and an unknown ease both give 31, and ease=none gives 0.
    const std::vector<Row> rows = {
        {"alpha in", "type=in param=alpha diff=-255 msec=100 delay=30",
         info(2, false, 31, -255, 100, 30, false, false)},
        {"entire scale out", "type=out param=entirexscale diff=50 ease=easeout_back",
         info(3, true, 23, 0x8000, 0, 0, false, true)},
        {"none ease", "type=show param=top ease=none randomdelay=1", info(1, false, 0, 0, 0, 0, true, false)},
        {"unknown param", "type=hide param=foo ease=nope", info(6, false, 31, 0, 0, 0, false, true)},
        {"scale saturates", "type=in param=yscale diff=2000000000",
         info(4, false, 31, INT32_MAX, 0, 0, false, false)},
        {"negative scale", "type=in param=xscale diff=-150", info(3, false, 31, -98304, 0, 0, false, false)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHarness h({{"main.iet", kHead + "[scetween mode=add " + row.params + "]\n"}});
        h.Step(1);
        const auto& l = h.layers.Current();
        std::vector<CTextTweenInfo> all;
        // Each type goes into one of the layer's four lists, and each row must add exactly one
        // entry in all.
        for (const auto* list : {&l.reveal, &l.clear, &l.show, &l.hide}) {
            all.insert(all.end(), list->begin(), list->end());
        }
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0], row.expected);
        // scetween changes how later text appears but is never written into the page log.
        EXPECT_TRUE(l.pageLog.empty());
    }
    // mode=init empties the in list, the unknown type zz adds nothing, and backlog types go to
    // backlogTweens by name.
    MessageHarness h(
        {{"main.iet", kHead + "[scetween mode=add type=in param=alpha][scetween mode=add type=zz]"
                              "[scetween mode=add type=backlog_up_out][scetween mode=init type=in]\n"}});
    h.Step(1);
    EXPECT_TRUE(h.layers.Current().reveal.empty());
    ASSERT_EQ(h.layers.backlogTweens["backlog_up_out"].size(), 1u);
    EXPECT_TRUE(h.layers.backlogTweens["backlog_up_out"][0].toward);
}

TEST(MessageLayers, RevealExampleGlyphByGlyph) {
    const std::string a = "\xE3\x81\x82";
    MessageHarness h(
        {{"main.iet", kHead + "[scetween mode=add type=in param=alpha diff=-255 msec=100 delay=30]" +
                          Repeat(a, 4) + "@\n[t_rec]\n"}});
    h.Step(1);
    ASSERT_EQ(h.Script().GetState(), kStateClickWait);
    EXPECT_FALSE(h.layers.IsRevealDone());
    // 3 x 30 + 100 ms after the start the last glyph is done; frames are 16 ms.
    int frames = 0;
    while (!h.layers.IsRevealDone() && frames < 100) {
        h.Step(1);
        ++frames;
    }
    EXPECT_GE(frames * 16, 190 - 16);
    EXPECT_LE(frames * 16, 190 + 32);
}

TEST(MessageLayers, EmptyRevealListShowsAtOnce) {
    MessageHarness h({{"main.iet", kHead + "abc@\n[t_rec]\n"}});
    h.Step(1);
    EXPECT_EQ(h.Script().GetState(), kStateClickWait);
    // With no appearance tweens, the text is complete as soon as the wait begins.
    EXPECT_TRUE(h.layers.IsRevealDone());
}

// ---- Glyph ----

TEST(MessageLayers, GlyphTable) {
    struct Row {
        const char* name;
        std::string body;
        std::string shown; // the glyph layer shown at the click wait
    };
    // rplayer is shown instead of layer when the wait leads to an [rp]; without rplayer, the click
    // glyph is used there too. A missing id is still recorded as shown, although nothing becomes
    // visible.
    const std::vector<Row> rows = {
        {"click glyph", "[glyph layer=g rplayer=p]abc@\n[t_rec]\n", "g"},
        {"page glyph before rp", "[glyph layer=g rplayer=p]abc@\n[rp]\n", "p"},
        {"page glyph copies the click glyph", "[glyph layer=g]abc@\n[rp]\n", "g"},
        {"missing layer shows nothing", "[glyph layer=zz]abc@\n", "zz"},
        {"no glyph", "abc@\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHarness h({{"main.iet", kHead + row.body}});
        auto g = std::make_shared<test::CGlyphObject>(CPixelRect{0, 0, 8, 8});
        auto p = std::make_shared<test::CGlyphObject>(CPixelRect{0, 0, 8, 8});
        // Both layers start hidden, so visibility shows which one the wait turned on.
        g->SetVisible(false);
        p->SetVisible(false);
        h.glyphs.tree["g"] = g;
        h.glyphs.tree["p"] = p;
        h.Step(2);
        EXPECT_EQ(h.layers.ShownGlyph(), row.shown);
        EXPECT_EQ(g->GetVisible(), row.shown == "g");
        EXPECT_EQ(p->GetVisible(), row.shown == "p");
        // The click ends the wait, which hides every glyph and clears the shown name.
        h.Step(2, {{0, {1}}});
        EXPECT_EQ(h.layers.ShownGlyph(), "");
        EXPECT_FALSE(g->GetVisible());
        EXPECT_FALSE(p->GetVisible());
    }
}

TEST(MessageLayers, HomingGlyphFollowsTheTextAndGoesBack) {
    MessageHarness h({{"main.iet", kHead + "[glyph layer=g homing=1 left=3 top=4]abc@\n[t_rec]\n"}});
    auto g = std::make_shared<test::CGlyphObject>(CPixelRect{0, 0, 8, 8});
    h.glyphs.tree["g"] = g;
    h.Step(2);
    // A homing glyph leaves the tree while it follows the text.
    EXPECT_EQ(h.glyphs.tree.count("g"), 0u); // out of the tree while it follows the text
    EXPECT_TRUE(g->GetVisible());
    // The left and top given on the glyph tag become the glyph's offsets.
    EXPECT_EQ(g->GetLeft(), 3);
    EXPECT_EQ(g->GetTop(), 4);
    const auto& blocks = h.Renderer().GetLines().at(0)->GetBlocks();
    bool attached = false;
    for (const auto& block : blocks) {
        // The glyph is the end icon of either the block or the line that holds the text.
        attached = attached || block->GetEndIcon() == g;
    }
    for (const auto& line : h.Renderer().GetLines()) {
        attached = attached || line->GetEndIcon() == g;
    }
    EXPECT_TRUE(attached);
    h.Step(2, {{0, {1}}});
    // The click puts the same object back under its id, hidden.
    EXPECT_EQ(h.glyphs.tree.at("g"), g);
    EXPECT_FALSE(g->GetVisible());
}

} // namespace
} // namespace vordane

namespace vordane {
namespace {

// The layer tags reach a message layer as "~name" through the scene.
class CMessageScene : public test::CSoftwareLayerScene {
public:
    // A 64 x 64 software scene. Its only addition is to pass message-layer names on to the layers.
    explicit CMessageScene(CMessageLayers& layers) : CSoftwareLayerScene(64, 64), layers_(layers) {}
    IDisplayObject* FindMessageLayer(const std::string& name) override {
        return layers_.FindDisplayObject(name);
    }

private:
    CMessageLayers& layers_;
};

TEST(MessageLayers, LayerTagsMoveTheWholeRendererByTildeName) {
    // lyprop on ~win moves the whole renderer of layer win. ~nope names no layer, so the default
    // layer stays at 0.
    MessageHarness h({{"main.iet", kHead + "[chgmsg id=win]abc\n[lyprop id=~win left=7 alpha=100][/chgmsg]\n"
                                           "[lyprop id=~nope left=3]\n"}});
    CMessageScene scene(h.layers);
    CLayerTagLog log;
    RegisterLayerTags(h.Script(), scene, log);
    h.Step(1);
    EXPECT_EQ(h.Renderer("win").GetLeft(), 7);
    EXPECT_EQ(h.Renderer("win").GetAlpha(), 100);
    EXPECT_EQ(h.Renderer("").GetLeft(), 0);
    // The text properties are not touched.
    EXPECT_EQ(h.Renderer("win").GetProperty().left, 0);
}

} // namespace
} // namespace vordane
