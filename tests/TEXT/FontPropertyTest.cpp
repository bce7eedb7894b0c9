/*
 * Checks the default face and text form of CTextProperty and CFontProperty, how ReadParameters
 * parses, wraps and clamps tag values, the percent to 16.16 fixed-point conversion used by the
 * scale fields, the style word parser, and serialisation under numeric keys. ToText writes fields
 * in one fixed order with percents, hexadecimal colours and words for layer mode, alignment and
 * style.
 */
#include "TEXT/FontProperty.h"

#include "RESOURCE/CodePage.h"
#include "SCRIPT/Parameters.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

const std::string kSjisGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

TEST(FontPropertyTest, DefaultFaceIsMsGothicInShiftJis) {
    EXPECT_EQ(ToUtf8(CTextProperty().face, 0), "ＭＳ ゴシック");
    EXPECT_EQ(CTextProperty().rubyface, kSjisGothic);
}

// Scales are written as percents, colours as 0x with no leading zeros, and an empty style as
// nothing after its key.
TEST(FontPropertyTest, TextFormOfTheDefaults) {
    EXPECT_EQ(
        CFontProperty().ToText(),
        "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,"
        "entirerotate,0,alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,"
        "kerning,0,rubykerning,0,entirexscale,100,entireyscale,100,xscale,100,yscale,100,"
        "color,0xFFFFFF,shadowcolor,0x0,outlinecolor,0x0,face," +
            kSjisGothic + ",rubyface," + kSjisGothic +
            ",anchorcenter,1,visible,1,vertical,0,hung,1,rendered,0,layermode,normal,align,left,style,");
}

TEST(FontPropertyTest, ParametersOfABusyTagAndTheirTextForm) {
    CFontProperty p;
    p.ReadParameters(CParameters{{"left", "-5"},
                                 {"top", "7"},
                                 {"width", "300"},
                                 {"height", "200"},
                                 {"xscale", "33"},
                                 {"yscale", "150"},
                                 {"entirexscale", "-50"},
                                 {"color", "ff8000"},
                                 {"shadowcolor", "0x123456789"},
                                 {"outlinecolor", "-2"},
                                 {"size", "300"},
                                 {"rubysize", "256"},
                                 {"style", "bold,shadow,nonsense"},
                                 {"layermode", "screen"},
                                 {"align", "sideways"},
                                 {"vertical", "2"},
                                 {"hung", "0"},
                                 {"face", "Arial"},
                                 {"kerning", "-3"}});
    // Percents become 16.16 fixed point with truncation: 33 * 65536 / 100 = 21626.88, stored as
    // 21626; 150 gives 98304 = 0x18000; -50 gives -32768.
    EXPECT_EQ(p.xscale, 21626);
    EXPECT_EQ(p.yscale, 0x18000);
    EXPECT_EQ(p.entirexscale, -32768);
    // A colour is read as hexadecimal with or without 0x, and -2 wraps to 0xFFFFFFFE in 32 bits.
    EXPECT_EQ(p.color, 0xFF8000u);
    EXPECT_EQ(p.shadowcolor, 0xFFFFFFFFu); // saturates like a 32-bit strtoul
    EXPECT_EQ(p.outlinecolor, 0xFFFFFFFEu);
    EXPECT_EQ(p.size, 44);    // 300 in 8 bits
    EXPECT_EQ(p.rubysize, 0); // 256 in 8 bits
    // Unknown style words such as nonsense are ignored; a vertical of 2 still counts as true.
    EXPECT_EQ(p.style, kTextStyleBold | kTextStyleShadow);
    EXPECT_EQ(p.layermode, 4);
    EXPECT_EQ(p.align, kTextAlignLeft); // unknown word: unchanged
    EXPECT_TRUE(p.vertical);
    EXPECT_FALSE(p.hung);

    // Style words are OR-ed into what is there; no word clears a bit.
    p.ReadParameters(CParameters{{"style", "italic"}, {"align", "equalize"}});
    EXPECT_EQ(p.style, kTextStyleBold | kTextStyleShadow | kTextStyleItalic);

    // Scales convert back with truncation, so 21626 * 100 / 65536 = 32.99 is written as 32. Style
    // words come out in a fixed order, shadow, bold, italic, not in input order, with each comma
    // escaped by a backslash.
    EXPECT_EQ(p.ToText(),
              "font,left,-5,top,7,width,300,height,200,entirealpha,255,entireanchorx,0,entireanchory,0,"
              "entirerotate,0,alpha,255,rotate,0,size,44,rubysize,0,spacetop,0,spacemiddle,0,"
              "spacebottom,0,kerning,-3,rubykerning,0,entirexscale,-50,entireyscale,100,xscale,32,"
              "yscale,150,color,0xFF8000,shadowcolor,0xFFFFFFFF,outlinecolor,0xFFFFFFFE,face,Arial,"
              "rubyface," +
                  kSjisGothic +
                  ",anchorcenter,1,visible,1,vertical,1,hung,0,rendered,0,layermode,screen,"
                  "align,equalize,style,shadow\\,bold\\,italic");
}

TEST(FontPropertyTest, PercentConversionTable) {
    struct Row {
        const char* percent;
        int32_t fixed;
        const char* written;
    };
    // Each row gives the percent read, the fixed value stored and the percent written back; only
    // 33 fails to survive the round trip.
    const Row rows[] = {{"100", 0x10000, "100"},
                        {"150", 0x18000, "150"},
                        {"33", 21626, "32"},
                        {"0", 0, "0"},
                        {"-150", -0x18000, "-150"}};
    for (const Row& row : rows) {
        CFontProperty p;
        p.ReadParameters(CParameters{{"xscale", row.percent}});
        EXPECT_EQ(p.xscale, row.fixed) << row.percent;
        EXPECT_NE(p.ToText().find(std::string(",xscale,") + row.written + ","), std::string::npos)
            << row.percent;
    }
}

TEST(FontPropertyTest, OutlineShadowWordSetsBothBits) {
    EXPECT_EQ(ParseTextStyleWords("outline_shadow"), kTextStyleShadow | kTextStyleOutline);
    EXPECT_EQ(ParseTextStyleWords("single,underline,strikeout"),
              kTextStyleSingle | kTextStyleUnderline | kTextStyleStrikeout);
    EXPECT_EQ(ParseTextStyleWords(""), 0);
    // A word matches only in its exact lower-case spelling; an empty string sets no bit.
    EXPECT_EQ(ParseTextStyleWords("Bold"), 0); // words are exact
}

TEST(FontPropertyTest, SerialisesUnderItsKeyNumbers) {
    CFontProperty p;
    p.face = "F";
    p.rubyface = "R";
    p.left = 11;
    p.size = 40;
    p.rubysize = 12;
    p.color = 0x123456;
    p.style = 0x44;
    p.vertical = true;
    p.hung = false;
    p.kerning = -2;
    p.rubykerning = 5;
    p.entirexscale = 0x8000;

    CSerializer writer;
    // Each field is written under its own key number and width, so the reader below asks for size
    // and rubysize as uint8_t and left as int32_t.
    p.Serialize(writer);
    auto bytes = writer.Finish();

    CSerializer reader;
    reader.Load(bytes->Data(), bytes->Size());
    std::string face, rubyface;
    int32_t left = 0, style = 0, kerning = 0, rubykerning = 0, entirexscale = 0;
    // vertical and hung start at 9 so that a read that left them unchanged could not pass as 0 or
    // 1.
    uint8_t size = 0, rubysize = 0, vertical = 9, hung = 9;
    uint32_t color = 0;
    ASSERT_TRUE(reader.Read(face, 1));
    ASSERT_TRUE(reader.Read(rubyface, 2));
    ASSERT_TRUE(reader.Read(left, 3));
    // entirexscale is stored as the raw fixed value, 0x8000 being 50 percent.
    ASSERT_TRUE(reader.Read(entirexscale, 11));
    ASSERT_TRUE(reader.Read(size, 20));
    ASSERT_TRUE(reader.Read(rubysize, 21));
    ASSERT_TRUE(reader.Read(color, 25));
    ASSERT_TRUE(reader.Read(style, 29));
    ASSERT_TRUE(reader.Read(vertical, 30));
    ASSERT_TRUE(reader.Read(hung, 31));
    ASSERT_TRUE(reader.Read(kerning, 33));
    ASSERT_TRUE(reader.Read(rubykerning, 34));
    EXPECT_EQ(face, "F");
    EXPECT_EQ(rubyface, "R");
    EXPECT_EQ(left, 11);
    EXPECT_EQ(entirexscale, 0x8000);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(rubysize, 12);
    EXPECT_EQ(color, 0x123456u);
    EXPECT_EQ(style, 0x44);
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(kerning, -2);
    EXPECT_EQ(rubykerning, 5);

    CFontProperty back;
    CSerializer again;
    again.Load(bytes->Data(), bytes->Size());
    // A fresh reader over the same bytes must rebuild an equal CTextProperty part without running
    // past the end.
    back.Deserialize(again);
    EXPECT_FALSE(again.Truncated());
    EXPECT_TRUE(static_cast<const CTextProperty&>(back) == static_cast<const CTextProperty&>(p));
}

} // namespace
} // namespace vordane
