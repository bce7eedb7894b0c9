#pragma once

#include "TEXT/GlyphSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vordane {

// Glyphs from installed outline fonts: face names are found through fontconfig (Windows Japanese names
// through the alias table first), rasterised by FreeType with light hinting into 65 coverage levels, and
// sized so that the cell (the font's Windows ascent plus descent) is the requested height, as under GDI.
// A face name starting with "@" writes vertically: full-width characters take their vertical forms
// (HarfBuzz, `vert`) and are turned 90 degrees counter-clockwise. Resolved names and opened font files
// are kept, so opening a face again costs no font lookup.
class CFreeTypeGlyphSource : public IGlyphSource {
public:
    // A font file and the face inside it (collections hold several).
    struct CFontFile {
        std::string path;
        int32_t index = 0;
    };

    CFreeTypeGlyphSource();
    ~CFreeTypeGlyphSource() override;
    CFreeTypeGlyphSource(const CFreeTypeGlyphSource&) = delete;
    CFreeTypeGlyphSource& operator=(const CFreeTypeGlyphSource&) = delete;

    std::unique_ptr<IGlyphFace> OpenFace(const std::string& utf8Face, int32_t size, bool bold,
                                         bool italic) override;

    // The font file a face name (without "@") resolves to; none when fontconfig finds no font with kana.
    std::optional<CFontFile> Resolve(const std::string& utf8Face, bool bold, bool italic);
    // Opens a font file directly, bypassing the name lookup (missing glyphs then have no fallback).
    std::unique_ptr<IGlyphFace> OpenFile(const CFontFile& file, int32_t size, bool bold, bool italic,
                                         bool vertical);

    class CLibrary;

private:
    std::shared_ptr<CLibrary> library_; // shared with the faces, which may outlive the source
};

} // namespace vordane
