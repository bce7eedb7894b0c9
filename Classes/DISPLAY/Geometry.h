#pragma once

#include <cstdint>

namespace vordane {

// A point in pixels (y downwards).
class IPoint {
public:
    virtual ~IPoint() = default;
    virtual int32_t GetX() const = 0;
    virtual int32_t GetY() const = 0;
};

// A size in pixels.
class ISize {
public:
    virtual ~ISize() = default;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
};

// A rectangle with inclusive right and bottom edges; its point is the top-left corner.
class IRect : public IPoint, public ISize {
public:
    virtual int32_t GetLeft() const = 0;
    virtual int32_t GetTop() const = 0;
    virtual int32_t GetRight() const = 0;
    virtual int32_t GetBottom() const = 0;
    int32_t GetX() const override { return GetLeft(); }
    int32_t GetY() const override { return GetTop(); }
};

class CPoint : public IPoint {
public:
    CPoint() = default;
    CPoint(int32_t x, int32_t y) : x_(x), y_(y) {}
    int32_t GetX() const override { return x_; }
    int32_t GetY() const override { return y_; }
    void SetX(int32_t x) { x_ = x; }
    void SetY(int32_t y) { y_ = y; }
    bool operator==(const CPoint& other) const { return x_ == other.x_ && y_ == other.y_; }

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
};

// Right = left + width - 1 and bottom = top + height - 1, kept in step by every setter. Derived edges and
// sizes are computed in 64 bits and saturated, so script-given extremes never overflow. The all-zero
// rectangle means "no rectangle set".
class CRect : public IRect {
public:
    enum Form : bool { kCorners = false, kCornerAndSize = true };

    CRect() = default;
    // kCorners: (left, top, right, bottom); kCornerAndSize: (left, top, width, height).
    CRect(int32_t left, int32_t top, int32_t c, int32_t d, Form form);

    int32_t GetLeft() const override { return left_; }
    int32_t GetTop() const override { return top_; }
    int32_t GetRight() const override { return right_; }
    int32_t GetBottom() const override { return bottom_; }
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    int64_t Area() const { return int64_t{width_} * height_; }

    // keepSize: the opposite edge moves with it; otherwise the opposite edge stays and the size changes.
    void SetLeft(int32_t left, bool keepSize);
    void SetLeftKeepRight(int32_t left) { SetLeft(left, false); }
    void SetTop(int32_t top, bool keepSize);
    void SetTopKeepBottom(int32_t top) { SetTop(top, false); }
    void SetRight(int32_t right, bool keepSize);
    void SetRightKeepLeft(int32_t right) { SetRight(right, false); }
    void SetBottom(int32_t bottom, bool keepSize);
    void SetBottomKeepTop(int32_t bottom) { SetBottom(bottom, false); }
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);

    // Equality of left, top, right and bottom.
    bool operator==(const CRect& other) const {
        return left_ == other.left_ && top_ == other.top_ && right_ == other.right_ &&
               bottom_ == other.bottom_;
    }
    // Set means "not equal to the all-zero rectangle" (so 0,0,1,1 counts as unset, as scripts expect).
    bool IsSet() const { return !(*this == CRect()); }

private:
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t right_ = 0;
    int32_t bottom_ = 0;
};

} // namespace vordane
