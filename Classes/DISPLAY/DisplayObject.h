#pragma once

#include "DISPLAY/Geometry.h"
#include "DISPLAY/Matrix2D.h"
#include "SCRIPT/Parameters.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vordane {

// Dirty flag bits of a display object.
constexpr int32_t DIRTY_TRANSFORM = 0x1;
constexpr int32_t DIRTY_CONTENT = 0x2;
constexpr int32_t DIRTY_COLORKEY = 0x4;

// Layer modes (blend modes) of display objects.
constexpr int32_t kLayerModeNormal = 0;
constexpr int32_t kLayerModeAdd = 1;
constexpr int32_t kLayerModeMultiply = 2;
constexpr int32_t kLayerModeColorKey = 3;
constexpr int32_t kLayerModeScreen = 4;

// Everything shown on the screen: the visual properties shared by layers, containers, animations and text.
class IDisplayObject : public virtual IRect {
public:
    // A new object of the same class; with copyValues, every property, flag and matrix as well.
    virtual std::shared_ptr<IDisplayObject> Clone(bool copyValues) const = 0;
    virtual void Update(const CMatrix2D& parent, float parentAlpha) = 0;
    virtual void Draw(const CMatrix2D& parent, float parentAlpha) = 0;
    virtual int32_t GetAlpha() const = 0;
    virtual int32_t GetAnchorX() const = 0;
    virtual int32_t GetAnchorY() const = 0;
    virtual int32_t GetXScale() const = 0; // 16.16
    virtual int32_t GetYScale() const = 0; // 16.16
    virtual int32_t GetRotate() const = 0; // degrees
    virtual bool GetReverseX() const = 0;
    virtual bool GetReverseY() const = 0;
    virtual CRect GetClip() const = 0;
    virtual int32_t GetLayerMode() const = 0;
    virtual bool GetVisible() const = 0;
    // The dirty flags when the object can be seen (positive scales, alpha > 0, visible), else 0.
    virtual int32_t GetDirtyFlags() const = 0;
    virtual void SetLeft(int32_t value) = 0;
    virtual void SetTop(int32_t value) = 0;
    virtual void SetAlpha(int32_t value) = 0;
    virtual void SetAnchorX(int32_t value) = 0;
    virtual void SetAnchorY(int32_t value) = 0;
    virtual void SetXScale(int32_t value) = 0;
    virtual void SetYScale(int32_t value) = 0;
    virtual void SetRotate(int32_t value) = 0;
    virtual void SetReverseX(bool value) = 0;
    virtual void SetReverseY(bool value) = 0;
    virtual void SetClip(const CRect& value) = 0;
    virtual void SetLayerMode(int32_t value) = 0;
    virtual void SetVisible(bool value) = 0;
};

// The shared implementation: stores the properties, composes the world matrix from the parent's, keeps
// the dirty flags and runs the update and draw passes.
class CDisplayObject : public virtual IDisplayObject {
public:
    CDisplayObject() = default;
    ~CDisplayObject() override = default;

    int32_t GetLeft() const override { return left_; }
    int32_t GetTop() const override { return top_; }
    // left + width - 1 (saturated); 0 for an object without content.
    int32_t GetRight() const override;
    int32_t GetBottom() const override;
    int32_t GetWidth() const override { return 0; }
    int32_t GetHeight() const override { return 0; }

    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;
    void Update(const CMatrix2D& parent, float parentAlpha) override { Render(parent, parentAlpha, false); }
    void Draw(const CMatrix2D& parent, float parentAlpha) override { Render(parent, parentAlpha, true); }

    int32_t GetAlpha() const override { return alpha_; }
    int32_t GetAnchorX() const override { return anchorX_; }
    int32_t GetAnchorY() const override { return anchorY_; }
    int32_t GetXScale() const override { return xScale_; }
    int32_t GetYScale() const override { return yScale_; }
    int32_t GetRotate() const override { return rotate_; }
    bool GetReverseX() const override { return reverseX_; }
    bool GetReverseY() const override { return reverseY_; }
    CRect GetClip() const override { return clip_; }
    int32_t GetLayerMode() const override { return layerMode_; }
    bool GetVisible() const override { return visible_; }
    int32_t GetDirtyFlags() const override;

    void SetLeft(int32_t value) override;
    void SetTop(int32_t value) override;
    void SetAlpha(int32_t value) override;
    void SetAnchorX(int32_t value) override;
    void SetAnchorY(int32_t value) override;
    void SetXScale(int32_t value) override;
    void SetYScale(int32_t value) override;
    // Stored modulo 360 with the sign of the value (C remainder: -450 becomes -90).
    void SetRotate(int32_t value) override;
    void SetReverseX(bool value) override;
    void SetReverseY(bool value) override;
    void SetClip(const CRect& value) override;
    void SetLayerMode(int32_t value) override;
    void SetVisible(bool value) override;

    // Post-multiplies m by the local transform: the anchor is the pivot of rotation, scale and mirroring.
    virtual void ApplyLocalTransform(CMatrix2D& m) const;
    virtual void Render(const CMatrix2D& parent, float parentAlpha, bool drawPass);
    virtual void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags);
    virtual void OnDraw(const CMatrix2D& world, float alpha, int32_t flags);

    const CMatrix2D& GetWorldMatrix() const { return world_; }
    // The stored flags whether or not the object can be seen.
    int32_t GetStoredDirtyFlags() const { return dirty_; }
    // Lets a back end clear a bit it has consumed (the colour-key bit).
    void ClearDirtyFlags(int32_t bits) { dirty_ &= ~bits; }

protected:
    // Copies every property, the flags and both matrices from another object.
    void CopyDisplayValues(const CDisplayObject& other);
    // Sets dirty bits and tells the graphics system that the picture changed.
    void AddDirtyFlags(int32_t bits);

private:
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t alpha_ = 255;
    int32_t anchorX_ = 0;
    int32_t anchorY_ = 0;
    int32_t xScale_ = 0x10000;
    int32_t yScale_ = 0x10000;
    int32_t rotate_ = 0;
    bool reverseX_ = false;
    bool reverseY_ = false;
    CRect clip_;
    int32_t layerMode_ = kLayerModeNormal;
    bool visible_ = true;
    int32_t dirty_ = DIRTY_TRANSFORM | DIRTY_CONTENT;
    CMatrix2D world_;
    CMatrix2D cachedParent_;
};

// Percent from a tag as 16.16: (p / 100) * 65536 + ((p % 100) * 65536) / 100, in 64 bits, saturated.
int32_t PercentToFixed(int32_t percent);
// 16.16 as a whole percent, rounded to the nearest, so every percent a tag sets reads back as written.
int32_t FixedToPercent(int32_t fixed);

// Post-multiplies m by a local transform: the position, then rotation, scale (16.16) and mirroring about
// the anchor. What an object's ApplyLocalTransform composes from its own values.
void ApplyLocalTransform(CMatrix2D& m, int32_t left, int32_t top, int32_t anchorX, int32_t anchorY,
                         int32_t rotate, int32_t xScale, int32_t yScale, bool reverseX = false,
                         bool reverseY = false);

// Applies the display parameters of a tag (left, top, alpha, anchorx, anchory, rotate, xscale, yscale,
// reversex, reversey, visible, clip, layermode), each only when present, in that order.
void ApplyDisplayProperties(IDisplayObject& object, const CParameters& parameters);

// The order of sibling names: numeric names (digits with an optional leading minus sign; "" and "-"
// count) come first and compare by their 32-bit atoi value; other names follow and compare by unsigned
// bytes. Unlike a per-pair choice between the two comparisons, this is a strict weak ordering.
bool CompareChildNames(const std::string& a, const std::string& b);
bool IsNumericChildName(const std::string& name);

struct CChildNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareChildNames(a, b); }
};

// Maps a screen pixel through an object's inverse world matrix: the pixel centre (x + 0.5, y + 0.5) is
// transformed and each coordinate truncated toward zero. Empty when the result is not a number.
std::optional<CPoint> MapScreenPoint(const CMatrix2D& inverse, int32_t x, int32_t y);

// Hit mapping: the object pixel under screen pixel (x, y) when it lies inside 0 <= p < width/height and
// the inverse is valid, returned as the content pixel (p + clip left/top); empty otherwise.
std::optional<CPoint> HitContentPixel(const IDisplayObject& object, const CMatrix2D& inverse,
                                      bool inverseValid, int32_t x, int32_t y);

} // namespace vordane
