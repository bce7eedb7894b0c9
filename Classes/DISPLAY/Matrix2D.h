#pragma once

#include <cstdint>

namespace vordane {

// A 2-D affine transform: x' = a*x + b*y + tx, y' = c*x + d*y + ty, in binary32. Every operation
// post-multiplies and then snaps components below FLT_EPSILON to exactly 0, so a quarter turn or a scale
// back to 1 yields exact integers again.
class CMatrix2D {
public:
    struct CPointF {
        float x;
        float y;
    };

    CMatrix2D() = default;
    CMatrix2D(float a, float b, float tx, float c, float d, float ty)
        : a(a), b(b), tx(tx), c(c), d(d), ty(ty) {}

    void Identity() { *this = CMatrix2D(); }
    void Translate(float x, float y);
    void Scale(float sx, float sy);
    void Rotate(float radians);
    // Rotation by whole degrees with the sine and cosine of degrees * 3.1415927f / 180 taken from a table
    // (rounded once from long double), so rotated pictures do not depend on the CPU's libm variant.
    void RotateDegrees(int32_t degrees);
    // Replaces the matrix by its inverse. Returns false, leaving the matrix unchanged, when the
    // determinant is 0 or not finite (there is no usable inverse).
    bool Invert();
    CPointF TransformPoint(float x, float y) const;
    bool Equals(const CMatrix2D& m) const;
    bool LinearEquals(const CMatrix2D& m) const;
    bool HasLinearPart() const { return a != 1 || b != 0 || c != 0 || d != 1; }

    float a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;

private:
    void Snap();
    void RotateSinCos(float s, float k);
};

} // namespace vordane
