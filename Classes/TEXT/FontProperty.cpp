/*
 * Converts a text property between three forms: tag parameters read by ReadParameters, the
 * comma-separated "font" text that ToText writes, and keyed fields for the serialiser. Word-valued
 * fields go through small word tables. ReadWord looks words up when reading and WordOf picks them
 * when writing. Scales are held in 16.16 fixed point but shown in percent. Serialize and
 * Deserialize give each field the same numeric key, so the two lists must change together.
 */
#include "TEXT/FontProperty.h"

#include "DISPLAY/DisplayObject.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/Parameters.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace vordane {
namespace {

// One word of the text form and the value it stands for; tables of these are searched front to
// back, so the first match wins.
struct CWord {
    const char* word;
    int32_t value;
};

constexpr CWord kLayerModes[] = {{"normal", kLayerModeNormal},
                                 {"add", kLayerModeAdd},
                                 {"multiply", kLayerModeMultiply},
                                 {"screen", kLayerModeScreen}};
constexpr CWord kAligns[] = {{"left", kTextAlignLeft},
                             {"center", kTextAlignCenter},
                             {"right", kTextAlignRight},
                             {"equalize", kTextAlignEqualize}};
// In bit order, which is the order the text form writes them.
constexpr CWord kStyles[] = {
    {"single", kTextStyleSingle},       {"shadow", kTextStyleShadow},
    {"outline", kTextStyleOutline},     {"bold", kTextStyleBold},
    {"italic", kTextStyleItalic},       {"underline", kTextStyleUnderline},
    {"strikeout", kTextStyleStrikeout}, {"outline_shadow", kTextStyleShadow | kTextStyleOutline}};

// Leaves `field` as it was when `text` matches no word, so an unknown word in a parameter changes
// nothing; matching is exact and case-sensitive.
template <size_t N> void ReadWord(const CWord (&words)[N], const std::string& text, int32_t& field) {
    for (const CWord& w : words) {
        if (text == w.word) {
            field = w.value;
            return;
        }
    }
}

// Returns the table's first word for a value no entry holds, so ToText writes "normal" or "left"
// for an out-of-range layer mode or alignment.
template <size_t N> const char* WordOf(const CWord (&words)[N], int32_t value) {
    for (const CWord& w : words) {
        if (w.value == value) {
            return w.word;
        }
    }
    return words[0].word;
}

// 16.16 as the text form writes it: whole part x 100 plus the fraction x 100 / 65536, truncated (the
// whole part is the floor, as an arithmetic shift gives it).
int32_t FixedToTextPercent(int32_t fixed) {
    // Worked in 64 bits so negating INT32_MIN cannot overflow. For 98304 (1.5) the whole part is 1
    // and the fraction 32768, giving 100 + 50 = 150. For -98304 (-1.5) the whole part is -2 and
    // the fraction 32768, giving -200 + 50 = -150, so the fraction always counts upward from the
    // floor.
    const int64_t value = fixed;
    const int64_t whole = value >= 0 ? value / 65536 : -((-value + 65535) / 65536);
    const int64_t fraction = value - whole * 65536;
    return static_cast<int32_t>(whole * 100 + fraction * 100 / 65536);
}

// Each field is added as ",key,value", so after the leading "font" the text alternates keys and
// values.
void AppendInt(std::string& out, const char* key, int32_t value) {
    out += ',';
    out += key;
    out += ',';
    out += std::to_string(value);
}

void AppendHex(std::string& out, const char* key, uint32_t value) {
    char buffer[16];
    // The widest value, "0xFFFFFFFF", needs 11 bytes with its terminator, inside the buffer;
    // digits are upper-case with no leading zeros.
    std::snprintf(buffer, sizeof buffer, "0x%" PRIX32, value);
    out += ',';
    out += key;
    out += ',';
    out += buffer;
}

void AppendText(std::string& out, const char* key, const std::string& value) {
    out += ',';
    out += key;
    out += ',';
    out += value;
}

} // namespace

// Splits on every comma, empty pieces included, and ORs in the bits of each piece that exactly
// equals a style word. "bold,italic" gives bold | italic, and "bold, italic" gives only bold
// because the space is kept. An empty string gives 0, and a repeated word changes nothing.
int32_t ParseTextStyleWords(const std::string& words) {
    int32_t bits = 0;
    std::string_view rest = words;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view word = rest.substr(0, comma);
        for (const CWord& w : kStyles) {
            if (word == w.word) {
                bits |= w.value;
            }
        }
        // Stops once the last piece has been matched; a trailing comma only adds an empty piece,
        // which matches nothing.
        if (comma == std::string_view::npos) {
            return bits;
        }
        rest.remove_prefix(comma + 1);
    }
}

void CFontProperty::ReadParameters(const CParameters& parameters) {
    // Each table pairs a parameter key with a member pointer, so one loop per kind of value sets
    // the field through `this->*`; an absent key leaves its field untouched.
    struct CIntKey {
        const char* key;
        int32_t CTextProperty::*field;
    };
    static constexpr CIntKey kIntegers[] = {
        {"left", &CTextProperty::left},
        {"top", &CTextProperty::top},
        {"width", &CTextProperty::width},
        {"height", &CTextProperty::height},
        {"entireanchorx", &CTextProperty::entireanchorx},
        {"entireanchory", &CTextProperty::entireanchory},
        {"entirealpha", &CTextProperty::entirealpha},
        {"entirerotate", &CTextProperty::entirerotate},
        {"alpha", &CTextProperty::alpha},
        {"rotate", &CTextProperty::rotate},
        {"spacetop", &CTextProperty::spacetop},
        {"spacemiddle", &CTextProperty::spacemiddle},
        {"spacebottom", &CTextProperty::spacebottom},
        {"kerning", &CTextProperty::kerning},
        {"rubykerning", &CTextProperty::rubykerning},
    };
    // Scales are given in percent and kept as 16.16 fixed point; ToText turns them back with
    // FixedToTextPercent.
    static constexpr CIntKey kScales[] = {
        {"entirexscale", &CTextProperty::entirexscale},
        {"entireyscale", &CTextProperty::entireyscale},
        {"xscale", &CTextProperty::xscale},
        {"yscale", &CTextProperty::yscale},
    };
    struct CFlagKey {
        const char* key;
        bool CTextProperty::*field;
    };
    // Any non-zero number sets a flag, so "2" and "-1" both mean true.
    static constexpr CFlagKey kFlags[] = {
        {"anchorcenter", &CTextProperty::anchorcenter}, {"visible", &CTextProperty::visible},
        {"vertical", &CTextProperty::vertical},         {"hung", &CTextProperty::hung},
        {"rendered", &CTextProperty::rendered},
    };
    struct CColorKey {
        const char* key;
        uint32_t CTextProperty::*field;
    };
    static constexpr CColorKey kColors[] = {
        {"color", &CTextProperty::color},
        {"shadowcolor", &CTextProperty::shadowcolor},
        {"outlinecolor", &CTextProperty::outlinecolor},
    };

    for (const CIntKey& k : kIntegers) {
        if (const std::string* v = parameters.Find(k.key)) {
            this->*k.field = AtoiWin32(*v);
        }
    }
    for (const CIntKey& k : kScales) {
        if (const std::string* v = parameters.Find(k.key)) {
            this->*k.field = PercentToFixed(AtoiWin32(*v));
        }
    }
    for (const CFlagKey& k : kFlags) {
        if (const std::string* v = parameters.Find(k.key)) {
            this->*k.field = AtoiWin32(*v) != 0;
        }
    }
    for (const CColorKey& k : kColors) {
        if (const std::string* v = parameters.Find(k.key)) {
            this->*k.field = StrtoulWin32(*v, 16);
        }
    }
    // Sizes are 8 bits as stored: 256 becomes 0, 300 becomes 44 (kept: old scripts rely on the wrap).
    if (const std::string* v = parameters.Find("size")) {
        size = static_cast<uint8_t>(AtoiWin32(*v));
    }
    if (const std::string* v = parameters.Find("rubysize")) {
        rubysize = static_cast<uint8_t>(AtoiWin32(*v));
    }
    if (const std::string* v = parameters.Find("face")) {
        face = *v;
    }
    if (const std::string* v = parameters.Find("rubyface")) {
        rubyface = *v;
    }
    if (const std::string* v = parameters.Find("layermode")) {
        ReadWord(kLayerModes, *v, layermode);
    }
    if (const std::string* v = parameters.Find("align")) {
        ReadWord(kAligns, *v, align);
    }
    // Style words only add bits: a parameter can turn bold on but cannot clear a style that is
    // already set.
    if (const std::string* v = parameters.Find("style")) {
        style |= ParseTextStyleWords(*v);
    }
}

std::string CFontProperty::ToText() const {
    // The key order here is fixed and independent of ReadParameters, which finds keys by name.
    std::string out = "font";
    AppendInt(out, "left", left);
    AppendInt(out, "top", top);
    AppendInt(out, "width", width);
    AppendInt(out, "height", height);
    AppendInt(out, "entirealpha", entirealpha);
    AppendInt(out, "entireanchorx", entireanchorx);
    AppendInt(out, "entireanchory", entireanchory);
    AppendInt(out, "entirerotate", entirerotate);
    AppendInt(out, "alpha", alpha);
    AppendInt(out, "rotate", rotate);
    AppendInt(out, "size", size);
    AppendInt(out, "rubysize", rubysize);
    AppendInt(out, "spacetop", spacetop);
    AppendInt(out, "spacemiddle", spacemiddle);
    AppendInt(out, "spacebottom", spacebottom);
    AppendInt(out, "kerning", kerning);
    AppendInt(out, "rubykerning", rubykerning);
    AppendInt(out, "entirexscale", FixedToTextPercent(entirexscale));
    AppendInt(out, "entireyscale", FixedToTextPercent(entireyscale));
    AppendInt(out, "xscale", FixedToTextPercent(xscale));
    AppendInt(out, "yscale", FixedToTextPercent(yscale));
    AppendHex(out, "color", color);
    AppendHex(out, "shadowcolor", shadowcolor);
    AppendHex(out, "outlinecolor", outlinecolor);
    // Face names are written raw, as the form has always carried them.
    AppendText(out, "face", face);
    AppendText(out, "rubyface", rubyface);
    // The flags come out as 0 or 1 through the bool-to-int conversion.
    AppendInt(out, "anchorcenter", anchorcenter);
    AppendInt(out, "visible", visible);
    AppendInt(out, "vertical", vertical);
    AppendInt(out, "hung", hung);
    AppendInt(out, "rendered", rendered);
    AppendText(out, "layermode", WordOf(kLayerModes, layermode));
    AppendText(out, "align", WordOf(kAligns, align));
    // Several words are joined by an escaped comma, so that the tag tag reads them back as one value.
    std::string words;
    // The power-of-two test keeps only single-bit entries, so "outline_shadow" is never written. A
    // style with shadow and outline set comes out as "shadow\,outline", and no style bits give an
    // empty value.
    for (const CWord& w : kStyles) {
        if ((w.value & (w.value - 1)) == 0 && (style & w.value) != 0) {
            words += words.empty() ? "" : "\\,";
            words += w.word;
        }
    }
    AppendText(out, "style", words);
    return out;
}

void CFontProperty::Serialize(CSerializer& s) const {
    // Each key must name the same field here and in Deserialize, or a saved value is read back
    // into another field.
    s.Write(face, 1);
    s.Write(rubyface, 2);
    s.Write(left, 3);
    s.Write(top, 4);
    s.Write(width, 5);
    s.Write(height, 6);
    s.Write(entireanchorx, 7);
    s.Write(entireanchory, 8);
    s.Write(anchorcenter, 9);
    s.Write(entirealpha, 10);
    s.Write(entirexscale, 11);
    s.Write(entireyscale, 12);
    s.Write(entirerotate, 13);
    s.Write(layermode, 14);
    s.Write(visible, 15);
    s.Write(alpha, 16);
    s.Write(xscale, 17);
    s.Write(yscale, 18);
    s.Write(rotate, 19);
    s.Write(size, 20);
    s.Write(rubysize, 21);
    s.Write(spacetop, 22);
    s.Write(spacemiddle, 23);
    s.Write(spacebottom, 24);
    s.Write(color, 25);
    s.Write(shadowcolor, 26);
    s.Write(outlinecolor, 27);
    s.Write(align, 28);
    s.Write(style, 29);
    s.Write(vertical, 30);
    s.Write(hung, 31);
    s.Write(rendered, 32);
    s.Write(kerning, 33);
    s.Write(rubykerning, 34);
}

void CFontProperty::Deserialize(CSerializer& s) {
    // Reads each field under the key Serialize wrote it with.
    s.Read(face, 1);
    s.Read(rubyface, 2);
    s.Read(left, 3);
    s.Read(top, 4);
    s.Read(width, 5);
    s.Read(height, 6);
    s.Read(entireanchorx, 7);
    s.Read(entireanchory, 8);
    s.Read(anchorcenter, 9);
    s.Read(entirealpha, 10);
    s.Read(entirexscale, 11);
    s.Read(entireyscale, 12);
    s.Read(entirerotate, 13);
    s.Read(layermode, 14);
    s.Read(visible, 15);
    s.Read(alpha, 16);
    s.Read(xscale, 17);
    s.Read(yscale, 18);
    s.Read(rotate, 19);
    s.Read(size, 20);
    s.Read(rubysize, 21);
    s.Read(spacetop, 22);
    s.Read(spacemiddle, 23);
    s.Read(spacebottom, 24);
    s.Read(color, 25);
    s.Read(shadowcolor, 26);
    s.Read(outlinecolor, 27);
    s.Read(align, 28);
    s.Read(style, 29);
    s.Read(vertical, 30);
    s.Read(hung, 31);
    s.Read(rendered, 32);
    s.Read(kerning, 33);
    s.Read(rubykerning, 34);
}

} // namespace vordane
