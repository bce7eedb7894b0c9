/*
 * Keeps a CRect's four edges and two sizes in step: each constructor form and setter stores the
 * values it is given and derives the partner values through three helpers. The helpers use
 * inclusive edges and compute in 64 bits, saturating to the int32 range.
 */
#include "DISPLAY/Geometry.h"

#include "DISPLAY/DisplayMath.h"

namespace vordane {

namespace {
// Start 10 and size 5 give edge 14. Start INT32_MAX with size 2 saturates instead of wrapping.
int32_t EdgeFromSize(int32_t start, int32_t size) {
    return SaturateInt32(int64_t{start} + size - 1);
}
// Edges 10 and 14 give size 5. An end left of the start yields zero or a negative size, which is
// kept as is.
int32_t SizeFromEdges(int32_t start, int32_t end) {
    return SaturateInt32(int64_t{end} - start + 1);
}
int32_t StartFromEdge(int32_t end, int32_t size) {
    // End 14 and size 5 give start 10.
    return SaturateInt32(int64_t{end} - size + 1);
}
} // namespace

CRect::CRect(int32_t left, int32_t top, int32_t c, int32_t d, Form form) : left_(left), top_(top) {
    if (form == kCornerAndSize) {
        width_ = c;
        height_ = d;
        right_ = EdgeFromSize(left, c);
        bottom_ = EdgeFromSize(top, d);
    } else {
        right_ = c;
        bottom_ = d;
        width_ = SizeFromEdges(left, c);
        height_ = SizeFromEdges(top, d);
    }
}

// With keepSize the right edge follows. Otherwise the right edge stays and the width absorbs the
// move.
void CRect::SetLeft(int32_t left, bool keepSize) {
    left_ = left;
    if (keepSize) {
        right_ = EdgeFromSize(left_, width_);
    } else {
        width_ = SizeFromEdges(left_, right_);
    }
}

void CRect::SetTop(int32_t top, bool keepSize) {
    top_ = top;
    if (keepSize) {
        bottom_ = EdgeFromSize(top_, height_);
    } else {
        height_ = SizeFromEdges(top_, bottom_);
    }
}

void CRect::SetRight(int32_t right, bool keepSize) {
    right_ = right;
    if (keepSize) {
        left_ = StartFromEdge(right_, width_);
    } else {
        width_ = SizeFromEdges(left_, right_);
    }
}

void CRect::SetBottom(int32_t bottom, bool keepSize) {
    bottom_ = bottom;
    if (keepSize) {
        top_ = StartFromEdge(bottom_, height_);
    } else {
        height_ = SizeFromEdges(top_, bottom_);
    }
}

void CRect::SetWidth(int32_t width) {
    width_ = width;
    right_ = EdgeFromSize(left_, width_);
}

void CRect::SetHeight(int32_t height) {
    height_ = height;
    bottom_ = EdgeFromSize(top_, height_);
}

} // namespace vordane
