/*
 * Tests CRect and CPoint: how edge setters trade a rectangle's size against its opposite edge, how
 * the corners and corner-and-size forms relate, and where arithmetic saturates at the int32 range.
 * Right and bottom are inclusive, so right = left + width - 1.
 */
#include "DISPLAY/Geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace vordane {
namespace {

struct RectRow {
    const char* name;
    std::function<void(CRect&)> edit;
    int32_t left, top, width, height, right, bottom;
};

// Starting from 10,20,30,40: SetLeft(0, true) moves right to 29, while SetLeftKeepRight(0) grows
// width to 40. SetRight(100, true) puts left at 100 - 30 + 1 = 71.
TEST(GeometryTest, RectSettersKeepEdgesAndSizesInStep) {
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const RectRow rows[] = {
        {"none", [](CRect&) {}, 10, 20, 30, 40, 39, 59},
        {"left keeps size", [](CRect& r) { r.SetLeft(0, true); }, 0, 20, 30, 40, 29, 59},
        {"left keeps right", [](CRect& r) { r.SetLeftKeepRight(0); }, 0, 20, 40, 40, 39, 59},
        {"top keeps size", [](CRect& r) { r.SetTop(0, true); }, 10, 0, 30, 40, 39, 39},
        {"top keeps bottom", [](CRect& r) { r.SetTopKeepBottom(0); }, 10, 0, 30, 60, 39, 59},
        {"right keeps size", [](CRect& r) { r.SetRight(100, true); }, 71, 20, 30, 40, 100, 59},
        {"right keeps left", [](CRect& r) { r.SetRightKeepLeft(100); }, 10, 20, 91, 40, 100, 59},
        {"bottom keeps size", [](CRect& r) { r.SetBottom(100, true); }, 10, 61, 30, 40, 39, 100},
        {"bottom keeps top", [](CRect& r) { r.SetBottomKeepTop(100); }, 10, 20, 30, 81, 39, 100},
        {"width", [](CRect& r) { r.SetWidth(5); }, 10, 20, 5, 40, 14, 59},
        {"height", [](CRect& r) { r.SetHeight(0); }, 10, 20, 30, 0, 39, 19},
        {"width saturates", [](CRect& r) { r.SetWidth(kMax); }, 10, 20, kMax, 40, kMax, 59},
        {"left far right saturates width",
         [&](CRect& r) {
             r.SetRightKeepLeft(kMax);
             r.SetLeftKeepRight(kMin);
         },
         kMin, 20, kMax, 40, kMax, 59},
    };
    for (const auto& row : rows) {
        CRect r(10, 20, 30, 40, CRect::kCornerAndSize);
        row.edit(r);
        EXPECT_EQ(r.GetLeft(), row.left) << row.name;
        EXPECT_EQ(r.GetTop(), row.top) << row.name;
        EXPECT_EQ(r.GetWidth(), row.width) << row.name;
        EXPECT_EQ(r.GetHeight(), row.height) << row.name;
        EXPECT_EQ(r.GetRight(), row.right) << row.name;
        EXPECT_EQ(r.GetBottom(), row.bottom) << row.name;
    }
}

TEST(GeometryTest, RectFormsAndEquality) {
    CRect corners(1, 2, 10, 20, CRect::kCorners);
    EXPECT_EQ(corners.GetWidth(), 10);
    // In the corners form, height is 20 - 2 + 1 = 19, and the area is 10 * 19 = 190.
    EXPECT_EQ(corners.GetHeight(), 19);
    EXPECT_EQ(corners.Area(), 190);
    EXPECT_EQ(corners, CRect(1, 2, 10, 19, CRect::kCornerAndSize));
    EXPECT_EQ(corners.GetX(), 1);
    EXPECT_EQ(corners.GetY(), 2);
    // 0,0,1,1 has right = bottom = 0, so it equals the unset rectangle.
    EXPECT_FALSE(CRect(0, 0, 1, 1, CRect::kCornerAndSize).IsSet());
    EXPECT_FALSE(CRect().IsSet());
    // Here right = bottom = -1, which differs from the unset rectangle, so a zero-size clip still
    // counts as set.
    EXPECT_TRUE(CRect(0, 0, 0, 0, CRect::kCornerAndSize).IsSet());
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    CRect huge(kMax, kMax, kMax, kMax, CRect::kCornerAndSize);
    EXPECT_EQ(huge.GetRight(), kMax);
    // Area is returned as int64_t, so kMax squared does not overflow.
    EXPECT_EQ(huge.Area(), int64_t{kMax} * kMax);
    CPoint p;
    EXPECT_EQ(p, CPoint(0, 0));
    p.SetX(-1);
    p.SetY(-1);
    EXPECT_EQ(p, CPoint(-1, -1));
}

} // namespace
} // namespace vordane
