#include "TEXT/FreeType/FreeTypeGlyphSource.h"

#include "RESOURCE/CodePage.h"
#include "TEXT/FreeType/FontAliases.h"
#include "TEXT/FreeType/FontConfigUse.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vordane {
namespace {

constexpr int32_t kMaxSize = 255;
constexpr FcChar32 kKanaA = 0x3042;                 // a font without "あ" cannot show Japanese text
constexpr const char* kDefaultFamily = "IPAGothic"; // stands in when the match has no kana
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;
constexpr FT_Pos kOnePixel = 64;          // 26.6
constexpr FT_Fixed kOne = 0x10000;        // 16.16
constexpr FT_Fixed kItalicShear = 0x3333; // 0.2: x += 0.2 y, as GDI slants a face without italics
constexpr double kEmBoxBottom = -0.12;    // the ideographic em box of CJK fonts runs from -0.12 to 0.88 em
constexpr size_t kMaxIdleFaces = 16;

struct FtLibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
struct FcPatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using LibraryHandle = std::unique_ptr<FT_LibraryRec_, FtLibraryDeleter>;
using FaceHandle = std::unique_ptr<FT_FaceRec_, FtFaceDeleter>;
using HbFontHandle = std::unique_ptr<hb_font_t, HbFontDeleter>;
using HbBufferHandle = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;
using PatternHandle = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FontSetHandle = std::unique_ptr<FcFontSet, FcFontSetDeleter>;

// FreeType's 256 coverage values to the 65 levels of a GDI grey bitmap.
constexpr std::array<uint8_t, 256> kLevels = [] {
    std::array<uint8_t, 256> levels{};
    for (int v = 0; v < 256; ++v) {
        levels[static_cast<size_t>(v)] = static_cast<uint8_t>((v * 64 + 127) / 255);
    }
    return levels;
}();

int32_t RoundPixels(FT_Pos value26d6) {
    return static_cast<int32_t>((value26d6 + 32) >> 6);
}

FT_Pos PixelGrid(double pixels) {
    return static_cast<FT_Pos>(std::lround(pixels)) * kOnePixel;
}

// Whether a character is set upright (turned) in vertical writing. Japanese text sets the double-byte
// characters of CP932 full-width (Greek, Cyrillic, "×", "°" among them) and everything from Hangul Jamo on
// except the half-width forms; the rest stays sideways, as under GDI.
bool IsFullWidth(char32_t c) {
    if (c >= 0x1100) {
        return !((c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE));
    }
    return c >= 0x80 && Utf16ToCp932(std::u16string(1, static_cast<char16_t>(c))).size() == 2;
}

// A fontconfig query for a family, preferring Japanese fonts, with the default substitutions applied.
PatternHandle MakePattern(const std::string& family, bool bold, bool italic) {
    PatternHandle pattern(FcPatternCreate());
    if (!pattern) {
        return pattern;
    }
    // Added as a value, never parsed: face names may hold '-', ':' or '\'.
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

bool HasChar(FcPattern* font, FcChar32 c) {
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, c);
}

std::optional<CFreeTypeGlyphSource::CFontFile> FileOf(FcPattern* font) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) {
        return std::nullopt;
    }
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return CFreeTypeGlyphSource::CFontFile{reinterpret_cast<const char*>(path), index};
}

using FileKey = std::pair<std::string, int32_t>;

FileKey KeyOf(const CFreeTypeGlyphSource::CFontFile& file) {
    return {file.path, file.index};
}

bool SameFamily(const char* a, const char* b) {
    return a && b &&
           FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a), reinterpret_cast<const FcChar8*>(b)) == 0;
}

} // namespace

// The FreeType library with the opened font files and the resolved names; shared by the source and its
// faces. Each face checks out FT_Face objects of its own, so a glyph's bitmap stays valid until the next
// call on that face; a returned FT_Face is kept for the next face of the same file, with the hinter's
// per-font data it has built.
class CFreeTypeGlyphSource::CLibrary {
public:
    struct COpenedFile {
        FaceHandle face;
        HbFontHandle hbFont; // made on the first vertical glyph
        HbBufferHandle hbBuffer;
        std::unordered_map<char32_t, FT_UInt> verticalGlyphs;
    };
    struct CResolved {
        std::string family; // the family looked up (an alias's target, or the default)
        bool bold = false;
        bool italic = false;
        std::optional<CFontFile> file;
        FontSetHandle fallbacks; // fonts in fontconfig's order, made on the first missing glyph
        bool sorted = false;
    };

    CLibrary() {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) {
            library_.reset(library);
        }
    }

    bool Ready() const { return library_ != nullptr; }

    std::unique_ptr<COpenedFile> Checkout(const CFontFile& file) {
        auto idle = idle_.find(KeyOf(file));
        if (idle != idle_.end() && !idle->second.empty()) {
            std::unique_ptr<COpenedFile> opened = std::move(idle->second.back());
            idle->second.pop_back();
            --idleCount_;
            return opened;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library_.get(), file.path.c_str(), file.index, &face) != 0) {
            return nullptr;
        }
        auto opened = std::make_unique<COpenedFile>();
        opened->face.reset(face);
        if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
            return nullptr;
        }
        return opened;
    }

    void Return(const CFontFile& file, std::unique_ptr<COpenedFile> opened) {
        if (opened && idleCount_ < kMaxIdleFaces) {
            idle_[KeyOf(file)].push_back(std::move(opened));
            ++idleCount_;
        }
    }

    CResolved& Resolve(const std::string& utf8Face, bool bold, bool italic) {
        std::string key = utf8Face;
        key += '\0';
        key += bold ? 'b' : '-';
        key += italic ? 'i' : '-';
        auto found = resolved_.find(key);
        if (found != resolved_.end()) {
            return found->second;
        }
        CResolved resolved;
        const CFontAlias* alias = FindFontAlias(utf8Face);
        resolved.family = alias ? std::string(alias->family) : utf8Face;
        resolved.bold = bold;
        resolved.italic = italic;
        resolved.file = MatchFamily(resolved.family, bold, italic);
        if (!resolved.file) {
            resolved.family = kDefaultFamily;
            resolved.file = MatchFamily(resolved.family, bold, italic);
        }
        return resolved_.emplace(std::move(key), std::move(resolved)).first->second;
    }

    // The fonts in fontconfig's order for the name, for glyphs its font lacks.
    const FcFontSet* Fallbacks(CResolved& resolved) {
        if (!resolved.sorted) {
            resolved.sorted = true;
            resolved.fallbacks = Sort(resolved.family, resolved.bold, resolved.italic, true);
        }
        return resolved.fallbacks.get();
    }

private:
    static FontSetHandle Sort(const std::string& family, bool bold, bool italic, bool trim) {
        PatternHandle pattern = MakePattern(family, bold, italic);
        FcResult result = FcResultNoMatch;
        return FontSetHandle(
            pattern ? FcFontSort(nullptr, pattern.get(), trim ? FcTrue : FcFalse, nullptr, &result)
                    : nullptr);
    }

    // The best match for a family, if it has kana. This is fontconfig's match, passing over fonts whose
    // file no longer holds the family fontconfig's cache says (a font link switched to another font by
    // the package system leaves such an entry behind).
    std::optional<CFontFile> MatchFamily(const std::string& family, bool bold, bool italic) {
        if (!fontconfig_.Ready()) {
            return std::nullopt;
        }
        FontSetHandle sorted = Sort(family, bold, italic, false);
        for (int i = 0; sorted && i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            std::optional<CFontFile> file = FileOf(font);
            if (!file || !HoldsFamily(*file, font)) {
                continue;
            }
            if (!HasChar(font, kKanaA)) {
                return std::nullopt;
            }
            return file;
        }
        return std::nullopt;
    }

    // Whether the file's face is one of the families fontconfig lists for it.
    bool HoldsFamily(const CFontFile& file, FcPattern* font) {
        std::unique_ptr<COpenedFile> opened = Checkout(file);
        if (!opened) {
            return false;
        }
        bool holds = false;
        FcChar8* family = nullptr;
        for (int i = 0; !holds && FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            holds = SameFamily(opened->face->family_name, reinterpret_cast<const char*>(family));
        }
        Return(file, std::move(opened));
        return holds;
    }

    CFontConfigUse fontconfig_; // first, so that it goes last
    LibraryHandle library_;
    std::map<FileKey, std::vector<std::unique_ptr<COpenedFile>>> idle_;
    size_t idleCount_ = 0;
    std::unordered_map<std::string, CResolved> resolved_;
};

namespace {

using CLibrary = CFreeTypeGlyphSource::CLibrary;

// One font file at one cell height, with the metrics GDI would report for it.
class CSizedFace {
public:
    static std::unique_ptr<CSizedFace> Open(const std::shared_ptr<CLibrary>& library,
                                            const CFreeTypeGlyphSource::CFontFile& file, int32_t size,
                                            bool bold, bool italic) {
        std::unique_ptr<CLibrary::COpenedFile> opened = library->Checkout(file);
        if (!opened) {
            return nullptr;
        }
        std::unique_ptr<CSizedFace> face(new CSizedFace(library, file, std::move(opened), size));
        const FT_Face ft = face->opened_->face.get();
        face->emboldenX_ = bold && (ft->style_flags & FT_STYLE_FLAG_BOLD) == 0;
        face->shear_ = italic && (ft->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
        if (!face->Size()) {
            return nullptr;
        }
        return face;
    }

    ~CSizedFace() { library_->Return(file_, std::move(opened_)); }
    CSizedFace(const CSizedFace&) = delete;
    CSizedFace& operator=(const CSizedFace&) = delete;

    const CFontMetrics& Metrics() const { return metrics_; }
    const CFreeTypeGlyphSource::CFontFile& File() const { return file_; }

    // The glyph of `c`, in its vertical form when `turned`; 0 when the font has none.
    FT_UInt GlyphIndex(char32_t c, bool turned) {
        const FT_UInt plain = FT_Get_Char_Index(opened_->face.get(), c);
        if (!turned || plain == 0) {
            return plain;
        }
        auto known = opened_->verticalGlyphs.find(c);
        if (known != opened_->verticalGlyphs.end()) {
            return known->second;
        }
        FT_UInt glyph = plain;
        if (!opened_->hbFont) {
            opened_->hbFont.reset(hb_ft_font_create_referenced(opened_->face.get()));
            opened_->hbBuffer.reset(hb_buffer_create());
        }
        hb_buffer_t* buffer = opened_->hbBuffer.get();
        hb_buffer_clear_contents(buffer);
        const uint32_t text = c;
        hb_buffer_add_utf32(buffer, &text, 1, 0, 1);
        hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
        hb_buffer_set_script(buffer, HB_SCRIPT_HIRAGANA);
        hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
        const hb_feature_t vert{HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START,
                                HB_FEATURE_GLOBAL_END};
        hb_shape(opened_->hbFont.get(), buffer, &vert, 1);
        unsigned int count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        if (count == 1 && info[0].codepoint != 0) {
            glyph = info[0].codepoint;
        }
        opened_->verticalGlyphs.emplace(c, glyph);
        return glyph;
    }

    // Rasterises a glyph; `turned` puts it on its side, 90 degrees counter-clockwise, centred across the
    // cell and with its em box from the pen onwards, so that a line turned clockwise shows it upright.
    bool Render(FT_UInt glyph, bool turned, CGlyphBitmap& out) {
        const FT_Face face = opened_->face.get();
        if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            return false;
        }
        FT_GlyphSlot slot = face->glyph;
        int32_t advance = RoundPixels(slot->advance.x);
        if (emboldenX_) {
            FT_Outline_EmboldenXY(&slot->outline, kOnePixel, 0);
            ++advance;
        }
        if (shear_) {
            FT_Matrix shear{kOne, kItalicShear, 0, kOne};
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (turned) {
            FT_Matrix turn{0, -kOne, kOne, 0}; // (x, y) -> (-y, x)
            FT_Outline_Transform(&slot->outline, &turn);
            const double em = emPixels_;
            FT_Outline_Translate(&slot->outline, PixelGrid(em * (1.0 + kEmBoxBottom)),
                                 PixelGrid(metrics_.ascent - size_ / 2.0 - advance / 2.0));
            advance = static_cast<int32_t>(std::lround(em));
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            return false;
        }
        FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.rows == 0 || bitmap.width == 0 || bitmap.buffer == nullptr ||
            bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return false;
        }
        // The slot's own buffer is converted in place; it is the lowest address whichever way rows flow.
        const size_t stride = static_cast<size_t>(std::abs(bitmap.pitch));
        uint8_t* bytes = bitmap.buffer;
        for (size_t i = 0, n = stride * bitmap.rows; i < n; ++i) {
            bytes[i] = kLevels[bytes[i]];
        }
        out.blackBoxX = static_cast<int32_t>(bitmap.width);
        out.blackBoxY = static_cast<int32_t>(bitmap.rows);
        out.originX = slot->bitmap_left;
        out.originY = slot->bitmap_top;
        out.cellIncX = advance;
        out.rows = bitmap.pitch >= 0 ? bytes : bytes + stride * (bitmap.rows - 1);
        out.pitch = bitmap.pitch;
        return true;
    }

private:
    CSizedFace(std::shared_ptr<CLibrary> library, CFreeTypeGlyphSource::CFontFile file,
               std::unique_ptr<CLibrary::COpenedFile> opened, int32_t size)
        : library_(std::move(library)), file_(std::move(file)), opened_(std::move(opened)), size_(size) {}

    // GDI's height is the cell, the Windows ascent plus descent (hhea without an OS/2 table), so the em is
    // smaller than the requested size. Line metrics come from the font file, so they are held inside the
    // cell.
    bool Size() {
        const FT_Face face = opened_->face.get();
        const int64_t upem = face->units_per_EM;
        if (upem <= 0) {
            return false;
        }
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version == 0xFFFF) {
            os2 = nullptr;
        }
        int64_t ascent = face->ascender;
        int64_t descent = -static_cast<int64_t>(face->descender);
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            ascent = os2->usWinAscent;
            descent = os2->usWinDescent;
        }
        // A cell under half an em would blow every glyph up past the size asked for.
        const int64_t cell = std::max(ascent + descent, upem / 2);
        ascent = std::clamp<int64_t>(ascent, 0, cell);
        const auto scale = [&](int64_t units) {
            return static_cast<int32_t>(std::llround(static_cast<double>(units) * size_ / cell));
        };
        emPixels_ = static_cast<double>(size_) * upem / cell;
        const auto em26d6 = static_cast<FT_F26Dot6>(std::llround(emPixels_ * 64));
        if (em26d6 < 1 || FT_Set_Char_Size(face, 0, em26d6, 72, 72) != 0) {
            return false;
        }
        metrics_.ascent = scale(ascent);

        const int64_t average = os2 ? os2->xAvgCharWidth : 0;
        if (average > 0 && average * 10 <= upem * 6) {
            metrics_.averageWidth = scale(average);
        } else {
            const FT_UInt space = FT_Get_Char_Index(face, 0x20);
            metrics_.averageWidth = space != 0 && FT_Load_Glyph(face, space, kLoadFlags) == 0
                                        ? RoundPixels(face->glyph->advance.x)
                                        : static_cast<int32_t>(std::lround(emPixels_ / 2));
        }

        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        const int64_t underlineTop = post ? post->underlinePosition : face->underline_position;
        const int64_t underlineThickness = post ? post->underlineThickness : face->underline_thickness;
        const int64_t strikeoutTop = os2 ? os2->yStrikeoutPosition : upem * 3 / 10;
        const int64_t strikeoutThickness = os2 ? os2->yStrikeoutSize : underlineThickness;
        PlaceLine(scale(underlineThickness), metrics_.ascent - scale(underlineTop), metrics_.underlineSize,
                  metrics_.underlineRow);
        PlaceLine(scale(strikeoutThickness), metrics_.ascent - scale(strikeoutTop), metrics_.strikeoutSize,
                  metrics_.strikeoutRow);
        return true;
    }

    void PlaceLine(int32_t thickness, int32_t row, int32_t& outSize, int32_t& outRow) const {
        outSize = std::clamp(thickness, 1, size_);
        outRow = std::clamp(row, 0, size_ - outSize);
    }

    std::shared_ptr<CLibrary> library_;
    CFreeTypeGlyphSource::CFontFile file_;
    std::unique_ptr<CLibrary::COpenedFile> opened_;
    int32_t size_;
    double emPixels_ = 0;
    bool emboldenX_ = false;
    bool shear_ = false;
    CFontMetrics metrics_;
};

class CFreeTypeFace : public IGlyphFace {
public:
    CFreeTypeFace(std::shared_ptr<CLibrary> library, CLibrary::CResolved* resolved,
                  std::unique_ptr<CSizedFace> primary, int32_t size, bool bold, bool italic, bool vertical)
        : library_(std::move(library)), resolved_(resolved), primary_(std::move(primary)), size_(size),
          bold_(bold), italic_(italic), vertical_(vertical) {}

    const CFontMetrics& Metrics() const override { return primary_->Metrics(); }

    bool RenderGlyph(char32_t unicode, CGlyphBitmap& out) override {
        const bool turned = vertical_ && IsFullWidth(unicode);
        CSizedFace* face = primary_.get();
        FT_UInt glyph = face->GlyphIndex(unicode, turned);
        if (glyph == 0) {
            face = Fallback(unicode, turned, glyph);
            if (!face) {
                return false;
            }
        }
        return face->Render(glyph, turned, out);
    }

private:
    // The first font in fontconfig's order for the face name that has the character.
    CSizedFace* Fallback(char32_t unicode, bool turned, FT_UInt& glyph) {
        const FcFontSet* fonts = resolved_ ? library_->Fallbacks(*resolved_) : nullptr;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            if (!HasChar(fonts->fonts[i], static_cast<FcChar32>(unicode))) {
                continue;
            }
            const std::optional<CFreeTypeGlyphSource::CFontFile> file = FileOf(fonts->fonts[i]);
            if (!file || KeyOf(*file) == KeyOf(primary_->File())) {
                continue;
            }
            std::unique_ptr<CSizedFace>& face = fallbacks_[KeyOf(*file)];
            if (!face) {
                face = CSizedFace::Open(library_, *file, size_, bold_, italic_);
            }
            glyph = face ? face->GlyphIndex(unicode, turned) : 0;
            if (glyph != 0) {
                return face.get();
            }
        }
        return nullptr;
    }

    std::shared_ptr<CLibrary> library_;
    CLibrary::CResolved* resolved_; // null for a file opened directly
    std::unique_ptr<CSizedFace> primary_;
    std::map<FileKey, std::unique_ptr<CSizedFace>> fallbacks_;
    int32_t size_;
    bool bold_;
    bool italic_;
    bool vertical_;
};

std::unique_ptr<IGlyphFace> OpenSized(const std::shared_ptr<CLibrary>& library, CLibrary::CResolved* resolved,
                                      const CFreeTypeGlyphSource::CFontFile& file, int32_t size, bool bold,
                                      bool italic, bool vertical) {
    if (!library->Ready() || size < 1 || size > kMaxSize) {
        return nullptr;
    }
    std::unique_ptr<CSizedFace> primary = CSizedFace::Open(library, file, size, bold, italic);
    if (!primary) {
        return nullptr;
    }
    return std::make_unique<CFreeTypeFace>(library, resolved, std::move(primary), size, bold, italic,
                                           vertical);
}

} // namespace

CFreeTypeGlyphSource::CFreeTypeGlyphSource() : library_(std::make_shared<CLibrary>()) {}

CFreeTypeGlyphSource::~CFreeTypeGlyphSource() = default;

std::unique_ptr<IGlyphFace> CFreeTypeGlyphSource::OpenFace(const std::string& utf8Face, int32_t size,
                                                           bool bold, bool italic) {
    if (size < 1 || size > kMaxSize) {
        return nullptr;
    }
    const bool vertical = !utf8Face.empty() && utf8Face[0] == '@';
    CLibrary::CResolved& resolved = library_->Resolve(vertical ? utf8Face.substr(1) : utf8Face, bold, italic);
    if (!resolved.file) {
        return nullptr;
    }
    return OpenSized(library_, &resolved, *resolved.file, size, bold, italic, vertical);
}

std::optional<CFreeTypeGlyphSource::CFontFile> CFreeTypeGlyphSource::Resolve(const std::string& utf8Face,
                                                                             bool bold, bool italic) {
    return library_->Resolve(utf8Face, bold, italic).file;
}

std::unique_ptr<IGlyphFace> CFreeTypeGlyphSource::OpenFile(const CFontFile& file, int32_t size, bool bold,
                                                           bool italic, bool vertical) {
    return OpenSized(library_, nullptr, file, size, bold, italic, vertical);
}

} // namespace vordane
