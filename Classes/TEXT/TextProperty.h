#pragma once

#include <cstdint>
#include <string>

namespace vordane {

// Style bits of a text property.
constexpr int32_t kTextStyleSingle = 0x01;
constexpr int32_t kTextStyleShadow = 0x02;
constexpr int32_t kTextStyleOutline = 0x04;
constexpr int32_t kTextStyleBold = 0x08;
constexpr int32_t kTextStyleItalic = 0x10;
constexpr int32_t kTextStyleUnderline = 0x20;
constexpr int32_t kTextStyleStrikeout = 0x40;

// Line alignments.
constexpr int32_t kTextAlignLeft = 0;
constexpr int32_t kTextAlignCenter = 1;
constexpr int32_t kTextAlignRight = 2;
constexpr int32_t kTextAlignEqualize = 3;

// "ＭＳ ゴシック" in Shift_JIS, the default face of base text and ruby.
inline constexpr char kDefaultTextFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

// Every attribute of a text renderer's text: box, font, ruby, spacing, colours, style, alignment and
// writing direction. A plain value, copied whole by the renderer, the font stack and the backlog.
// Scales are 16.16 fixed point, angles degrees, colours 0xRRGGBB, face names script-charset bytes.
struct CTextProperty {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 640;
    int32_t height = 480;
    int32_t entireanchorx = 0;
    int32_t entireanchory = 0;
    bool anchorcenter = true;
    int32_t entirealpha = 255;
    int32_t entirexscale = 0x10000;
    int32_t entireyscale = 0x10000;
    int32_t entirerotate = 0;
    int32_t layermode = 0;
    bool visible = true;
    int32_t alpha = 255;
    int32_t xscale = 0x10000;
    int32_t yscale = 0x10000;
    int32_t rotate = 0;
    std::string face = kDefaultTextFace;
    std::string rubyface = kDefaultTextFace;
    uint8_t size = 24;
    uint8_t rubysize = 8;
    int32_t spacetop = 0;
    int32_t spacemiddle = 0;
    int32_t spacebottom = 0;
    int32_t kerning = 0;
    int32_t rubykerning = 0;
    uint32_t color = 0xFFFFFF;
    uint32_t shadowcolor = 0;
    uint32_t outlinecolor = 0;
    int32_t align = kTextAlignLeft;
    int32_t style = 0;
    bool vertical = false;
    bool hung = true;
    bool rendered = false;

    bool operator==(const CTextProperty&) const = default;
};

// Tween properties of an appearance tween.
constexpr int32_t kTextTweenLeft = 0;
constexpr int32_t kTextTweenTop = 1;
constexpr int32_t kTextTweenAlpha = 2;
constexpr int32_t kTextTweenXScale = 3;
constexpr int32_t kTextTweenYScale = 4;
constexpr int32_t kTextTweenRotate = 5;
constexpr int32_t kTextTweenNone = 6;

// One appearance (or disappearance) tween applied to each glyph or block of a page.
struct CTextTweenInfo {
    int32_t param = kTextTweenNone;
    bool entire = false;      // whole blocks (base text with its ruby) instead of single glyphs
    int32_t ease = 31;        // an easing number; 31 = not given, which moves linearly
    int32_t diff = 0;         // offset from the resting value (16.16 for the scales)
    int32_t msec = 0;         // duration of each tween
    int32_t delay = 0;        // delay step per glyph
    bool randomdelay = false; // each glyph waits a random time in [0, delay) instead
    int32_t yoyo = 0;
    bool toward = false; // false: jump to resting + diff and come back; true: go to resting + diff

    bool operator==(const CTextTweenInfo&) const = default;
};

} // namespace vordane
