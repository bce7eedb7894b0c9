/*
 * Tests the surface's allocation, pixel access and change tracking. Init checks the format and the
 * size limits, leaves the surface empty on failure, and gives zeroed pixels in rows without
 * padding. Reads outside the image are refused. Fill stores a packed value in little-endian byte
 * order, cut down to the pixel width of the format. Each change raises a generation counter, and
 * Lock, MarkDirty and Unlock record the last changed rectangle. CheckedImageBytes works out sizes
 * that cannot wrap.
 */
#include "GRAPHICS/Surface.h"
#include "GRAPHICS/SurfaceLimits.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

struct InitRow {
    const char* name;
    int32_t width, height, format;
    bool fails;
    uint64_t bytes;
};

TEST(SurfaceTest, InitChecksFormatAndSizeLimits) {
    // The limits are a side of at most 16384 pixels and at most 512 MiB of pixels. 16384 × 8192 ×
    // 4 bytes fits exactly. 11586 × 11586 × 4 = 536941584 passes the side check but fails the byte
    // limit. A 0 × 0 surface is accepted with no pixels at all.
    const InitRow rows[] = {
        {"Empty", 0, 0, 2, false, 0},
        {"NegativeWidth", -1, 5, 2, true, 0},
        {"NegativeHeight", 5, -1, 2, true, 0},
        {"SideTooLong", 16385, 1, 2, true, 0},
        {"ExactlyTheByteLimit", 16384, 8192, 2, false, 512ull << 20},
        {"JustOverTheByteLimit", 11586, 11586, 2, true, 0},
        {"GreyUsesOneByte", 16384, 16384, 0, false, 256ull << 20},
        {"UnknownFormat", 4, 4, 3, true, 0},
        {"NegativeFormat", 4, 4, -1, true, 0},
    };
    for (const InitRow& row : rows) {
        SCOPED_TRACE(row.name);
        CSurface surface;
        EXPECT_EQ(surface.Init(row.width, row.height, row.format, 0), row.fails);
        EXPECT_EQ(surface.GetByteSize(), row.bytes);
        // A surface that failed or has no bytes must have no row 0. Otherwise the last row must
        // exist.
        if (row.fails || row.bytes == 0) {
            EXPECT_EQ(surface.GetRow(0), nullptr);
        } else {
            EXPECT_NE(surface.GetRow(row.height - 1), nullptr);
        }
    }
}

// A failed Init (unknown format 7) throws away the earlier 4 × 4 pixels instead of keeping them,
// and resets the size to zero.
TEST(SurfaceTest, FailedInitReleasesPreviousPixels) {
    CSurface surface;
    ASSERT_FALSE(surface.Init(4, 4, kFormatRgba, 0));
    EXPECT_TRUE(surface.Init(4, 4, 7, 0));
    EXPECT_EQ(surface.GetRow(0), nullptr);
    EXPECT_EQ(surface.GetWidth(), 0);
    EXPECT_EQ(surface.GetByteSize(), 0u);
}

// Three pixels take 12 bytes per row in this format, so each pixel takes four bytes, and row 1
// starts right where row 0 ends.
TEST(SurfaceTest, FreshPixelsAreZeroAndPitchHasNoPadding) {
    CSurface surface;
    ASSERT_FALSE(surface.Init(3, 2, kFormatRgb, kUsageRenderTarget));
    EXPECT_EQ(surface.GetPitch(), 12);
    EXPECT_EQ(surface.GetUsage(), kUsageRenderTarget);
    EXPECT_EQ(surface.GetRow(1) - surface.GetRow(0), 12);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(surface.GetPixel(x, 1), 0u);
    }
}

// GetPixel reports 0xFFFFFFFF for a place outside the image, so the fill uses 0x80FFFFFF to tell a
// real pixel apart from that value. A failed TryGetPixel leaves its output at 123.
TEST(SurfaceTest, RowsAndPixelsOutsideTheImageAreUnavailable) {
    CSurface surface;
    ASSERT_FALSE(surface.Init(2, 2, kFormatRgba, 0));
    surface.Fill(0x80FFFFFF);
    uint32_t value = 123;
    EXPECT_EQ(surface.GetRow(-1), nullptr);
    EXPECT_EQ(surface.GetRow(2), nullptr);
    EXPECT_EQ(surface.GetPixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(surface.GetPixel(0, -1), 0xFFFFFFFFu);
    EXPECT_FALSE(surface.TryGetPixel(-1, 0, value));
    EXPECT_FALSE(surface.TryGetPixel(0, 2, value));
    EXPECT_EQ(value, 123u);
    EXPECT_TRUE(surface.TryGetPixel(1, 1, value));
    EXPECT_EQ(value, 0x80FFFFFFu);
}

// 0xAABBCCDD is stored as DD CC BB AA, the least significant byte first. A grey pixel keeps only
// DD.
TEST(SurfaceTest, FillStoresPackedValueInByteOrder) {
    CSurface rgba, grey;
    ASSERT_FALSE(rgba.Init(2, 1, kFormatRgba, 0));
    ASSERT_FALSE(grey.Init(2, 1, kFormatGrey, 0));
    rgba.Fill(0xAABBCCDD);
    grey.Fill(0xAABBCCDD);
    const uint8_t* p = rgba.GetRow(0);
    EXPECT_EQ(p[0], 0xDD);
    EXPECT_EQ(p[1], 0xCC);
    EXPECT_EQ(p[2], 0xBB);
    EXPECT_EQ(p[3], 0xAA);
    EXPECT_EQ(rgba.GetPixel(1, 0), 0xAABBCCDDu);
    EXPECT_EQ(grey.GetPixel(1, 0), 0xDDu);
    rgba.Clear();
    EXPECT_EQ(rgba.GetPixel(1, 0), 0u);
}

// Init, Fill and Clear each raise the generation, while const reads do not. Nested locks raise it
// only at the outermost Unlock, and a lock without MarkDirty records the whole 8 × 8 surface as
// changed.
TEST(SurfaceTest, EveryChangeBumpsTheGenerationAndReadsDoNot) {
    CSurface surface;
    uint64_t g = surface.GetGeneration();
    ASSERT_FALSE(surface.Init(8, 8, kFormatRgba, 0));
    EXPECT_GT(surface.GetGeneration(), g);
    g = surface.GetGeneration();
    surface.Fill(1);
    EXPECT_EQ(surface.GetGeneration(), g + 1);
    surface.Clear();
    EXPECT_EQ(surface.GetGeneration(), g + 2);
    const CSurface& view = surface;
    (void)view.GetRow(3);
    (void)view.GetPixel(1, 1);
    EXPECT_EQ(surface.GetGeneration(), g + 2);
    surface.Lock();
    surface.Lock(); // nested locks bump once
    surface.GetRow(0)[0] = 9;
    surface.Unlock();
    EXPECT_EQ(surface.GetGeneration(), g + 2);
    surface.Unlock();
    EXPECT_EQ(surface.GetGeneration(), g + 3);
    EXPECT_EQ(surface.GetLastChange(), (CPixelRect{0, 0, 8, 8}));
}

// {2,3,4,1} covers x 2..6 and y 3..4. {10,14,20,20} is cut to x 10..16 and y 14..16. Their union,
// x 2..16 and y 3..16, is {2,3,14,13}.
TEST(SurfaceTest, MarkDirtyNarrowsTheLastChange) {
    CSurface surface;
    ASSERT_FALSE(surface.Init(16, 16, kFormatGrey, 0));
    surface.Lock();
    surface.MarkDirty({2, 3, 4, 1});
    surface.MarkDirty({10, 14, 20, 20}); // clipped to the surface, then joined
    surface.Unlock();
    EXPECT_EQ(surface.GetLastChange(), (CPixelRect{2, 3, 14, 13}));
}

// Both oversized products are rejected with no value, while the largest accepted size, 16384 ×
// 8192 × 4 = 536870912, comes back exactly.
TEST(SurfaceTest, CheckedImageBytesCannotWrap) {
    EXPECT_FALSE(CheckedImageBytes(40000, 40000, 4).has_value());
    EXPECT_FALSE(CheckedImageBytes(INT64_MAX, 2, 4).has_value());
    EXPECT_EQ(CheckedImageBytes(16384, 8192, 4), std::optional<uint64_t>(536870912));
}

} // namespace
} // namespace vordane
