#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vordane {

// The glyph source seam: where outline fonts come from. A source opens a face by name at a cell height
// and hands out each glyph as a grey coverage image with its placement in the cell; everything drawn
// around a glyph (shadow, outline, lines, colours, the atlas) is the font renderer's work, so a new
// source only has to provide what this header asks for. The real source is FreeType over fontconfig
// (TEXT/FreeType); tests use a source with fixed advances and known coverage.

// Metrics of an opened face, in pixels of the cell.
struct CFontMetrics {
    int32_t averageWidth = 0; // the half-width advance; the full-width space advances twice this
    int32_t ascent = 0;       // rows from the cell top to the baseline
    int32_t underlineSize = 0;
    int32_t underlineRow = 0; // first row of the underline, counted from the cell top
    int32_t strikeoutSize = 0;
    int32_t strikeoutRow = 0;
};

// One glyph: an ink box of 8-bit coverage in 65 levels (0 to 64), placed relative to the pen.
struct CGlyphBitmap {
    int32_t blackBoxX = 0; // ink box width
    int32_t blackBoxY = 0; // ink box height
    int32_t originX = 0;   // left edge of the ink box, right of the pen position
    int32_t originY = 0;   // top edge of the ink box, above the baseline
    int32_t cellIncX = 0;  // advance of the pen
    // The top row of the ink box; valid until the next call on the face. Rows are `pitch` bytes apart
    // (the pitch may be negative).
    const uint8_t* rows = nullptr;
    ptrdiff_t pitch = 0;
};

// A face opened at one size and style.
class IGlyphFace {
public:
    virtual ~IGlyphFace() = default;
    virtual const CFontMetrics& Metrics() const = 0;
    // The glyph of a Unicode character (from this face, or a fallback face that has it). False when no
    // font has it or the glyph has no ink (a space): the caller treats both as "no image".
    virtual bool RenderGlyph(char32_t unicode, CGlyphBitmap& out) = 0;
};

class IGlyphSource {
public:
    virtual ~IGlyphSource() = default;
    // Opens a face by name (UTF-8; a leading "@" asks for vertical writing) so that its cell is `size`
    // pixels high (1 to 255). Bold and italic are synthesised when the face has no such style. Null when
    // no font at all can be opened.
    virtual std::unique_ptr<IGlyphFace> OpenFace(const std::string& utf8Face, int32_t size, bool bold,
                                                 bool italic) = 0;
};

} // namespace vordane
