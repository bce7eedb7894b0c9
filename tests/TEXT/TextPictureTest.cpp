// A Japanese paragraph with ruby and an outlined vertical line, through the installed fonts and the
// software back end, written to text_picture.png in the build folder for a person to look at. The checks
// are about where ink lands, never about FreeType's exact pixels.

#include "DISPLAY/Layer.h"
#include "GRAPHICS/Png.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "RESOURCE/CodePage.h"
#include "SCRIPT/Random.h"
#include "TEXT/FontRenderer.h"
#include "TEXT/FreeType/FreeTypeGlyphSource.h"
#include "TEXT/GlyphCache.h"
#include "TEXT/IpaFonts.h"
#include "TEXT/TextRenderer.h"

#include "APPLICATION/EngineContext.h"
#include "GRAPHICS/Software/TransformedImage.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vordane {
namespace {

std::string Sjis(const char* utf8) {
    return FromUtf8(utf8, 0);
}

struct CInkBox {
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    int64_t pixels = 0;
};

// Pixels of `surface` inside the rectangle that are not black (and, with `channelMask`, have any of the
// masked channels set).
CInkBox Ink(const ISurface& surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
            uint32_t channelMask = 0xFFFFFF) {
    CInkBox box;
    for (int32_t y = std::max(0, y0); y < std::min(y1, surface.GetHeight()); ++y) {
        for (int32_t x = std::max(0, x0); x < std::min(x1, surface.GetWidth()); ++x) {
            if ((surface.GetPixel(x, y) & channelMask) != 0) {
                ++box.pixels;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

TEST(TextPictureTest, JapaneseParagraphWithRubyAndAnOutlinedVerticalLine) {
    SKIP_WITHOUT_IPA_FONTS();
    ScopedContext context;
    auto screen = std::make_shared<CSoftwareRenderer>(640, 360);
    ASSERT_EQ(screen->Init(nullptr), 0);
    CLayerFactory layers(screen, MakeTransformedImages());
    auto fonts =
        std::make_shared<CFontRenderer>(std::make_shared<CFreeTypeGlyphSource>(),
                                        std::make_shared<CSurfaceFactory>(), std::make_shared<CGlyphCache>());
    CMtRandom random(1);

    CTextRenderer paragraph(fonts, MakeLayerGlyphFactory(layers), random);
    CTextProperty p;
    p.left = 20;
    p.top = 20;
    p.width = 440;
    p.height = 300;
    p.size = 24;
    p.rubysize = 12;
    paragraph.SetProperty(p);
    paragraph.AddTextOnly(Sjis("吾輩は猫である。"));
    ASSERT_GE(paragraph.AddUnit(Sjis("名前"), Sjis("なまえ")), 0);
    paragraph.AddTextOnly(Sjis("はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニ"
                               "ャーニャー泣いていた事だけは記憶している。"));

    CTextRenderer column(fonts, MakeLayerGlyphFactory(layers), random);
    CTextProperty v;
    v.face = "@" + v.face;
    v.vertical = true;
    v.style = kTextStyleOutline;
    v.color = 0xFFFFFF;
    v.outlinecolor = 0x0000FF;
    v.left = 600;
    v.top = 20;
    v.width = 320;
    v.height = 200;
    v.size = 28;
    v.rubysize = 0;
    column.SetProperty(v);
    column.AddTextOnly(Sjis("「縦書き、です。」"));

    screen->Clear();
    const CMatrix2D identity;
    for (CTextRenderer* text : {&paragraph, &column}) {
        text->Update(identity, 255.0f);
        text->Draw(identity, 255.0f);
    }
    const ISurface& frame = screen->GetBackBuffer();

    CSurface picture;
    screen->Capture(picture);
    std::string png;
    ASSERT_FALSE(CPng().Save(picture, png, 6));
    std::ofstream(VORDANE_BINARY_DIR "/text_picture.png", std::ios::binary) << png;

    // The paragraph wrapped onto several lines inside its box.
    ASSERT_GE(paragraph.GetLines().size(), 3u);
    const CInkBox text = Ink(frame, 0, 0, 560, 360);
    EXPECT_GE(text.left, p.left);
    EXPECT_LE(text.right, p.left + p.width);
    EXPECT_GE(text.top, p.top);

    // The ruby row of the first line has ink above the block with ruby and nowhere else.
    const auto& blocks = paragraph.GetLines()[0]->GetBlocks();
    const auto withRuby =
        std::find_if(blocks.begin(), blocks.end(), [](const auto& b) { return !b->GetRubyChars().empty(); });
    ASSERT_NE(withRuby, blocks.end());
    const int32_t rubyLeft = p.left + (*withRuby)->GetRestX();
    const int32_t rubyRight = rubyLeft + (*withRuby)->GetWidth();
    const int32_t rubyTop = p.top + paragraph.GetLines()[0]->GetHeight() - (*withRuby)->GetHeight();
    EXPECT_GT(Ink(frame, rubyLeft, rubyTop, rubyRight, rubyTop + p.rubysize).pixels, 20);
    EXPECT_EQ(Ink(frame, p.left, rubyTop, rubyLeft, rubyTop + p.rubysize).pixels, 0);
    // The base text under it.
    EXPECT_GT(Ink(frame, rubyLeft, rubyTop + p.rubysize, rubyRight, rubyTop + p.rubysize + p.size).pixels,
              50);

    // The vertical line runs down from its origin, left of it, in white with a blue outline.
    const CInkBox outline = Ink(frame, 560, 0, 640, 360, 0x0000FF);
    ASSERT_GT(outline.pixels, 100);
    EXPECT_LE(outline.right, v.left);
    EXPECT_GE(outline.top, v.top - 1);
    EXPECT_GT(outline.bottom - outline.top, 5 * (outline.right - outline.left));
    const CInkBox white = Ink(frame, 560, 0, 640, 360, 0xFF0000);
    EXPECT_GT(white.pixels, 50);
}

} // namespace
} // namespace vordane
