/*
 * Implements CMatrix2D's operations. Translate, Scale and both rotations compose the new transform
 * on the right and then snap tiny components to exactly zero. Degree rotation takes its sine and
 * cosine from a table built once. Equality allows an absolute FLT_EPSILON difference on each
 * component.
 */
#include "DISPLAY/Matrix2D.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace vordane {

namespace {

// Anything with a magnitude below about 1.19e-7 becomes 0; for example, the float cosine of 90
// degrees, about -4.37e-8, snaps to 0.
float SnapValue(float v) {
    return std::fabs(v) < FLT_EPSILON ? 0.0f : v;
}

bool Near(float x, float y) {
    return std::fabs(x - y) < FLT_EPSILON;
}

struct CSinCos {
    float s;
    float k;
};

// sin and cos of degrees * pi_f / 180 (computed in float, as the angle is specified) for 0..359.
const std::array<CSinCos, 360>& SinCosTable() {
    // A function-local static, so the table is built once, on the first call.
    static const std::array<CSinCos, 360> table = [] {
        std::array<CSinCos, 360> t{};
        for (int deg = 0; deg < 360; ++deg) {
            float theta = static_cast<float>(deg) * 3.1415927f / 180.0f;
            // The angle is rounded in float first, then evaluated in long double, so each entry
            // has a single rounding to float.
            long double x = theta;
            t[deg] = {static_cast<float>(sinl(x)), static_cast<float>(cosl(x))};
        }
        return t;
    }();
    return table;
}

} // namespace

void CMatrix2D::Snap() {
    a = SnapValue(a);
    b = SnapValue(b);
    tx = SnapValue(tx);
    c = SnapValue(c);
    d = SnapValue(d);
    ty = SnapValue(ty);
}

void CMatrix2D::Translate(float x, float y) {
    // The offset is mapped through the current linear part: after Scale(2, 2), Translate(1, 0)
    // adds 2 to tx.
    tx += a * x + b * y;
    ty += c * x + d * y;
    Snap();
}

void CMatrix2D::Scale(float sx, float sy) {
    a *= sx;
    b *= sy;
    c *= sx;
    d *= sy;
    Snap();
}

void CMatrix2D::RotateSinCos(float s, float k) {
    // Right-multiplies by the rotation [k -s; s k]; the new values are gathered first because each
    // one needs the old a, b, c and d.
    float na = a * k + b * s;
    float nb = b * k - a * s;
    float nc = c * k + d * s;
    float nd = d * k - c * s;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    Snap();
}

void CMatrix2D::Rotate(float radians) {
    RotateSinCos(std::sin(radians), std::cos(radians));
}

void CMatrix2D::RotateDegrees(int32_t degrees) {
    // The angle is symmetric in sign (float multiply and divide are), so sin(-x) = -sin(x) exactly.
    int32_t deg = degrees % 360;
    bool negative = deg < 0;
    const CSinCos& entry = SinCosTable()[negative ? -deg : deg];
    RotateSinCos(negative ? -entry.s : entry.s, entry.k);
}

bool CMatrix2D::Invert() {
    float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) {
        return false;
    }
    CMatrix2D inv;
    inv.a = d / det;
    inv.b = -b / det;
    inv.c = -c / det;
    inv.d = a / det;
    inv.tx = (b * ty - d * tx) / det;
    inv.ty = (c * tx - a * ty) / det;
    // det can be finite and still so small that a quotient overflows, so every result is checked
    // as well.
    if (!std::isfinite(inv.a) || !std::isfinite(inv.b) || !std::isfinite(inv.c) || !std::isfinite(inv.d) ||
        !std::isfinite(inv.tx) || !std::isfinite(inv.ty)) {
        return false;
    }
    *this = inv;
    Snap();
    return true;
}

CMatrix2D::CPointF CMatrix2D::TransformPoint(float x, float y) const {
    return {a * x + b * y + tx, c * x + d * y + ty};
}

bool CMatrix2D::Equals(const CMatrix2D& m) const {
    // The tolerance is absolute, so large translations must match almost exactly.
    return LinearEquals(m) && Near(tx, m.tx) && Near(ty, m.ty);
}

bool CMatrix2D::LinearEquals(const CMatrix2D& m) const {
    return Near(a, m.a) && Near(b, m.b) && Near(c, m.c) && Near(d, m.d);
}

} // namespace vordane
