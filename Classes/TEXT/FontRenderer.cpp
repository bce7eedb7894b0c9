/*
 * Renders single characters into glyph images placed on shared atlas surfaces and cached by face,
 * size, code, colours and flags. SelectFont fixes the face, size and style bits and opens a face
 * from the glyph source. SetShadow and SetOutline set their bits apart, and those bits outlast
 * SelectFont. RenderGlyph tries the cache first, then sizes a cell in RenderFromSource or
 * RenderFromFontFile. DrawGlyph takes a rectangle from the cache's atlas and paints shadow,
 * outline, ink and lines into it.
 */
#include "TEXT/FontRenderer.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "TEXT/GlyphCache.h"
#include "TEXT/GlyphCompositing.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vordane {

// The three colours of one glyph, converted once from the 32-bit values in the cache key.
struct CFontRenderer::CColours {
    glyph::CBgr color;
    glyph::CBgr shadow;
    glyph::CBgr outline;
};

// The ink box of a glyph: coverage in 65 levels read in place, rows `pitch` bytes apart, placed at
// (left, top) in the cell.
struct CFontRenderer::CInk {
    const uint8_t* rows = nullptr;
    ptrdiff_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;

    // Coverage runs from 0 to 64, so multiplying by four reaches 256 and is capped to 255; a
    // coverage of 32 gives 128.
    int Coverage(int32_t x, int32_t y) const {
        return std::min(255, 4 * rows[static_cast<ptrdiff_t>(y) * pitch + x]);
    }
};

namespace {

constexpr uint16_t kSpace = 32;

// The glyph's rectangle of a surface, written only through clipped rows and columns.
class CGlyphImage {
public:
    // The rectangle lies inside the surface (the atlas handed it out), so its rows are found from the
    // first one and the pitch, without a call per pixel.
    CGlyphImage(ISurface& surface, const CPixelRect& rect)
        : origin_(surface.GetRow(rect.top)), pitch_(surface.GetPitch()), rect_(rect) {
        // A null first row leaves the origin null; Pixel then returns no pixel at all, so nothing
        // gets drawn.
        if (origin_ != nullptr) {
            origin_ += 4 * static_cast<ptrdiff_t>(rect.left);
        }
    }
    int32_t Width() const { return rect_.width; }
    int32_t Height() const { return rect_.height; }
    // The pixel at (x, y) of the rectangle; null outside it.
    uint8_t* Pixel(int64_t x, int64_t y) {
        // Bounds are checked in 64 bits, so the offsets DrawGlyph adds to ink positions cannot
        // wrap.
        if (origin_ == nullptr || x < 0 || y < 0 || x >= rect_.width || y >= rect_.height) {
            return nullptr;
        }
        return origin_ + y * pitch_ + 4 * x;
    }
    // Rows first..first+count-1 across the whole width, clipped to the image.
    void FillRows(int64_t first, int64_t count, const glyph::CBgr& color) {
        // Clamped to [0, height), with a negative count taken as zero: a line metric outside the
        // cell draws only its rows inside, or none.
        const int64_t top = std::max<int64_t>(first, 0);
        const int64_t bottom = std::min<int64_t>(first + std::max<int64_t>(count, 0), rect_.height);
        for (int64_t y = top; y < bottom; ++y) {
            for (int32_t x = 0; x < rect_.width; ++x) {
                if (uint8_t* px = Pixel(x, y)) {
                    glyph::Put(px, color, 255);
                }
            }
        }
    }

private:
    uint8_t* origin_;
    ptrdiff_t pitch_;
    CPixelRect rect_;
};

// An underline or strikeout: whether it is drawn, its first row in the cell and its thickness in
// rows.
struct CLine {
    bool on = false;
    int64_t row = 0;
    int64_t size = 0;
};

} // namespace

CFontRenderer::CAtlas::CAtlas(std::shared_ptr<ISurfaceFactory> factory, int32_t width, int32_t height)
    : factory_(std::move(factory)), width_(width), height_(height) {
    NewSurface();
}

// Returns true on failure, as the other calls here do. On success the shelf position restarts at
// the top left and the new surface's bytes are added to bytes_.
bool CFontRenderer::CAtlas::NewSurface() {
    std::shared_ptr<ISurface> surface = factory_->CreateSurface();
    // Init hands out zeroed pixels: the new surface is already clear.
    if (!surface || surface->Init(width_, height_, kFormatRgba, 0)) {
        return true;
    }
    surface_ = std::move(surface);
    bytes_ += surface_->GetByteSize();
    x_ = 0;
    y_ = 0;
    shelfHeight_ = 0;
    return false;
}

// Whether Allocate would need a new surface for this size; it repeats Allocate's shelf wrap
// without moving any position.
bool CFontRenderer::CAtlas::NeedsNewSurface(int32_t width, int32_t height) const {
    int64_t y = y_;
    if (int64_t{x_} + width > width_) {
        y += shelfHeight_;
    }
    return !surface_ || y + height > height_;
}

CFontRenderer::CClippedSurface CFontRenderer::CAtlas::Allocate(int32_t width, int32_t height) {
    // A glyph larger than a whole surface can never fit, so it is refused before any position
    // moves.
    if (width < 0 || height < 0 || width > width_ || height > height_) {
        return {};
    }
    // Shelf packing: glyphs go left to right on a row as tall as its tallest glyph, and one that
    // would pass the right edge starts a new row below. With a 256-wide surface, x_ at 250 and a
    // 10-wide glyph, the glyph goes to x 0 on the next shelf.
    if (int64_t{x_} + width > width_) {
        x_ = 0;
        y_ += shelfHeight_;
        shelfHeight_ = 0;
    }
    if (!surface_ || int64_t{y_} + height > height_) {
        // The previous surface lives on through the glyphs that use it.
        if (NewSurface()) {
            return {};
        }
    }
    shelfHeight_ = std::max(shelfHeight_, height);
    CClippedSurface image{surface_, {x_, y_, width, height}};
    x_ += width;
    return image;
}

CFontRenderer::CFontRenderer(std::shared_ptr<IGlyphSource> source, std::shared_ptr<ISurfaceFactory> surfaces,
                             std::shared_ptr<CGlyphCache> cache)
    : source_(std::move(source)), surfaces_(std::move(surfaces)), cache_(std::move(cache)) {}

CFontRenderer::~CFontRenderer() = default;

// Returns true on failure. The shadow and outline bits are kept, while the style bits and
// kRendered are replaced. The old face and its metrics are dropped first, so a failed call leaves
// no face open.
bool CFontRenderer::SelectFont(bool rendered, const std::string& face, uint8_t size, bool bold, bool italic,
                               bool underline, bool strikeout) {
    font_.reset();
    metrics_ = {};
    fontFileName_.clear();
    face_ = face;
    size_ = size;
    flags_ = (flags_ & (kShadow | kOutline)) | (bold ? kBold : 0) | (italic ? kItalic : 0) |
             (underline ? kUnderline : 0) | (strikeout ? kStrikeout : 0);
    if (rendered) {
        flags_ |= kRendered;
        fontFileName_ = face + "_" + std::to_string(size) + ".rft";
        // Pre-rendered font files cannot be read yet: the file counts as missing, and every glyph takes
        // the missing-entry rule of RenderFromFontFile.
        return true;
    }
    if (size == 0 || face.empty()) {
        // Nothing to draw: every glyph is empty, so the source is not asked (size 0 has no cell at all).
        return false;
    }
    font_ = source_->OpenFace(ToUtf8(face, charset_), size, bold, italic);
    if (!font_) {
        return true;
    }
    metrics_ = font_->Metrics();
    return false;
}

void CFontRenderer::SetShadow(bool on) {
    flags_ = on ? (flags_ | kShadow) : (flags_ & ~kShadow);
}

void CFontRenderer::SetOutline(bool on) {
    flags_ = on ? (flags_ | kOutline) : (flags_ & ~kOutline);
}

// The full-width space in the form GetCharCode gives: U+3000 for UTF-8, 0x8140 for the other
// charsets.
uint16_t CFontRenderer::FullWidthSpace() const {
    return charset_ == kCharsetUtf8 ? 0x3000 : 0x8140;
}

uint16_t CFontRenderer::GetCharCode(const char* text, size_t length) const {
    if (length == 0) {
        return 0;
    }
    // Only the first character of `text` is read. Double-byte charsets pack the lead and trail
    // bytes, so Shift_JIS 0x82 0xA0 gives 0x82A0, while a single byte is returned as it is.
    // Charsets with no case here give 0, which RenderGlyph treats as no glyph.
    const size_t n = CharLen(text, text + length, charset_);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    switch (charset_) {
    case kCharsetShiftJis:
    case kCharsetEucJp:
        return n >= 2 ? static_cast<uint16_t>(p[0] << 8 | p[1]) : p[0];
    case kCharsetUtf8:
        return DecodeUtf8Char(std::string_view(text, n)).value_or(0);
    default:
        return 0;
    }
}

CFontRenderer::CClippedSurface CFontRenderer::RenderGlyph(uint16_t code, uint32_t color, uint32_t shadowColor,
                                                          uint32_t outlineColor) {
    if (face_.empty() || code == 0 || size_ == 0) {
        return {};
    }
    // The key holds the colours and all flags, so the same character in another colour or style is
    // a separate cached image.
    const CGlyphCache::CKey key{face_, size_, code, color, shadowColor, outlineColor, flags_};
    if (const CClippedSurface* hit = cache_->Find(key)) {
        return *hit;
    }
    const CColours colours{glyph::CBgr(color), glyph::CBgr(shadowColor), glyph::CBgr(outlineColor)};
    CClippedSurface image = IsRendered() ? RenderFromFontFile(code) : RenderFromSource(code, colours);
    // Empty results are not cached, so a character with no glyph is tried again on every call.
    if (!image.Empty()) {
        cache_->Insert(key, image);
    }
    return image;
}

CFontRenderer::CClippedSurface CFontRenderer::RenderFromSource(uint16_t code, const CColours& colours) {
    if (!font_) {
        return {};
    }
    // The source speaks Unicode: Shift_JIS codes go through CP932, UTF-8 text already gives the UTF-16
    // unit, and EUC-JP has no mapping (no glyph, as if the outline call failed).
    std::optional<char32_t> unicode;
    // Surrogate codes are left out: they are halves of a pair, not characters.
    if (charset_ == kCharsetShiftJis) {
        unicode = DecodeCp932Char(code);
    } else if (charset_ == kCharsetUtf8 && (code < 0xD800 || code > 0xDFFF)) {
        unicode = code;
    }
    CGlyphBitmap bitmap;
    CInk ink;
    int64_t cellInc = 0;
    const bool space = code == kSpace || code == FullWidthSpace();
    if (unicode && font_->RenderGlyph(*unicode, bitmap) && bitmap.rows != nullptr && bitmap.blackBoxX > 0 &&
        bitmap.blackBoxY > 0) {
        // A negative bearing is moved to 0 rather than clipped. The ink's top is the ascent minus
        // the bitmap origin: with ascent 20 and originY 15, the ink starts at row 5.
        const int64_t left = std::max(0, bitmap.originX);
        const int64_t top = std::max<int64_t>(0, int64_t{metrics_.ascent} - bitmap.originY);
        // Ink that would make the cell larger than the cache allows gives no image, before any
        // atlas space is taken.
        if (left + bitmap.blackBoxX > CGlyphCache::kMaxGlyphSide ||
            top + bitmap.blackBoxY > CGlyphCache::kMaxGlyphSide) {
            return {};
        }
        ink = {bitmap.rows,
               bitmap.pitch,
               bitmap.blackBoxX,
               bitmap.blackBoxY,
               static_cast<int32_t>(left),
               static_cast<int32_t>(top)};
        cellInc = bitmap.cellIncX;
    } else if (code == kSpace) {
        cellInc = metrics_.averageWidth;
    } else if (code == FullWidthSpace()) {
        cellInc = 2 * int64_t{metrics_.averageWidth};
    } else {
        return {};
    }
    // The cell is as wide as the advance or the ink, whichever reaches further, and at least size_
    // rows tall. A space gets a cell but stays unpainted unless an underline or strikeout crosses
    // it.
    const int64_t cellWidth = std::max<int64_t>(cellInc, int64_t{ink.left} + ink.width);
    const int64_t cellHeight = std::max<int64_t>(size_, int64_t{ink.top} + ink.height);
    return DrawGlyph(ink, cellWidth, cellHeight, !space || IsUnderline() || IsStrikeout(), colours);
}

CFontRenderer::CClippedSurface CFontRenderer::RenderFromFontFile(uint16_t code) {
    // The entries of the pre-rendered font file are read here once its reader exists; until then every
    // entry is missing: blank cells for the two spaces, no image otherwise.
    const int64_t extra = ((flags_ & kShadow) ? 1 : 0) + ((flags_ & kOutline) ? 2 : 0);
    if (code == kSpace) {
        return AllocateImage((size_ + 1) / 2 + extra, size_ + extra);
    }
    if (code == FullWidthSpace()) {
        return AllocateImage(size_ + extra, size_ + extra);
    }
    return {};
}

CFontRenderer::CClippedSurface CFontRenderer::AllocateImage(int64_t width, int64_t height) {
    // Sizes are kept to 1..kMaxGlyphSide, so narrowing to 32 bits loses nothing and the atlas
    // never gets an empty or oversized request.
    if (width < 1 || height < 1 || width > CGlyphCache::kMaxGlyphSide ||
        height > CGlyphCache::kMaxGlyphSide) {
        return {};
    }
    return cache_->Allocate(size_, static_cast<int32_t>(width), static_cast<int32_t>(height), surfaces_);
}

CFontRenderer::CClippedSurface CFontRenderer::DrawGlyph(const CInk& ink, int64_t cellWidth,
                                                        int64_t cellHeight, bool drawn,
                                                        const CColours& colours) {
    if (cellWidth < 1 || cellHeight < 1) {
        return {};
    }
    // Shadow grows the image by one pixel and outline by one on each side: a 10 by 12 cell with
    // both becomes 13 by 15.
    const int s = (flags_ & kShadow) ? 1 : 0;
    const int o = (flags_ & kOutline) ? 1 : 0;
    CClippedSurface image = AllocateImage(cellWidth + s + 2 * o, cellHeight + s + 2 * o);
    // A cell that is not drawn is returned as allocated, before the surface is locked.
    if (image.Empty() || !drawn) {
        return image;
    }
    const CLine lines[2] = {{IsUnderline(), metrics_.underlineRow, metrics_.underlineSize},
                            {IsStrikeout(), metrics_.strikeoutRow, metrics_.strikeoutSize}};
    ISurface& surface = *image.surface;
    surface.Lock();
    // Only this rectangle changed: back ends upload just the new glyph.
    surface.MarkDirty(image.rect);
    CGlyphImage out(surface, image.rect);
    const int32_t width = out.Width();
    const int32_t height = out.Height();

    // Layers are painted back to front: shadow, then outline, then ink and lines. The ink sits at
    // offset o and the shadow at offset d, which is 3 when an outline takes the pixel around the
    // ink and 1 otherwise.
    if (s != 0) {
        const int d = o != 0 ? 3 : 1;
        for (int32_t y = 0; y < ink.height; ++y) {
            for (int32_t x = 0; x < ink.width; ++x) {
                if (uint8_t* px = out.Pixel(int64_t{ink.left} + d + x, int64_t{ink.top} + d + y)) {
                    glyph::PutScaled(px, colours.shadow, ink.Coverage(x, y));
                }
            }
        }
        for (const CLine& line : lines) {
            if (line.on) {
                out.FillRows(line.row + d, line.size, colours.shadow);
            }
        }
    }

    if (o != 0) {
        // The outline is a coverage mask. Each inked pixel raises its eight neighbours to its
        // coverage, keeping the largest, so the mask is the ink grown by one pixel in every
        // direction.
        std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        auto raise = [&](int64_t x, int64_t y, int value) {
            if (x >= 0 && y >= 0 && x < width && y < height) {
                uint8_t& m = mask[static_cast<size_t>(y * width + x)];
                m = static_cast<uint8_t>(std::max<int>(m, value));
            }
        };
        for (int32_t y = 0; y < ink.height; ++y) {
            for (int32_t x = 0; x < ink.width; ++x) {
                const int a = ink.Coverage(x, y);
                if (a == 0) {
                    continue;
                }
                // The offset of one matches the ink's offset o in the final pass, so the mask is
                // centred on the ink.
                const int64_t cx = int64_t{ink.left} + 1 + x;
                const int64_t cy = int64_t{ink.top} + 1 + y;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx != 0 || dy != 0) {
                            raise(cx + dx, cy + dy, a);
                        }
                    }
                }
            }
        }
        for (const CLine& line : lines) {
            if (!line.on) {
                continue;
            }
            // Rows r and r + 2 of every line row r: the outline above and below the line drawn at r + 1.
            for (int64_t r : {line.row, line.row + 2}) {
                const int64_t top = std::max<int64_t>(r, 0);
                const int64_t bottom = std::min<int64_t>(r + std::max<int64_t>(line.size, 0), height);
                for (int64_t y = top; y < bottom; ++y) {
                    std::fill_n(mask.begin() + y * width, width, uint8_t{255});
                }
            }
        }
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int m =
                    mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                uint8_t* px = out.Pixel(x, y);
                if (px == nullptr) {
                    continue;
                }
                // With a shadow underneath, the outline is blended over it; without one it is
                // written straight from the mask.
                if (s != 0) {
                    glyph::OutlineOver(px, colours.outline, m);
                } else {
                    glyph::PutScaled(px, colours.outline, m);
                }
            }
        }
    }

    for (int32_t y = 0; y < ink.height; ++y) {
        for (int32_t x = 0; x < ink.width; ++x) {
            uint8_t* px = out.Pixel(int64_t{ink.left} + o + x, int64_t{ink.top} + o + y);
            if (px == nullptr) {
                continue;
            }
            // With nothing underneath, the ink is written directly; otherwise it is blended over
            // the shadow and outline already painted.
            if (s == 0 && o == 0) {
                glyph::Put(px, colours.color, ink.Coverage(x, y));
            } else {
                glyph::GlyphOver(px, colours.color, ink.Coverage(x, y));
            }
        }
    }
    // Lines are drawn last at the ink's offset, across the whole image width, over everything
    // painted before.
    for (const CLine& line : lines) {
        if (line.on) {
            out.FillRows(line.row + o, line.size, colours.color);
        }
    }
    // Pairs the Lock above; every path past the early return reaches it.
    surface.Unlock();
    return image;
}

} // namespace vordane
