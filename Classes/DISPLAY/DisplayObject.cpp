/*
 * Implements the shared display-object behaviour and the helpers that tags and hit tests use. Each
 * setter stores a value only when it differs, then raises dirty bits and reports a screen change.
 * Render rebuilds the world matrix from the parent matrix and the local transform when either
 * changed, then runs OnUpdate or OnDraw. Render clears DIRTY_TRANSFORM once the matrix is rebuilt
 * and clears DIRTY_CONTENT only after a draw that actually happened. The free functions convert
 * percent to 16.16 and back, apply tag parameters, order sibling names and map screen pixels to
 * content pixels.
 */
#include "DISPLAY/DisplayObject.h"

#include "DISPLAY/DisplayMath.h"
#include "GRAPHICS/ScreenRevision.h"
#include "RESOURCE/Numbers.h"

#include <cfloat>
#include <cstring>
#include <vector>

namespace vordane {

// The sum is done in 64 bits so a left near the int32 limit saturates instead of wrapping. For
// example, left 10 and width 5 give 14.
int32_t CDisplayObject::GetRight() const {
    int32_t width = GetWidth();
    return width <= 0 ? 0 : SaturateInt32(int64_t{left_} + width - 1);
}

int32_t CDisplayObject::GetBottom() const {
    int32_t height = GetHeight();
    return height <= 0 ? 0 : SaturateInt32(int64_t{top_} + height - 1);
}

std::shared_ptr<IDisplayObject> CDisplayObject::Clone(bool copyValues) const {
    auto copy = std::make_shared<CDisplayObject>();
    if (copyValues) {
        copy->CopyDisplayValues(*this);
    }
    return copy;
}

// The dirty bits and cachedParent_ come across too, so a copy drawn under the same parent matrix
// rebuilds only what the source still had pending.
void CDisplayObject::CopyDisplayValues(const CDisplayObject& other) {
    left_ = other.left_;
    top_ = other.top_;
    alpha_ = other.alpha_;
    anchorX_ = other.anchorX_;
    anchorY_ = other.anchorY_;
    xScale_ = other.xScale_;
    yScale_ = other.yScale_;
    rotate_ = other.rotate_;
    reverseX_ = other.reverseX_;
    reverseY_ = other.reverseY_;
    clip_ = other.clip_;
    layerMode_ = other.layerMode_;
    visible_ = other.visible_;
    dirty_ = other.dirty_;
    world_ = other.world_;
    cachedParent_ = other.cachedParent_;
}

// A hidden, fully transparent or non-positively scaled object reports 0 here, even when bits are
// stored.
int32_t CDisplayObject::GetDirtyFlags() const {
    return (xScale_ > 0 && yScale_ > 0 && alpha_ > 0 && visible_) ? dirty_ : 0;
}

void CDisplayObject::AddDirtyFlags(int32_t bits) {
    dirty_ |= bits;
    MarkScreenChanged();
}

// Alpha is not baked into the world matrix; Render reads alpha_ on every pass. Only a screen
// change is needed, with no dirty bit, and visibility works the same way.
void CDisplayObject::SetAlpha(int32_t value) {
    if (alpha_ != value) {
        alpha_ = value;
        MarkScreenChanged();
    }
}

void CDisplayObject::SetVisible(bool value) {
    if (visible_ != value) {
        visible_ = value;
        MarkScreenChanged();
    }
}

// A position change moves the matrix but not the content, so only DIRTY_TRANSFORM is raised.
// Scale, rotation and mirroring also set DIRTY_CONTENT.
void CDisplayObject::SetLeft(int32_t value) {
    if (left_ != value) {
        left_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::SetTop(int32_t value) {
    if (top_ != value) {
        top_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::SetAnchorX(int32_t value) {
    if (anchorX_ != value) {
        anchorX_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::SetAnchorY(int32_t value) {
    if (anchorY_ != value) {
        anchorY_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM);
    }
}

void CDisplayObject::SetXScale(int32_t value) {
    if (xScale_ != value) {
        xScale_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM | DIRTY_CONTENT);
    }
}

void CDisplayObject::SetYScale(int32_t value) {
    if (yScale_ != value) {
        yScale_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM | DIRTY_CONTENT);
    }
}

void CDisplayObject::SetRotate(int32_t value) {
    // The value is reduced before the comparison, so 360 and 0 count as equal and no flags are
    // raised. 720 becomes 0 and -450 becomes -90.
    int32_t stored = value % 360;
    if (rotate_ != stored) {
        rotate_ = stored;
        AddDirtyFlags(DIRTY_TRANSFORM | DIRTY_CONTENT);
    }
}

void CDisplayObject::SetReverseX(bool value) {
    if (reverseX_ != value) {
        reverseX_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM | DIRTY_CONTENT);
    }
}

void CDisplayObject::SetReverseY(bool value) {
    if (reverseY_ != value) {
        reverseY_ = value;
        AddDirtyFlags(DIRTY_TRANSFORM | DIRTY_CONTENT);
    }
}

void CDisplayObject::SetClip(const CRect& value) {
    if (!(clip_ == value)) {
        clip_ = value;
        AddDirtyFlags(DIRTY_CONTENT);
    }
}

void CDisplayObject::SetLayerMode(int32_t value) {
    if (layerMode_ != value) {
        layerMode_ = value;
        // Only the colour-key mode sets a bit. Other modes pass 0, but AddDirtyFlags still reports
        // the screen change.
        AddDirtyFlags(value == kLayerModeColorKey ? DIRTY_COLORKEY : 0);
    }
}

void ApplyLocalTransform(CMatrix2D& m, int32_t left, int32_t top, int32_t anchorX, int32_t anchorY,
                         int32_t rotate, int32_t xScale, int32_t yScale, bool reverseX, bool reverseY) {
    m.Translate(static_cast<float>(left), static_cast<float>(top));
    m.Translate(static_cast<float>(anchorX), static_cast<float>(anchorY));
    m.RotateDegrees(rotate);
    // 16.16 to float: 0x10000 becomes 1.0 and 0x8000 becomes 0.5.
    m.Scale(static_cast<float>(xScale) / 65536.0f, static_cast<float>(yScale) / 65536.0f);
    if (reverseX) {
        m.Scale(-1.0f, 1.0f);
    }
    if (reverseY) {
        m.Scale(1.0f, -1.0f);
    }
    // With anchor (10,10) and xScale 0x20000, the point (10,10) stays put and the rest stretches
    // away from it.
    m.Translate(-static_cast<float>(anchorX), -static_cast<float>(anchorY));
}

void CDisplayObject::ApplyLocalTransform(CMatrix2D& m) const {
    vordane::ApplyLocalTransform(m, left_, top_, anchorX_, anchorY_, rotate_, xScale_, yScale_, reverseX_,
                                 reverseY_);
}

void CDisplayObject::Render(const CMatrix2D& parent, float parentAlpha, bool drawPass) {
    // Nothing runs and no flags are cleared, so pending changes survive until the object can be
    // seen again.
    if (xScale_ <= 0 || yScale_ <= 0 || !visible_) {
        return;
    }
    int32_t flags = dirty_;
    // If only the translation of the parent changed, the transform is rebuilt. If the linear part
    // changed (rotation, scale), the content is rebuilt as well.
    if (!parent.Equals(cachedParent_)) {
        flags |= DIRTY_TRANSFORM;
        if (!parent.LinearEquals(cachedParent_)) {
            // Stored, not only passed on: the update pass consumes the parent change, and the draw pass
            // (of this frame or of a later one after a skipped draw) must still rebuild the content.
            flags |= DIRTY_CONTENT;
            dirty_ |= DIRTY_CONTENT;
        }
        cachedParent_ = parent;
    }
    if (flags & DIRTY_TRANSFORM) {
        world_ = parent;
        ApplyLocalTransform(world_);
        dirty_ &= ~DIRTY_TRANSFORM;
    }
    // For example, alpha_ 128 with parentAlpha 1.0 gives about 0.502, which is passed to children
    // as their parentAlpha.
    float alpha = static_cast<float>(alpha_) * parentAlpha / 255.0f;
    if (!drawPass) {
        OnUpdate(world_, alpha, flags);
    } else if (alpha >= FLT_EPSILON) {
        OnDraw(world_, alpha, flags);
        dirty_ &= ~DIRTY_CONTENT;
    }
}

void CDisplayObject::OnUpdate(const CMatrix2D&, float, int32_t) {}
void CDisplayObject::OnDraw(const CMatrix2D&, float, int32_t) {}

// Example: 150 gives 65536 + 32768 = 98304, and 33 gives 0 + 2162688 / 100 = 21626. Negative input
// keeps its sign in both terms, so -150 gives -98304.
int32_t PercentToFixed(int32_t percent) {
    int64_t p = percent;
    return SaturateInt32((p / 100) * 65536 + ((p % 100) * 65536) / 100);
}

// The magnitude is rounded and then signed, so halves round away from zero. For 21626: (2162600 +
// 32768) / 65536 is about 33.5 and truncates to 33, which matches PercentToFixed(33).
int32_t FixedToPercent(int32_t fixed) {
    const int64_t scaled = static_cast<int64_t>(fixed) * 100;
    const int64_t rounded = (scaled < 0 ? -scaled : scaled) + 32768;
    return static_cast<int32_t>(scaled < 0 ? -(rounded / 65536) : rounded / 65536);
}

namespace {

// Any text other than exactly "0" is true, including "" and "false".
bool FlagValue(const std::string& text) {
    return text != "0";
}

// "l,t,w,h" with exactly four fields; anything else is not a clip.
std::optional<CRect> ParseClip(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // The loop stops once a fifth field exists. "1,2,3,4,5" ends with five fields and "1,2,3"
        // with three, and both are rejected.
        if (comma == std::string::npos || fields.size() > 4) {
            break;
        }
        start = comma + 1;
    }
    if (fields.size() != 4) {
        return std::nullopt;
    }
    return CRect(AtoiWin32(fields[0]), AtoiWin32(fields[1]), AtoiWin32(fields[2]), AtoiWin32(fields[3]),
                 CRect::kCornerAndSize);
}

// The colour-key mode has no tag name here. Unknown names leave the mode as it was.
std::optional<int32_t> ParseLayerMode(const std::string& text) {
    if (text == "normal") {
        return kLayerModeNormal;
    }
    if (text == "add") {
        return kLayerModeAdd;
    }
    if (text == "screen") {
        return kLayerModeScreen;
    }
    if (text == "multiply") {
        return kLayerModeMultiply;
    }
    return std::nullopt;
}

} // namespace

// Scales go through PercentToFixed, so xscale=100 stores 0x10000. A malformed clip or layermode is
// ignored instead of resetting the value.
void ApplyDisplayProperties(IDisplayObject& object, const CParameters& parameters) {
    auto find = [&](const char* key) { return parameters.Find(key); };
    if (auto* v = find("left")) {
        object.SetLeft(AtoiWin32(*v));
    }
    if (auto* v = find("top")) {
        object.SetTop(AtoiWin32(*v));
    }
    if (auto* v = find("alpha")) {
        object.SetAlpha(AtoiWin32(*v));
    }
    if (auto* v = find("anchorx")) {
        object.SetAnchorX(AtoiWin32(*v));
    }
    if (auto* v = find("anchory")) {
        object.SetAnchorY(AtoiWin32(*v));
    }
    if (auto* v = find("rotate")) {
        object.SetRotate(AtoiWin32(*v));
    }
    if (auto* v = find("xscale")) {
        object.SetXScale(PercentToFixed(AtoiWin32(*v)));
    }
    if (auto* v = find("yscale")) {
        object.SetYScale(PercentToFixed(AtoiWin32(*v)));
    }
    if (auto* v = find("reversex")) {
        object.SetReverseX(FlagValue(*v));
    }
    if (auto* v = find("reversey")) {
        object.SetReverseY(FlagValue(*v));
    }
    if (auto* v = find("visible")) {
        object.SetVisible(FlagValue(*v));
    }
    if (auto* v = find("clip")) {
        if (auto clip = ParseClip(*v)) {
            object.SetClip(*clip);
        }
    }
    if (auto* v = find("layermode")) {
        if (auto mode = ParseLayerMode(*v)) {
            object.SetLayerMode(*mode);
        }
    }
}

// The empty string passes because the loop never runs. "-" and "-12" pass, and "1-2" fails.
bool IsNumericChildName(const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        char ch = name[i];
        if (ch >= '0' && ch <= '9') {
            continue;
        }
        if (i == 0 && ch == '-') {
            continue;
        }
        return false;
    }
    return true;
}

// Example order: "-1", "2", "10", "A", "a". "01" and "1" compare equal, so a std::map keyed with
// this comparison treats them as one key.
bool CompareChildNames(const std::string& a, const std::string& b) {
    bool numericA = IsNumericChildName(a);
    bool numericB = IsNumericChildName(b);
    if (numericA != numericB) {
        return numericA;
    }
    if (numericA) {
        return AtoiWin32(a) < AtoiWin32(b);
    }
    return a < b; // std::string compares bytes as unsigned char
}

std::optional<CPoint> MapScreenPoint(const CMatrix2D& inverse, int32_t x, int32_t y) {
    // With an identity inverse, pixel (3,4) maps to (3.5,4.5) and truncates back to (3,4).
    CMatrix2D::CPointF p = inverse.TransformPoint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    if (std::isnan(p.x) || std::isnan(p.y)) {
        return std::nullopt;
    }
    return CPoint(TruncateToInt32(p.x, 0), TruncateToInt32(p.y, 0));
}

std::optional<CPoint> HitContentPixel(const IDisplayObject& object, const CMatrix2D& inverse,
                                      bool inverseValid, int32_t x, int32_t y) {
    if (!inverseValid) {
        return std::nullopt;
    }
    auto p = MapScreenPoint(inverse, x, y);
    if (!p || p->GetX() < 0 || p->GetY() < 0 || p->GetX() >= object.GetWidth() ||
        p->GetY() >= object.GetHeight()) {
        return std::nullopt;
    }
    CRect clip = object.GetClip();
    // The clip offset shifts into the source: object pixel (2,3) with clip left 10 and top 20
    // gives (12,23).
    return CPoint(SaturateInt32(int64_t{p->GetX()} + clip.GetLeft()),
                  SaturateInt32(int64_t{p->GetY()} + clip.GetTop()));
}

} // namespace vordane
