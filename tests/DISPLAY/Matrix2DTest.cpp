/*
 * Checks CMatrix2D, a 2D affine matrix whose constructor takes a, b, tx, c, d, ty in that order,
 * by exact component values after chains of operations. The table test starts each row from a
 * default identity matrix, runs its lambda and compares all six fields. The rows show composition
 * order, snapping of near-zero results, and Invert refusing singular input. Other tests check the
 * point mapping of a rotation, degree rotation against radian rotation, Equals against
 * LinearEquals, and Invert refusing an overflowed matrix.
 */
#include "DISPLAY/Matrix2D.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace vordane {
namespace {

// One table case: a label printed on failure, an operation applied to an identity matrix, and the
// six components it must yield.
struct MatrixRow {
    const char* name;
    std::function<void(CMatrix2D&)> op;
    CMatrix2D expected;
};

TEST(Matrix2DTest, OperationsGiveExactComponents) {
    const MatrixRow rows[] = {
        {"identity", [](CMatrix2D&) {}, CMatrix2D(1, 0, 0, 0, 1, 0)},
        {"translate", [](CMatrix2D& m) { m.Translate(3, -4); }, CMatrix2D(1, 0, 3, 0, 1, -4)},
        {"scale then translate scales the move",
         [](CMatrix2D& m) {
             m.Scale(2, 3);
             // Translate acts in the already scaled frame: tx = 2 * 5 = 10 and ty = 3 * 7 = 21.
             m.Translate(5, 7);
         },
         CMatrix2D(2, 0, 10, 0, 3, 21)},
        {"translate then scale keeps the move",
         [](CMatrix2D& m) {
             m.Translate(5, 7);
             // Scaling after the move changes only a and d, so tx and ty stay 5 and 7.
             m.Scale(2, 3);
         },
         CMatrix2D(2, 0, 5, 0, 3, 7)},
        {"rotate 90 snaps", [](CMatrix2D& m) { m.RotateDegrees(90); }, CMatrix2D(0, -1, 0, 1, 0, 0)},
        {"rotate -90 snaps", [](CMatrix2D& m) { m.RotateDegrees(-90); }, CMatrix2D(0, 1, 0, -1, 0, 0)},
        {"rotate 180 snaps", [](CMatrix2D& m) { m.RotateDegrees(180); }, CMatrix2D(-1, 0, 0, 0, -1, 0)},
        {"radians 90 snaps", [](CMatrix2D& m) { m.Rotate(3.1415927f / 2); }, CMatrix2D(0, -1, 0, 1, 0, 0)},
        {"scale back to one",
         [](CMatrix2D& m) {
             m.Scale(0.5f, 4);
             m.Scale(2, 0.25f);
         },
         CMatrix2D(1, 0, 0, 0, 1, 0)},
        {"invert translate scale",
         [](CMatrix2D& m) {
             m.Translate(10, 20);
             m.Scale(2, 4);
             // Inverse of a = 2, tx = 10, d = 4, ty = 20: a = 1/2, d = 1/4, tx = -10 / 2 = -5, ty
             // = -20 / 4 = -5.
             EXPECT_TRUE(m.Invert());
         },
         CMatrix2D(0.5f, 0, -5, 0, 0.25f, -5)},
        {"singular stays unchanged",
         [](CMatrix2D& m) {
             m.Translate(3, 4);
             m.Scale(0, 1);
             // With a = 0 the determinant is 0; the expected row is the matrix before the call, so
             // a failed Invert leaves every field as it was.
             EXPECT_FALSE(m.Invert());
         },
         CMatrix2D(0, 0, 3, 0, 1, 4)},
        {"tiny scale snaps to singular",
         [](CMatrix2D& m) {
             // Two scales give 1e-8 in a and d, which the expected row requires to be exactly
             // zero, so the matrix is singular and Invert returns false.
             m.Scale(1e-4f, 1e-4f);
             m.Scale(1e-4f, 1e-4f);
             EXPECT_FALSE(m.Invert());
         },
         CMatrix2D(0, 0, 0, 0, 0, 0)},
    };
    for (const auto& row : rows) {
        CMatrix2D m;
        row.op(m);
        // Exact float equality, not a tolerance: the snapped rows need true zeros and ones.
        EXPECT_EQ(m.a, row.expected.a) << row.name;
        EXPECT_EQ(m.b, row.expected.b) << row.name;
        EXPECT_EQ(m.tx, row.expected.tx) << row.name;
        EXPECT_EQ(m.c, row.expected.c) << row.name;
        EXPECT_EQ(m.d, row.expected.d) << row.name;
        EXPECT_EQ(m.ty, row.expected.ty) << row.name;
    }
}

TEST(Matrix2DTest, RotationIsClockwiseOnScreenAndTablesMatchLibm) {
    CMatrix2D m;
    m.RotateDegrees(90);
    // With a = 0, b = -1, c = 1, d = 0, point (1, 0) maps to (a, c) = (0, 1).
    auto p = m.TransformPoint(1, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 1); // x axis turns onto y (downwards): clockwise
    // Stepping by 7 from -359 covers negative angles and angles off the right-angle multiples;
    // only a and c are compared, since b and d mirror them in the rotation rows above.
    for (int deg = -359; deg <= 359; deg += 7) {
        CMatrix2D table;
        table.RotateDegrees(deg);
        CMatrix2D lib;
        lib.Rotate(static_cast<float>(deg) * 3.1415927f / 180.0f);
        EXPECT_NEAR(table.a, lib.a, 2 * FLT_EPSILON) << deg;
        EXPECT_NEAR(table.c, lib.c, 2 * FLT_EPSILON) << deg;
    }
}

TEST(Matrix2DTest, EqualsUsesEpsilonAndLinearEqualsIgnoresTranslation) {
    CMatrix2D a;
    CMatrix2D b;
    b.a = 1 + FLT_EPSILON / 2;
    EXPECT_TRUE(a.Equals(b));
    // A difference of twice FLT_EPSILON is outside the tolerance of both Equals and LinearEquals.
    b.a = 1 + 2 * FLT_EPSILON;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(a.LinearEquals(b));
    CMatrix2D t;
    t.Translate(5, 0);
    EXPECT_FALSE(a.Equals(t));
    // LinearEquals leaves tx and ty out, so a pure translation matches the identity; HasLinearPart
    // stays false until the scale changes a.
    EXPECT_TRUE(a.LinearEquals(t));
    EXPECT_FALSE(t.HasLinearPart());
    t.Scale(2, 1);
    EXPECT_TRUE(t.HasLinearPart());
}

TEST(Matrix2DTest, NonFiniteInverseIsRefused) {
    CMatrix2D m;
    m.Scale(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    // FLT_MAX times 4 is infinity in a and d; Invert must refuse and leave both as they were.
    m.Scale(4, 4); // overflows to inf
    CMatrix2D before = m;
    EXPECT_FALSE(m.Invert());
    EXPECT_EQ(m.a, before.a);
    EXPECT_EQ(m.d, before.d);
}

} // namespace
} // namespace vordane
