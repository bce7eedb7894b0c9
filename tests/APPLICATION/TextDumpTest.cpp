#include "APPLICATION/Headless/TextDump.h"

#include "RESOURCE/CharSet.h"
#include "TEXT/MessageLayerHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace vordane {
namespace {

using test::MessageHarness;

const std::string kHead = "[&linetag allow=0]\n";
// Size 20: ASCII 10 px, kana and kanji 20 px wide with the fake glyph source. Each line is 28 px high,
// its glyphs drawn below the 8 px ruby row.
const std::string kBox = "[fontdefault left=10 top=20 width=200 height=200 size=20][fontinit]\n";

std::string Dump(MessageHarness& h, int32_t state = 1) {
    return PageLinesJson(h.layers, 4, state, 77, kCharsetUtf8);
}

TEST(TextDump, ListsEachLineWithItsTextOriginAndLength) {
    struct Row {
        const char* name;
        std::string body;
        std::string expected;
    };
    const Row rows[] = {
        {"two lines; ruby left out, spaces kept",
         "ab c[rt][ruby text=\xE3\x82\x8B]\xE6\xBC\xA2\xE5\xAD\x97[/ruby]\xE3\x81\x82@",
         "{\"wait\":4,\"state\":1,\"frame\":77,\"layer\":\"\",\"lines\":["
         "{\"text\":\"ab c\",\"x\":10,\"y\":28,\"width\":40},"
         "{\"text\":\"\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x82\",\"x\":10,\"y\":56,\"width\":60}]}\n"},
        {"an empty line between is left out", "ab[rt][rt]cd@",
         "{\"wait\":4,\"state\":1,\"frame\":77,\"layer\":\"\",\"lines\":["
         "{\"text\":\"ab\",\"x\":10,\"y\":28,\"width\":20},{\"text\":\"cd\",\"x\":10,\"y\":84,\"width\":20}]}"
         "\n"},
        {"right-aligned", "[font align=right]ab@",
         "{\"wait\":4,\"state\":1,\"frame\":77,\"layer\":\"\",\"lines\":["
         "{\"text\":\"ab\",\"x\":190,\"y\":28,\"width\":20}]}\n"},
        // A vertical line turns a quarter clockwise about the text origin: its glyphs' origins (the ruby row
        // above them now on their right) run down from 8 px left of the box's left edge.
        {"vertical", "[font vertical=1]\xE3\x81\x82\xE3\x81\x84@",
         "{\"wait\":4,\"state\":1,\"frame\":77,\"layer\":\"\",\"lines\":["
         "{\"text\":\"\xE3\x81\x82\xE3\x81\x84\",\"x\":2,\"y\":20,\"width\":40}]}\n"},
        {"no text, no line", "@", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHarness h({{"main.iet", kHead + kBox + row.body + "\n"}});
        ASSERT_FALSE(h.initFailed);
        h.Step(2);
        EXPECT_EQ(Dump(h), row.expected);
    }
}

TEST(TextDump, NamesEveryLayerWithTextInOrderAndSkipsLinesFadingOut) {
    // Layer "b" gets a page that is then cleared with a fade: only the new page is listed. Layer "a" keeps
    // its text; the unused layers ("" and the backlog) have none.
    const std::string script = kHead + kBox +
                               "[chgmsg id=b][scetween mode=add type=out param=alpha diff=-255 msec=5000]"
                               "old[rp]new[/chgmsg][chgmsg id=a]one@\n";
    MessageHarness h({{"main.iet", script}});
    ASSERT_FALSE(h.initFailed);
    h.Step(2);
    ASSERT_FALSE(h.Renderer("b").GetFadingLines().empty());
    EXPECT_EQ(Dump(h, 3), "{\"wait\":4,\"state\":3,\"frame\":77,\"layer\":\"a\",\"lines\":["
                          "{\"text\":\"one\",\"x\":10,\"y\":28,\"width\":30}]}\n"
                          "{\"wait\":4,\"state\":3,\"frame\":77,\"layer\":\"b\",\"lines\":["
                          "{\"text\":\"new\",\"x\":10,\"y\":28,\"width\":30}]}\n");
}

} // namespace
} // namespace vordane
