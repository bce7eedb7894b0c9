/*
 * Lays out text as a page of lines, blocks and glyph objects, and animates each page with tweens
 * registered in a shared registry. AddText cuts a string into units: one multibyte character, one
 * ASCII letter run or one byte. CreateBlock turns each unit into a block of base glyphs with
 * optional ruby glyphs, and AddBlock places blocks on lines with width and height checks, kinsoku
 * hanging and pull-back, rolling back when a moved block no longer fits. Layout stacks the lines
 * and gives every block one shared anchor before reveal or clear tweens are scheduled by glyph
 * index; Update and Draw lay out again whenever Invalidate has cleared laidOut_. ClearPage moves
 * tweened lines to fadingLines_, so they keep drawing while their clear tweens run.
 */
#include "TEXT/TextRenderer.h"

#include "APPLICATION/EngineContext.h"
#include "DISPLAY/DisplayMath.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/Tween.h"
#include "GRAPHICS/ScreenRevision.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "SCRIPT/VarTagHost.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>

namespace vordane {
namespace {

// Closing punctuation that may not begin a line and opening brackets that may not end one: the ASCII
// entries apply in every charset, the full-width ones (written here in UTF-8) in Shift_JIS and UTF-8.
constexpr const char* kAsciiStartForbidden[] = {"!", "?", "%", ")", "]", "}", ",", ".", ":", ";"};
constexpr const char* kAsciiEndForbidden[] = {"(", "[", "{"};
constexpr const char* kWideStartForbidden[] = {"、", "。", "，", "．", "・", "：", "；", "！",
                                               "？", "」", "』", "）", "｝", "〕", "］", "】"};
constexpr const char* kWideEndForbidden[] = {"「", "『", "（", "｛", "〔", "［", "【"};

bool IsAsciiLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Letter runs longer than this continue as the next unit.
constexpr size_t kMaxLetterRun = 1023;

// Rounds toward negative infinity, so a spread or equalize position of -0.5 becomes -1, not 0,
// before TruncateToInt32 converts it.
int32_t Floor(float value) {
    return TruncateToInt32(std::floor(static_cast<double>(value)));
}

// The height of a text row: ruby row, spaces and base row, plus the shadow and outline margins.
int64_t RowHeight(const CTextProperty& p) {
    // With the defaults this is 8 ruby + 0 + 0 + 24 base + 0 = 32, then 34 with shadow, 36 with
    // outline and 38 with both. It is summed in 64 bits and callers saturate it.
    int64_t h = int64_t{p.rubysize} + p.spacetop + p.spacemiddle + p.size + p.spacebottom;
    if (p.style & kTextStyleShadow) {
        h += 2;
    }
    if (p.style & kTextStyleOutline) {
        h += 4;
    }
    return h;
}

using Setter = void (IDisplayObject::*)(int32_t);

// The setters of an appearance tween's property, by its number (0 left ... 5 rotate).
constexpr Setter kTweenSetters[] = {&IDisplayObject::SetLeft,   &IDisplayObject::SetTop,
                                    &IDisplayObject::SetAlpha,  &IDisplayObject::SetXScale,
                                    &IDisplayObject::SetYScale, &IDisplayObject::SetRotate};

// Any param outside 0..4 reads rotate. StartTween rejects params outside 0..5 before it calls
// this.
int32_t TweenValue(const IDisplayObject& object, int32_t param) {
    switch (param) {
    case kTextTweenLeft:
        return object.GetLeft();
    case kTextTweenTop:
        return object.GetTop();
    case kTextTweenAlpha:
        return object.GetAlpha();
    case kTextTweenXScale:
        return object.GetXScale();
    case kTextTweenYScale:
        return object.GetYScale();
    default:
        return object.GetRotate();
    }
}

} // namespace

// ---- COneChar ----

CTextRenderer::COneChar::COneChar(int32_t index, std::shared_ptr<IDisplayObject> glyph,
                                  const CPixelRect& image, int32_t advance, const CProperty& property)
    : index_(index), glyph_(std::move(glyph)), advance_(advance), alpha_(property.alpha),
      xscale_(property.xscale), yscale_(property.yscale), rotate_(property.rotate) {
    // A glyph scales and turns about the centre of its image; for example, a 24x30 image turns
    // about (12, 15).
    SetAnchorX(image.width / 2);
    SetAnchorY(image.height / 2);
}

void CTextRenderer::COneChar::SetPosition(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
}

// Puts the glyph back at its layout position and at the alpha, scales and rotation taken from the
// property when it was made. This undoes whatever a tween left behind.
void CTextRenderer::COneChar::ApplyRest() {
    SetLeft(x_);
    SetTop(y_);
    SetAlpha(alpha_);
    SetXScale(xscale_);
    SetYScale(yscale_);
    SetRotate(rotate_);
}

// A char without a glyph object still takes its advance in the layout but updates and draws
// nothing.
void CTextRenderer::COneChar::OnUpdate(const CMatrix2D& world, float alpha, int32_t) {
    if (glyph_) {
        glyph_->Update(world, alpha);
    }
}

void CTextRenderer::COneChar::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    if (glyph_) {
        glyph_->Draw(world, alpha);
    }
}

// ---- COneBlock ----

CTextRenderer::COneBlock::COneBlock(const CProperty& property)
    : entirealpha_(property.entirealpha), entirexscale_(property.entirexscale),
      entireyscale_(property.entireyscale), entirerotate_(property.entirerotate), style_(property.style) {}

// The icon's position is an offset inside this block. AttachEndIcon passes (width, 0) to put it
// after the block, or (0, height) to put it below.
void CTextRenderer::COneBlock::SetEndIcon(std::shared_ptr<IDisplayObject> icon, int32_t x, int32_t y) {
    endIcon_ = std::move(icon);
    endIconPosition_ = CPoint(x, y);
}

// Block-level rest values come first, then every base and ruby glyph is reset the same way.
void CTextRenderer::COneBlock::ApplyRest() {
    SetLeft(x_);
    SetTop(y_);
    SetAlpha(entirealpha_);
    SetXScale(entirexscale_);
    SetYScale(entireyscale_);
    SetRotate(entirerotate_);
    for (const CharPtr& c : chars_) {
        c->ApplyRest();
    }
    for (const CharPtr& c : rubyChars_) {
        c->ApplyRest();
    }
}

void CTextRenderer::COneBlock::OnUpdate(const CMatrix2D& world, float alpha, int32_t) {
    for (const CharPtr& c : chars_) {
        c->Update(world, alpha);
    }
    for (const CharPtr& c : rubyChars_) {
        c->Update(world, alpha);
    }
    // The icon gets a copy of this block's world matrix, translated by its offset, so it follows
    // whatever the block receives.
    if (endIcon_) {
        CMatrix2D m = world;
        m.Translate(static_cast<float>(endIconPosition_.GetX()), static_cast<float>(endIconPosition_.GetY()));
        endIcon_->Update(m, alpha);
    }
}

void CTextRenderer::COneBlock::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    for (const CharPtr& c : chars_) {
        c->Draw(world, alpha);
    }
    for (const CharPtr& c : rubyChars_) {
        c->Draw(world, alpha);
    }
    if (endIcon_) {
        CMatrix2D m = world;
        m.Translate(static_cast<float>(endIconPosition_.GetX()), static_cast<float>(endIconPosition_.GetY()));
        endIcon_->Draw(m, alpha);
    }
}

// ---- COneLine ----

int32_t CTextRenderer::COneLine::GetWidth() const {
    // width_ is kept in 64 bits because hanging can push a line past the box; the public width
    // saturates.
    return SaturateInt32(width_);
}

void CTextRenderer::COneLine::Append(BlockPtr block) {
    // The first block sets the height outright and later ones can only raise it.
    height_ = blocks_.empty() ? block->height_ : std::max(height_, block->height_);
    width_ += block->width_;
    blocks_.push_back(std::move(block));
}

// Precondition: the line is not empty. The height is left as it was; Align recomputes it.
CTextRenderer::BlockPtr CTextRenderer::COneLine::RemoveLast() {
    BlockPtr block = std::move(blocks_.back());
    blocks_.pop_back();
    width_ -= block->width_;
    return block;
}

void CTextRenderer::COneLine::Align(const CProperty& property) {
    int32_t mode = property.align;
    // Equalize needs at least two blocks to have a gap to divide, so a line with fewer falls back
    // to left.
    if (mode == kTextAlignEqualize && blocks_.size() < 2) {
        mode = kTextAlignLeft;
    }
    if (mode == kTextAlignEqualize) {
        // Width 640 with 5 blocks totalling 600 gives a gap of 40/4 = 10, so the last block ends
        // at 640. A line made overfull by hanging gets a negative gap.
        const float gap =
            static_cast<float>(int64_t{property.width} - width_) / static_cast<float>(blocks_.size() - 1);
        float acc = 0.0f;
        for (const BlockPtr& b : blocks_) {
            b->x_ = Floor(acc);
            acc += static_cast<float>(b->width_) + gap;
        }
    } else {
        int64_t x = 0;
        if (mode == kTextAlignCenter) {
            x = (int64_t{property.width} - width_) / 2;
        } else if (mode == kTextAlignRight) {
            x = int64_t{property.width} - width_;
        }
        for (const BlockPtr& b : blocks_) {
            b->x_ = SaturateInt32(x);
            x += b->width_;
        }
    }
    if (blocks_.empty()) {
        // An empty line, as left by NewLine, still takes one row at the current property's height.
        height_ = SaturateInt32(RowHeight(property));
    } else {
        height_ = blocks_.front()->height_;
        for (const BlockPtr& b : blocks_) {
            height_ = std::max(height_, b->height_);
        }
    }
    for (const BlockPtr& b : blocks_) {
        b->y_ = SaturateInt32(int64_t{height_} - b->height_);
    }
    SetRotate(property.vertical ? 90 : 0);
}

std::optional<CTextRenderer::COneLine::CExtent> CTextRenderer::COneLine::GetRestExtent() const {
    const COneBlock* first = nullptr;
    const COneBlock* last = nullptr;
    for (const BlockPtr& b : blocks_) {
        // Blocks without base glyphs (empty or ruby-only) do not count, and a line with none of
        // them has no extent.
        if (!b->chars_.empty()) {
            first = first ? first : b.get();
            last = b.get();
        }
    }
    if (!first) {
        return std::nullopt;
    }
    // The rest values, not the current ones: reveal and clear tweens move blocks and glyphs for a while.
    auto restPoint = [this](const COneBlock& b, const COneChar& c, float along) {
        // Composes the line, block and glyph transforms from rest values and maps the point
        // `along` pixels on the glyph's x axis.
        CMatrix2D m;
        ApplyLocalTransform(m);
        vordane::ApplyLocalTransform(m, b.x_, b.y_, b.GetAnchorX(), b.GetAnchorY(), b.entirerotate_,
                                     b.entirexscale_, b.entireyscale_);
        vordane::ApplyLocalTransform(m, c.GetRestX(), c.GetRestY(), c.GetAnchorX(), c.GetAnchorY(), c.rotate_,
                                     c.xscale_, c.yscale_);
        return m.TransformPoint(along, 0.0f);
    };
    const COneChar& end = *last->chars_.back();
    const CMatrix2D::CPointF from = restPoint(*first, *first->chars_.front(), 0.0f);
    const CMatrix2D::CPointF to = restPoint(*last, end, static_cast<float>(end.GetAdvance()));
    // The far end is the last glyph's origin plus its advance. The length is the straight distance
    // between the two ends, so it holds under rotation.
    return CExtent{from.x, from.y, std::hypot(to.x - from.x, to.y - from.y)};
}

void CTextRenderer::COneLine::OnUpdate(const CMatrix2D& world, float alpha, int32_t) {
    for (const BlockPtr& b : blocks_) {
        b->Update(world, alpha);
    }
    if (endIcon_) {
        endIcon_->Update(world, alpha);
    }
}

void CTextRenderer::COneLine::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    for (const BlockPtr& b : blocks_) {
        b->Draw(world, alpha);
    }
    if (endIcon_) {
        endIcon_->Draw(world, alpha);
    }
}

// ---- CTextRenderer ----

// What a line break may change, taken before the first block moves, so that a break that would lose a
// moved block can be undone: the lines from the one before the current line on, and the counters.
struct CTextRenderer::CSnapshot {
    // The copies share the block pointers, so restoring them puts back the very same blocks with
    // their glyphs and indices.
    struct CLineState {
        std::vector<BlockPtr> blocks;
        int64_t width;
        int32_t height;
    };
    // One line before the current one, because hanging and pull-back change the previous line.
    size_t firstLine;
    std::vector<CLineState> lines;
    size_t lineCount;
    int lineIndex;
    int64_t usedHeight;
    bool noHang;
};

CTextRenderer::CTextRenderer(std::shared_ptr<CFontRenderer> fontRenderer, GlyphFactory glyphFactory,
                             IRandom& random, CTweenRegistry& tweens)
    : fontRenderer_(std::move(fontRenderer)), glyphFactory_(std::move(glyphFactory)), random_(random),
      tweens_(tweens) {
    // lines_ always holds at least one line; ClearPage keeps that true.
    lines_.push_back(std::make_unique<COneLine>());
    BuildKinsokuTables();
}

CTextRenderer::CTextRenderer(std::shared_ptr<CFontRenderer> fontRenderer, GlyphFactory glyphFactory,
                             IRandom& random)
    : CTextRenderer(std::move(fontRenderer), std::move(glyphFactory), random,
                    EngineContext::Instance().TweenRegistry()) {}

CTextRenderer::~CTextRenderer() = default;

// Only marks the layout stale. The next Update, Draw, StartReveal or ClearPage with tweens lays
// the page out again.
void CTextRenderer::Invalidate() {
    laidOut_ = false;
    MarkScreenChanged();
}

// The tables are rebuilt because the full-width entries are stored as bytes of the current
// charset.
void CTextRenderer::SetCharset(int charset) {
    charset_ = charset;
    fontRenderer_->SetCharset(charset);
    BuildKinsokuTables();
}

void CTextRenderer::BuildKinsokuTables() {
    lineStartForbidden_.assign(std::begin(kAsciiStartForbidden), std::end(kAsciiStartForbidden));
    lineEndForbidden_.assign(std::begin(kAsciiEndForbidden), std::end(kAsciiEndForbidden));
    // Other charsets get only the ASCII entries.
    if (charset_ != kCharsetShiftJis && charset_ != kCharsetUtf8) {
        return;
    }
    for (const char* c : kWideStartForbidden) {
        lineStartForbidden_.push_back(FromUtf8(c, charset_));
    }
    for (const char* c : kWideEndForbidden) {
        lineEndForbidden_.push_back(FromUtf8(c, charset_));
    }
}

int CTextRenderer::GetLineBlockCount() const {
    return static_cast<int>(lines_[static_cast<size_t>(lineIndex_)]->blocks_.size());
}

int CTextRenderer::AddText(const std::string& text, size_t* restOffset) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        const auto first = static_cast<uint8_t>(*p);
        size_t length = 1;
        // A lead byte takes the whole multibyte character, so the kinsoku lookup sees one unit.
        // ASCII letters stay together as a word of up to kMaxLetterRun bytes, and anything else is
        // a single byte. For example, "ab," gives "ab" and ",".
        if (IsLeadByte(first, charset_)) {
            length = CharLen(p, end, charset_);
        } else if (IsAsciiLetter(first)) {
            while (p + length < end && length < kMaxLetterRun &&
                   IsAsciiLetter(static_cast<uint8_t>(p[length]))) {
                ++length;
            }
        }
        // On rejection restOffset marks the unit that did not fit. For "Hello world" stopping at
        // "world", it is 6, and the caller keeps the text from there.
        if (AddUnit(std::string(p, length), std::string()) < 0) {
            if (restOffset) {
                *restOffset = static_cast<size_t>(p - begin);
            }
            break;
        }
        p += length;
    }
    return charCount_;
}

int CTextRenderer::AddTextOnly(const std::string& text) {
    return AddText(text, nullptr);
}

// charCount_ is restored on rejection because CreateBlock has already used glyph indices for the
// block that is dropped.
int CTextRenderer::AddUnit(const std::string& text, const std::string& ruby) {
    const int count = charCount_;
    BlockPtr block = CreateBlock(text, ruby);
    // A block wider than the box can never fit on any line, so it is refused before placement and
    // no line changes.
    if (block->width_ > property_.width) {
        charCount_ = count;
        lastReject_ = Reject::kTooWide;
        return -1;
    }
    // Tells a block taller than the whole box apart from a page that is merely full.
    const bool tooTall = block->height_ > property_.height;
    if (AddBlock(std::move(block))) {
        charCount_ = count;
        lastReject_ = tooTall ? Reject::kTooTall : Reject::kPageFull;
        return -1;
    }
    lastReject_ = Reject::kNone;
    return charCount_;
}

void CTextRenderer::SelectFont(const std::string& face, uint8_t size) {
    const int32_t style = property_.style;
    const bool bold = (style & kTextStyleBold) != 0;
    const bool italic = (style & kTextStyleItalic) != 0;
    const bool underline = (style & kTextStyleUnderline) != 0;
    const bool strikeout = (style & kTextStyleStrikeout) != 0;
    CFontRenderer& f = *fontRenderer_;
    // SelectFont is skipped when the face, size, style bits and rendered mode already match.
    // Shadow and outline are set on every call.
    if (f.GetFace() != face || f.GetSize() != size || f.IsBold() != bold || f.IsItalic() != italic ||
        f.IsUnderline() != underline || f.IsStrikeout() != strikeout ||
        f.IsRendered() != property_.rendered) {
        // A font that cannot be opened leaves glyphs without images; the text still lays out.
        f.SelectFont(property_.rendered, face, size, bold, italic, underline, strikeout);
    }
    f.SetShadow((style & kTextStyleShadow) != 0);
    f.SetOutline((style & kTextStyleOutline) != 0);
}

CTextRenderer::CGlyph CTextRenderer::MakeGlyph(uint16_t code, bool isRuby, int32_t& index) {
    // Every call uses an index, even when the image is empty, so indices stay in step with the
    // characters of the page.
    index = charCount_++;
    CGlyph glyph;
    const CFontRenderer::CClippedSurface image =
        fontRenderer_->RenderGlyph(code, property_.color, property_.shadowcolor, property_.outlinecolor);
    // An empty image returns a default CGlyph without an object.
    if (image.Empty()) {
        return glyph;
    }
    glyph.image = image.rect;
    // Advance = image width + kerning: for example, 20 + 2 = 22. Ruby glyphs use rubykerning.
    glyph.advance =
        SaturateInt32(int64_t{image.rect.width} + (isRuby ? property_.rubykerning : property_.kerning));
    if (glyphFactory_) {
        glyph.object = glyphFactory_(image);
    }
    if (glyph.object) {
        glyph.object->SetLayerMode(property_.layermode);
    }
    return glyph;
}

CTextRenderer::CharPtr CTextRenderer::CreateChar(uint16_t code, bool isRuby) {
    int32_t index = 0;
    CGlyph glyph = MakeGlyph(code, isRuby, index);
    return std::make_shared<COneChar>(index, std::move(glyph.object), glyph.image, glyph.advance, property_);
}

int64_t CTextRenderer::BuildRow(const std::string& text, bool isRuby, std::vector<CharPtr>& row) {
    // The font renderer holds one font at a time, so the base or ruby font is selected before its
    // glyphs are rendered. The sum includes the last glyph's kerning.
    SelectFont(isRuby ? property_.rubyface : property_.face, isRuby ? property_.rubysize : property_.size);
    int64_t sum = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const size_t length = CharLen(p, end, charset_);
        CharPtr c = CreateChar(fontRenderer_->GetCharCode(p, length), isRuby);
        sum += c->GetAdvance();
        row.push_back(std::move(c));
        p += length;
    }
    return sum;
}

CTextRenderer::BlockPtr CTextRenderer::CreateBlock(const std::string& text, const std::string& ruby) {
    auto block = std::make_shared<COneBlock>(property_);
    block->text_ = text;
    // The first block after NewLine is not classified, so it may begin the line whatever it is.
    if (skipKinsokuOnce_) {
        skipKinsokuOnce_ = false;
    } else if (!text.empty() &&
               (text.size() == 1 ||
                text.size() == static_cast<size_t>(CharTrail(static_cast<uint8_t>(text[0]), charset_)) + 1)) {
        if (std::find(lineStartForbidden_.begin(), lineStartForbidden_.end(), text) !=
            lineStartForbidden_.end()) {
            block->kinsokuClass_ = kKinsokuNoLineStart;
        } else if (std::find(lineEndForbidden_.begin(), lineEndForbidden_.end(), text) !=
                   lineEndForbidden_.end()) {
            block->kinsokuClass_ = kKinsokuNoLineEnd;
        }
    }
    const int64_t sumBase = text.empty() ? 0 : BuildRow(text, false, block->chars_);
    const int64_t sumRuby = ruby.empty() ? 0 : BuildRow(ruby, true, block->rubyChars_);
    // The last glyph's kerning is not part of the row's width.
    const int64_t baseW = block->chars_.empty() ? 0 : sumBase - property_.kerning;
    const int64_t rubyW = block->rubyChars_.empty() ? 0 : sumRuby - property_.rubykerning;

    // One row in turn from 0; the other spread with equal gaps at both ends.
    auto inTurn = [](const std::vector<CharPtr>& row, int32_t y) {
        int64_t x = 0;
        for (const CharPtr& c : row) {
            c->SetPosition(SaturateInt32(x), y);
            x += c->GetAdvance();
        }
    };
    auto spread = [](const std::vector<CharPtr>& row, int32_t y, int64_t room) {
        const float gap = static_cast<float>(room) / static_cast<float>(row.size() + 1);
        float acc = gap;
        for (const CharPtr& c : row) {
            c->SetPosition(Floor(acc), y);
            acc += static_cast<float>(c->GetAdvance()) + gap;
        }
    };
    const CProperty& p = property_;
    // The base row sits under the ruby row and spaces. (style >> 1) & 3 adds 1 for shadow, 2 for
    // outline and 3 for both.
    const int32_t baseY =
        SaturateInt32(int64_t{p.rubysize} + p.spacetop + p.spacemiddle + ((p.style >> 1) & 3));
    const int32_t rubyY = p.spacetop;
    // The wider row sets the block width and is laid out in turn. For example, ruby 40 wide over a
    // single 20-wide base glyph gives a gap of 20 / 2 = 10, so the glyph sits at x = 10.
    if (baseW < rubyW) {
        block->width_ = SaturateInt32(sumRuby);
        inTurn(block->rubyChars_, rubyY);
        spread(block->chars_, baseY, rubyW - baseW);
    } else if (rubyW < baseW) {
        block->width_ = SaturateInt32(sumBase);
        inTurn(block->chars_, baseY);
        spread(block->rubyChars_, rubyY, baseW - rubyW);
    } else {
        block->width_ = SaturateInt32(sumBase);
        inTurn(block->chars_, baseY);
        inTurn(block->rubyChars_, rubyY);
    }
    block->height_ = SaturateInt32(RowHeight(p));
    return block;
}

CTextRenderer::LinePtr CTextRenderer::CreateLine() {
    return std::make_unique<COneLine>();
}

void CTextRenderer::BreakLine() {
    COneLine& line = CurrentLine();
    // Only finished lines are aligned here; Layout aligns the current one.
    line.Align(property_);
    usedHeight_ += line.height_;
    // After a hanging, the next line already exists and is reused, so a new one is added only at
    // the end.
    if (static_cast<size_t>(lineIndex_) + 1 == lines_.size()) {
        lines_.push_back(CreateLine());
    }
    ++lineIndex_;
}

CTextRenderer::CSnapshot CTextRenderer::TakeSnapshot() const {
    CSnapshot s;
    s.firstLine = lineIndex_ > 0 ? static_cast<size_t>(lineIndex_) - 1 : 0;
    for (size_t i = s.firstLine; i < lines_.size(); ++i) {
        const COneLine& line = *lines_[i];
        s.lines.push_back({line.blocks_, line.width_, line.height_});
    }
    s.lineCount = lines_.size();
    s.lineIndex = lineIndex_;
    s.usedHeight = usedHeight_;
    s.noHang = noHang_;
    return s;
}

void CTextRenderer::Rollback(CSnapshot& s) {
    for (size_t i = 0; i < s.lines.size(); ++i) {
        COneLine& line = *lines_[s.firstLine + i];
        line.blocks_ = std::move(s.lines[i].blocks);
        line.width_ = s.lines[i].width;
        line.height_ = s.lines[i].height;
    }
    // Lines opened after the snapshot are dropped, and the lines from firstLine on get their
    // blocks back.
    lines_.resize(s.lineCount);
    lineIndex_ = s.lineIndex;
    usedHeight_ = s.usedHeight;
    noHang_ = s.noHang;
    // The moved blocks stand where they stood: lines already broken are aligned again, and so is the
    // current line when it holds blocks (the layout aligns it anyway).
    for (size_t i = s.firstLine; i < lines_.size() && i <= static_cast<size_t>(lineIndex_); ++i) {
        COneLine& line = *lines_[i];
        if (i < static_cast<size_t>(lineIndex_) || !line.IsEmpty()) {
            line.Align(property_);
        }
    }
}

// Line breaking as a loop over a queue of blocks to place instead of recursion: a break puts the blocks
// that may not end a line in front of the block that broke it, a pull-back puts the pulled block in
// front of the one that pulled it, and each is then placed from the start. A block moved by a break or a
// pull-back was already placed by an earlier unit: when it no longer fits on the page, the whole call is
// undone (nothing placed earlier is lost) and the page counts as full.
bool CTextRenderer::AddBlock(BlockPtr block) {
    // Any placement, including a refused one, makes the layout stale.
    Invalidate();
    struct CItem {
        BlockPtr block;
        bool moved;
    };
    std::deque<CItem> queue;
    queue.push_back({std::move(block), false});
    std::optional<CSnapshot> snapshot;
    // Lines that gave blocks to a pull-back, aligned once when the call ends.
    std::vector<COneLine*> pulledFrom;
    const CProperty& p = property_;
    auto alignPulled = [&] {
        for (COneLine* line : pulledFrom) {
            line->Align(p);
        }
    };
    while (!queue.empty()) {
        CItem item = std::move(queue.front());
        queue.pop_front();
        COneLine& line = CurrentLine();
        const COneBlock& b = *item.block;
        // An empty line takes any block: breaking it would only open another empty line.
        if (!line.IsEmpty() && line.width_ + b.width_ > p.width) {
            if (!snapshot) {
                snapshot = TakeSnapshot();
            }
            std::deque<CItem> pending;
            // Blocks that may not end a line move down with the breaking block, but at least one
            // stays so the broken line is never empty. For example, with "A「" full and "B"
            // arriving, the new line holds "「B".
            while (line.blocks_.size() >= 2 && line.blocks_.back()->kinsokuClass_ == kKinsokuNoLineEnd) {
                pending.push_front({line.RemoveLast(), true});
            }
            BreakLine();
            queue.push_front(std::move(item));
            queue.insert(queue.begin(), std::make_move_iterator(pending.begin()),
                         std::make_move_iterator(pending.end()));
            continue;
        }
        // usedHeight_ counts only broken lines. With a height of 480 and rows of 38, after 12
        // breaks usedHeight_ is 456, so a further row (494) fills the page.
        if (usedHeight_ + b.height_ > p.height) {
            // A moved block was accepted by an earlier call, so losing it would drop text; the
            // rollback restores every line. A fresh block just fails, and the lines it pulled from
            // are aligned.
            if (item.moved) {
                Rollback(*snapshot);
            } else {
                alignPulled();
            }
            return true;
        }
        if (line.IsEmpty() && b.kinsokuClass_ == kKinsokuNoLineStart && lineIndex_ > 0) {
            COneLine& previous = *lines_[static_cast<size_t>(lineIndex_) - 1];
            // A block hangs only when hung is on, the last step was not a pull-back, and the
            // previous line holds something without already being past the box.
            if (p.hung && !noHang_ && previous.width_ != 0 && previous.width_ <= p.width) {
                // Hanging: the block sticks out past the end of the previous line, which is current again;
                // the line opened for it stays and is the one used at the next break.
                if (!snapshot) {
                    snapshot = TakeSnapshot();
                }
                // That line's height was added at its break, so it is taken back; the line's next
                // break adds its new height.
                const int32_t counted = previous.height_;
                previous.Append(std::move(item.block));
                previous.Align(p);
                --lineIndex_;
                usedHeight_ -= counted;
                continue;
            }
            // A pull-back needs two blocks, so the previous line is never emptied. Otherwise the
            // block simply starts the line.
            if (previous.blocks_.size() >= 2) {
                // Pull-back: the previous line's last block opens this line, then this block follows.
                if (!snapshot) {
                    snapshot = TakeSnapshot();
                }
                // noHang_ keeps the pulled block from hanging straight back onto the line it came
                // from; the next append clears it.
                noHang_ = true;
                BlockPtr pulled = previous.RemoveLast();
                if (std::find(pulledFrom.begin(), pulledFrom.end(), &previous) == pulledFrom.end()) {
                    pulledFrom.push_back(&previous);
                }
                queue.push_front(std::move(item));
                queue.push_front({std::move(pulled), true});
                continue;
            }
        }
        noHang_ = false;
        line.Append(std::move(item.block));
    }
    alignPulled();
    return false;
}

void CTextRenderer::NewLine() {
    Invalidate();
    // The next block skips kinsoku, so a forced break is not undone by hanging or pull-back.
    skipKinsokuOnce_ = true;
    BreakLine();
}

void CTextRenderer::Layout() {
    CProperty& p = property_;
    COneLine& current = CurrentLine();
    // The current line is aligned only when it holds blocks; an empty current line keeps its
    // height from BreakLine or its construction.
    if (!current.IsEmpty()) {
        current.Align(p);
    }
    int64_t acc = 0;
    int64_t maxWidth = 0;
    std::vector<int64_t> offsets;
    offsets.reserve(lines_.size());
    for (const LinePtr& line : lines_) {
        line->SetLeft(p.left);
        line->SetTop(SaturateInt32(int64_t{p.top} + acc));
        offsets.push_back(acc);
        acc += line->height_;
        maxWidth = std::max(maxWidth, line->width_);
    }
    // Writes the anchor into property_. If the widest line is 300 in a box 640 wide, the x anchor
    // is 150 for left, 490 for right and 320 otherwise; y is half the total height.
    if (p.anchorcenter) {
        if (p.align == kTextAlignLeft) {
            p.entireanchorx = SaturateInt32(maxWidth / 2);
        } else if (p.align == kTextAlignRight) {
            p.entireanchorx = SaturateInt32(int64_t{p.width} - maxWidth / 2);
        } else {
            p.entireanchorx = p.width / 2;
        }
        p.entireanchory = SaturateInt32(acc / 2);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        COneLine& line = *lines_[i];
        // Lines turn about the text origin.
        line.SetAnchorX(0);
        // The negative offset puts each line's pivot at the top of the first line.
        line.SetAnchorY(SaturateInt32(-offsets[i]));
        for (const BlockPtr& b : line.blocks_) {
            // Every block scales and turns about one common point.
            b->SetAnchorX(SaturateInt32(int64_t{p.entireanchorx} - b->x_));
            b->SetAnchorY(SaturateInt32(int64_t{p.entireanchory} - offsets[i] - b->y_));
            // Layout also undoes any tween values left on the blocks and glyphs.
            b->ApplyRest();
        }
    }
    laidOut_ = true;
    MarkScreenChanged();
}

int64_t CTextRenderer::RandomDelay(int32_t delay) {
    // The interpreter's generator in place of the C library's rand(): uniform in [0, |delay|) (a negative
    // delay counts by its size, as rand() % delay does). One 16-bit draw modulo the delay serves delays up
    // to 65536; larger delays take two draws forming 32 bits, modulo the delay.
    const int64_t range = delay < 0 ? -int64_t{delay} : int64_t{delay};
    uint64_t r = random_.Next16();
    if (range > 65536) {
        r = (r << 16) | random_.Next16();
    }
    // ScheduleBlock calls this only for nonzero delays, so the modulo never divides by zero.
    return static_cast<int64_t>(r % static_cast<uint64_t>(range));
}

void CTextRenderer::StartTween(const std::shared_ptr<IDisplayObject>& target, const CTweenInfo& info,
                               int64_t delay, std::vector<uint64_t>& keys) {
    // kTextTweenNone and out-of-range params start nothing.
    if (info.param < 0 || info.param >= kTextTweenNone) {
        return;
    }
    const Setter set = kTweenSetters[info.param];
    const int32_t rest = TweenValue(*target, info.param);
    const int32_t offset = SaturateInt32(int64_t{rest} + info.diff);
    double from = rest;
    double to = offset;
    // With alpha at rest 255 and diff -255, toward = false sets alpha to 0 at once and tweens 0 to
    // 255. toward = true tweens 255 to 0.
    if (!info.toward) {
        std::invoke(set, *target, offset);
        std::swap(from, to);
    }
    // The setter holds a weak pointer, so a running tween does not keep a dropped glyph or block
    // alive.
    auto tween =
        std::make_unique<TTween<int32_t>>(WeakSetter<int32_t>(std::weak_ptr<IDisplayObject>(target), set),
                                          from, to, info.msec, SaturateInt32(delay));
    tween->SetEase(info.ease);
    tween->SetYoyo(info.yoyo);
    // The keys are kept so that FinishReveal, ClearPage and the done checks can reach these
    // tweens.
    keys.push_back(tweens_.Register(std::move(tween)));
}

void CTextRenderer::ScheduleBlock(const BlockPtr& block, const CTweenInfo& info, int64_t& time,
                                  std::vector<uint64_t>& keys) {
    // randomdelay with a delay of 0 falls back to the running time.
    const bool random = info.randomdelay && info.delay != 0;
    if (info.entire) {
        StartTween(block, info, random ? RandomDelay(info.delay) : time, keys);
        // A whole block tweens once but moves time on by one step per base glyph, so later blocks
        // keep the same pace.
        time += static_cast<int64_t>(block->chars_.size()) * info.delay;
        return;
    }
    const int64_t start = time;
    for (const CharPtr& c : block->chars_) {
        // Chars without glyph objects start no tween but still take their step of time.
        if (c->GetGlyph()) {
            StartTween(c, info, random ? RandomDelay(info.delay) : time, keys);
        }
        time += info.delay;
    }
    if (!block->rubyChars_.empty()) {
        // Ruby comes into view spread over the time its base text takes.
        const int64_t step = (time - start) / static_cast<int64_t>(block->rubyChars_.size());
        int64_t u = start;
        for (const CharPtr& c : block->rubyChars_) {
            if (c->GetGlyph()) {
                StartTween(c, info, random ? RandomDelay(info.delay) : u, keys);
            }
            u += step;
        }
    }
}

void CTextRenderer::StartReveal(const std::vector<CTweenInfo>& infos, bool continueReveal) {
    if (!laidOut_) {
        Layout();
    }
    // Continuing keeps revealedCount_, so only blocks whose first index is at least that count get
    // tweens.
    if (!continueReveal) {
        revealedCount_ = 0;
    }
    // Each info restarts time at 0, so several lists run side by side, each staggered across the
    // page.
    for (const CTweenInfo& info : infos) {
        int64_t time = 0;
        for (const LinePtr& line : lines_) {
            for (const BlockPtr& b : line->blocks_) {
                if (b->GetFirstIndex() >= revealedCount_) {
                    ScheduleBlock(b, info, time, revealTweens_);
                }
            }
        }
    }
    revealedCount_ = charCount_;
}

void CTextRenderer::CompleteAll(std::vector<uint64_t>& keys) {
    // Taken out first: a completion action may start or finish tweens of this renderer.
    std::vector<uint64_t> taken;
    taken.swap(keys);
    for (uint64_t key : taken) {
        // Keys of tweens that have already ended are skipped.
        if (tweens_.IsRunning(key)) {
            tweens_.Complete(key);
        }
    }
}

bool CTextRenderer::AnyRunning(const std::vector<uint64_t>& keys) const {
    return std::any_of(keys.begin(), keys.end(), [this](uint64_t key) { return tweens_.IsRunning(key); });
}

void CTextRenderer::FinishReveal() {
    CompleteAll(revealTweens_);
}

void CTextRenderer::FinishRevealAndRelayout() {
    FinishReveal();
    // The stale layout makes the next Update run Layout, which puts every block and glyph back at
    // rest before new tweens start.
    Invalidate();
}

bool CTextRenderer::IsRevealDone() const {
    return !AnyRunning(revealTweens_);
}

bool CTextRenderer::IsClearDone() const {
    return !AnyRunning(clearTweens_);
}

void CTextRenderer::ClearPage(const std::vector<CTweenInfo>& infos) {
    // An untouched page is left as it is, without clear tweens.
    if (charCount_ == 0 && lineIndex_ == 0) {
        return;
    }
    // Running reveal tweens and older clear tweens finish first, and the lines that were fading
    // go.
    FinishReveal();
    CompleteAll(clearTweens_);
    fadingLines_.clear();
    if (!infos.empty()) {
        if (!laidOut_) {
            Layout();
        }
        for (const CTweenInfo& info : infos) {
            int64_t time = 0;
            for (const LinePtr& line : lines_) {
                for (const BlockPtr& b : line->blocks_) {
                    ScheduleBlock(b, info, time, clearTweens_);
                }
            }
        }
        // With tweens, the old lines keep updating and drawing from fadingLines_ while they clear;
        // without tweens they are dropped at once.
        fadingLines_ = std::move(lines_);
    }
    lines_.clear();
    lines_.push_back(CreateLine());
    charCount_ = 0;
    revealedCount_ = 0;
    lineIndex_ = 0;
    usedHeight_ = 0;
    Invalidate();
}

void CTextRenderer::ClearPageNow() {
    ClearPage({});
}

void CTextRenderer::AttachEndIcon(std::shared_ptr<IDisplayObject> icon) {
    MarkScreenChanged();
    // Clearing every place first means the icon sits in at most one place.
    for (const LinePtr& line : lines_) {
        line->SetEndIcon(nullptr);
        for (const BlockPtr& b : line->blocks_) {
            b->SetEndIcon(nullptr, 0, 0);
        }
    }
    if (!icon) {
        return;
    }
    COneLine& line = CurrentLine();
    // An empty line holds the icon itself.
    if (line.IsEmpty()) {
        line.SetEndIcon(std::move(icon));
        return;
    }
    const int64_t room = property_.width;
    // With hanging on, the icon fits whenever the line is not past the box, since it may stick
    // out. Otherwise it needs its own width of room. With a width of 640, a line of 620 and an
    // icon of 24, the hung case puts it after the last block; otherwise it goes below the first
    // block.
    const bool fits = property_.hung ? room >= line.width_ : room >= line.width_ + icon->GetWidth();
    if (fits) {
        COneBlock& last = *line.blocks_.back();
        last.SetEndIcon(std::move(icon), last.width_, 0);
    } else {
        COneBlock& first = *line.blocks_.front();
        first.SetEndIcon(std::move(icon), 0, first.height_);
    }
}

void CTextRenderer::OnUpdate(const CMatrix2D& world, float alpha, int32_t) {
    if (!laidOut_) {
        Layout();
    }
    for (const LinePtr& line : fadingLines_) {
        line->Update(world, alpha);
    }
    for (const LinePtr& line : lines_) {
        line->Update(world, alpha);
    }
}

void CTextRenderer::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    if (!laidOut_) {
        Layout();
    }
    // Fading lines are drawn first, so the new page draws over them.
    for (const LinePtr& line : fadingLines_) {
        line->Draw(world, alpha);
    }
    for (const LinePtr& line : lines_) {
        line->Draw(world, alpha);
    }
}

// ---- glyph factory ----

CTextRenderer::GlyphFactory MakeLayerGlyphFactory(ILayerFactory& layers) {
    // The factory keeps a reference to `layers`, so it must not outlive that factory.
    return [&layers](const CFontRenderer::CClippedSurface& image) -> std::shared_ptr<IDisplayObject> {
        std::shared_ptr<ILayer> layer = layers.CreateLayer();
        // Without a layer the glyph has no object; the text still lays out with its advance.
        if (!layer) {
            return nullptr;
        }
        layer->SetSurface(image.surface);
        const CPixelRect& r = image.rect;
        if (r.left == 0 && r.top == 0 && r.width == 1 && r.height == 1) {
            // A clip of (0, 0, 1, 1) reads as "no clip" (the whole atlas); one column more on the left,
            // outside the surface and so transparent, keeps the same pixel at the same place.
            layer->SetClip(CRect(-1, 0, 2, 1, CRect::kCornerAndSize));
            layer->SetLeft(-1);
        } else {
            // The clip selects the glyph's rectangle within its surface.
            layer->SetClip(CRect(r.left, r.top, r.width, r.height, CRect::kCornerAndSize));
        }
        return layer;
    };
}

} // namespace vordane
