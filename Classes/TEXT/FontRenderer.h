#pragma once

#include "GRAPHICS/PixelRect.h"
#include "GRAPHICS/Surface.h"
#include "GRAPHICS/SurfaceFactory.h"
#include "TEXT/GlyphSource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vordane {

class CGlyphCache;

// Turns one character code in one font and colour set into a coloured glyph image (32-bit, straight
// alpha) with optional drop shadow, outline, underline and strike-out, cached and packed into shared
// atlas surfaces so that each distinct glyph is drawn once.
class CFontRenderer {
public:
    // A glyph image: a rectangle of a shared surface. An empty one means "no image".
    struct CClippedSurface {
        std::shared_ptr<ISurface> surface;
        CPixelRect rect;
        bool Empty() const { return surface == nullptr; }
    };

    // Shelf packing of glyph images into surfaces of one size.
    class CAtlas {
    public:
        // Creates and clears the first surface at once.
        CAtlas(std::shared_ptr<ISurfaceFactory> factory, int32_t width, int32_t height);
        // A fresh, cleared rectangle; a new surface starts when this one is full (the old one lives on
        // through the glyphs that use it). Empty when no surface can be made.
        CClippedSurface Allocate(int32_t width, int32_t height);
        // Bytes of every surface this atlas made.
        uint64_t ByteSize() const { return bytes_; }
        // Whether Allocate(width, height) would start a new surface.
        bool NeedsNewSurface(int32_t width, int32_t height) const;

    private:
        std::shared_ptr<ISurfaceFactory> factory_;
        int32_t width_;
        int32_t height_;
        std::shared_ptr<ISurface> surface_;
        int32_t x_ = 0;
        int32_t y_ = 0;
        int32_t shelfHeight_ = 0;
        uint64_t bytes_ = 0;
        // Makes a cleared surface current; true on failure.
        bool NewSurface();
    };

    // Style flags of the selection (the cache key carries them all).
    static constexpr uint32_t kBold = 0x01;
    static constexpr uint32_t kItalic = 0x02;
    static constexpr uint32_t kUnderline = 0x04;
    static constexpr uint32_t kStrikeout = 0x08;
    static constexpr uint32_t kShadow = 0x10;
    static constexpr uint32_t kOutline = 0x20;
    static constexpr uint32_t kRendered = 0x80;

    // `cache`: the glyph cache and atlas table shared by every renderer of the process.
    CFontRenderer(std::shared_ptr<IGlyphSource> source, std::shared_ptr<ISurfaceFactory> surfaces,
                  std::shared_ptr<CGlyphCache> cache);
    virtual ~CFontRenderer();
    CFontRenderer(const CFontRenderer&) = delete;
    CFontRenderer& operator=(const CFontRenderer&) = delete;

    // Releases the previous font and selects this one (`face` in the charset's bytes). True on failure:
    // a pre-rendered font file that cannot be opened, or a face the source cannot open. Size 0 and an
    // empty face select no font (every glyph is then empty) without asking the source.
    bool SelectFont(bool rendered, const std::string& face, uint8_t size, bool bold, bool italic,
                    bool underline, bool strikeout);
    const std::string& GetFace() const { return face_; }
    uint8_t GetSize() const { return size_; }
    bool IsBold() const { return (flags_ & kBold) != 0; }
    bool IsItalic() const { return (flags_ & kItalic) != 0; }
    bool IsUnderline() const { return (flags_ & kUnderline) != 0; }
    bool IsStrikeout() const { return (flags_ & kStrikeout) != 0; }
    bool IsRendered() const { return (flags_ & kRendered) != 0; }
    // face + "_" + size + ".rft" while a pre-rendered font is selected, else empty.
    const std::string& GetFontFileName() const { return fontFileName_; }
    // Switched per block without reselecting the font.
    void SetShadow(bool on);
    void SetOutline(bool on);

    // 0 Shift_JIS, 1 EUC-JP, 2 UTF-8.
    int GetCharset() const { return charset_; }
    void SetCharset(int charset) { charset_ = charset; }
    // The code of the character starting at text[0] (at most `length` bytes): lead byte x 256 + trail
    // byte for a double-byte character in charsets 0 and 1, the byte itself otherwise; in charset 2 the
    // first UTF-16 unit of the character (0 for an invalid or cut sequence); 0 in any other charset.
    uint16_t GetCharCode(const char* text, size_t length) const;

    // The glyph image of `code` in the selected font; colours are 0xRRGGBB.
    CClippedSurface RenderGlyph(uint16_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor);

    // The full-width space: 0x3000 in UTF-8 text, 0x8140 otherwise.
    uint16_t FullWidthSpace() const;

private:
    struct CColours;
    struct CInk;
    CClippedSurface RenderFromSource(uint16_t code, const CColours& colours);
    CClippedSurface RenderFromFontFile(uint16_t code);
    // Allocates a cell of cellWidth x cellHeight plus shadow and outline and draws the passes into it;
    // with `drawn` false the cell stays clear (a space without underline or strike-out).
    CClippedSurface DrawGlyph(const CInk& ink, int64_t cellWidth, int64_t cellHeight, bool drawn,
                              const CColours& colours);
    CClippedSurface AllocateImage(int64_t width, int64_t height);

    std::shared_ptr<IGlyphSource> source_;
    std::shared_ptr<ISurfaceFactory> surfaces_;
    std::shared_ptr<CGlyphCache> cache_;
    std::unique_ptr<IGlyphFace> font_;
    CFontMetrics metrics_;
    std::string face_;
    std::string fontFileName_;
    uint8_t size_ = 0;
    uint32_t flags_ = 0;
    int charset_ = 0;
};

} // namespace vordane
