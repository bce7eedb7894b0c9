// Random text through AddText and AddUnit in every charset and random box, font and spacing settings,
// with forced breaks, reveals, clears and draws in between: every call must end, the sanitizers must stay
// silent, and the page's glyph count must equal the glyphs its lines hold.

#include "DISPLAY/TweenRegistry.h"
#include "GRAPHICS/SurfaceFactory.h"
#include "SCRIPT/Random.h"
#include "TEXT/FakeGlyphSource.h"
#include "TEXT/GlyphCache.h"
#include "TEXT/TextRenderer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vordane;

// Counts base and ruby characters over every block of every line, the figure GetCharCount must
// match.
size_t CountGlyphs(const CTextRenderer& text) {
    size_t n = 0;
    for (const auto& line : text.GetLines()) {
        for (const auto& block : line->GetBlocks()) {
            n += block->GetChars().size() + block->GetRubyChars().size();
        }
    }
    return n;
}

// Also aborts when the page has no lines, since no index is then below the size.
void Check(const CTextRenderer& text) {
    if (static_cast<size_t>(text.GetCharCount()) != CountGlyphs(text) || text.GetLineIndex() < 0 ||
        static_cast<size_t>(text.GetLineIndex()) >= text.GetLines().size()) {
        std::abort();
    }
}

// Reads past the end give zero, so a short input still yields a value for every setting.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Sign-extends one byte: 0xFF gives -1, 0x80 gives -128.
    int32_t Small() { return static_cast<int8_t>(Byte()); }
    // Two bytes sign-extended to 16 bits, so values run from -32768 to 32767, negative widths and
    // heights included.
    int32_t Wide() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
    // The length byte is taken modulo max + 1 and clamped to what is left: with max 64, a byte of
    // 200 gives 5.
    std::string Text(size_t max) {
        size_t n = Byte() % (max + 1);
        n = n < size_ - pos_ ? n : size_ - pos_;
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    bool More() const { return pos_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CReader in(data, size);
    CTweenRegistry tweens;
    CMtRandom random(7);
    test::CFakeGlyphSource::Settings settings;
    settings.missing = {U'、', U'x'};
    auto font =
        std::make_shared<CFontRenderer>(std::make_shared<test::CFakeGlyphSource>(settings),
                                        std::make_shared<CSurfaceFactory>(), std::make_shared<CGlyphCache>());
    auto text = std::make_shared<CTextRenderer>(
        font,
        [](const CFontRenderer::CClippedSurface&) -> std::shared_ptr<IDisplayObject> {
            return std::make_shared<CDisplayObject>();
        },
        random, tweens);
    // Four charset values, 0 to 3.
    text->SetCharset(in.Byte() % 4);
    CTextProperty p = text->GetProperty();
    p.width = in.Wide();
    p.height = in.Wide();
    p.size = in.Byte() % 64;
    p.rubysize = in.Byte() % 32;
    p.kerning = in.Small();
    p.rubykerning = in.Small();
    p.spacetop = in.Small();
    p.spacemiddle = in.Small();
    p.spacebottom = in.Small();
    const uint8_t flags = in.Byte();
    p.hung = (flags & 1) != 0;
    p.align = (flags >> 1) & 3;
    p.vertical = (flags & 8) != 0;
    p.style = (flags >> 4) & 0x07;
    text->SetProperty(p);
    CTextTweenInfo info;
    info.param = in.Byte() % 7;
    info.diff = in.Small();
    info.msec = in.Byte();
    info.delay = in.Wide();
    info.randomdelay = (flags & 0x80) != 0;
    // Taken from the delay's low bit, so it varies without consuming another byte.
    info.entire = (info.delay & 1) != 0;
    uint32_t clock = 0;
    while (in.More()) {
        const uint8_t op = in.Byte();
        // Three of eight opcodes add text; bit 0x10 chooses between the two forms of reveal and of
        // clear.
        switch (op % 8) {
        case 0:
        case 1:
        case 2: {
            const std::string s = in.Text(64);
            // Starts at the full size, so AddText reporting more left than it was given is caught.
            size_t rest = s.size();
            text->AddText(s, &rest);
            if (rest > s.size()) {
                std::abort();
            }
            break;
        }
        case 3: {
            const std::string base = in.Text(8);
            text->AddUnit(base, in.Text(8));
            break;
        }
        case 4:
            text->NewLine();
            break;
        case 5:
            text->StartReveal({info}, (op & 0x10) != 0);
            break;
        case 6:
            if (op & 0x10) {
                text->ClearPageNow();
            } else {
                text->ClearPage({info});
            }
            break;
        default: {
            const int32_t kerning = in.Small();
            CTextProperty q = text->GetProperty();
            // Multiplying by 64 stretches the signed byte to -8192..8128.
            q.kerning = kerning * 64;
            q.size = in.Byte() % 64;
            text->SetProperty(q);
            break;
        }
        }
        // Checked after every operation, before time moves on.
        Check(*text);
        // Each operation advances the clock 16 ms, and the tweens run to it before the update and
        // draw.
        clock += 16;
        tweens.AdvanceAll(clock);
        text->Update(CMatrix2D(), 255.0f);
        text->Draw(CMatrix2D(), 255.0f);
    }
    // The renderer is released first, so tweens still registered run to their end after their
    // target is gone.
    text.reset();
    tweens.AdvanceAll(clock + 100000);
    return 0;
}
