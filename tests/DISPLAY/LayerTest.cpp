/*
 * Tests the software layer through its factory and a small software scene: how geometry follows
 * the image and clip, which masks are accepted, which dirty flags setters raise, how clones share
 * one image lease, and the exact pixels produced by drawing, opacity, masks, render targets and
 * hit testing. Each test builds its own CSoftwareLayerScene, calls Update before Draw or HitTest,
 * and reads back buffer pixels with scene.Pixel. One test checks that layers from a factory with a
 * byte budget for transformed images draw the same pixels as unlimited ones.
 */
#include "DISPLAY/Layer.h"

#include "GRAPHICS/Software/TransformedImage.h"
#include "LayerSceneFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vordane {
namespace {

using test::CSoftwareLayerScene;
using test::MakeSurface;

// Creates a layer from the scene's factory and returns it as a CLayer, so tests can reach setters
// that ILayer lacks; the dynamic cast yields null for any other layer type.
std::shared_ptr<CLayer> NewLayer(CSoftwareLayerScene& scene) {
    return std::static_pointer_cast<CLayer>(
        std::dynamic_pointer_cast<CLayer>(scene.LayerFactory().CreateLayer()));
}

// Every pixel gets the same value, so Solid(4, 3, kFormatGrey, 0x80) is a uniform 4x3 mask.
std::shared_ptr<CSurface> Solid(int32_t w, int32_t h, int32_t format, uint32_t value) {
    return MakeSurface(w, h, format, [value](int32_t, int32_t) { return value; });
}

// Draws one layer under the root into a cleared 8x8 back buffer.
void DrawAlone(CSoftwareLayerScene& scene, const std::shared_ptr<IDisplayObject>& object) {
    // Clearing first is what lets tests expect 0 wherever the layer did not draw.
    scene.Renderer().Clear();
    // Update must come before Draw; the hit test below shows that Update is what makes the inverse
    // valid.
    object->Update(CMatrix2D(), 255.0f);
    object->Draw(CMatrix2D(), 255.0f);
}

// A fresh layer with no image reports width 0 and right 0, not left - 1.
TEST(LayerTest, FactoryMakesSoftwareLayersOnItsRenderer) {
    CSoftwareLayerScene scene(8, 8);
    std::shared_ptr<ILayer> layer = scene.LayerFactory().CreateLayer();
    auto* software = dynamic_cast<CLayer*>(layer.get());
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->GetRenderer().get(), scene.RendererPointer().get());
    EXPECT_EQ(layer->GetSurface(), nullptr);
    EXPECT_EQ(layer->GetWidth(), 0);
    EXPECT_EQ(layer->GetRight(), 0);
}

// Right and bottom are inclusive edges, so left 10 + width 6 - 1 = 15 and top 20 + height 4 - 1 =
// 23; a clip replaces the image size.
TEST(LayerTest, GeometryFollowsImageOrClip) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(Solid(6, 4, kFormatRgba, 0xFF000000));
    layer->SetLeft(10);
    layer->SetTop(20);
    EXPECT_EQ(layer->GetWidth(), 6);
    EXPECT_EQ(layer->GetHeight(), 4);
    EXPECT_EQ(layer->GetRight(), 15);
    EXPECT_EQ(layer->GetBottom(), 23);
    layer->SetClip(CRect(1, 1, 3, 2, CRect::kCornerAndSize));
    EXPECT_EQ(layer->GetWidth(), 3);
    EXPECT_EQ(layer->GetHeight(), 2);
    // 0,0,1,1 is the "unset" clip: the whole image again.
    layer->SetClip(CRect(0, 0, 1, 1, CRect::kCornerAndSize));
    EXPECT_EQ(layer->GetWidth(), 6);
}

// One case of the mask table; the name also becomes the test's suffix.
struct MaskRow {
    const char* name;
    int32_t imageFormat; // -1: no image
    int32_t maskFormat;
    int32_t maskWidth;
    bool accepted;
};

class LayerMaskTable : public ::testing::TestWithParam<MaskRow> {};

// Accepted rows use a grey mask of the image's 4x3 size over an RGB or RGBA image; a grey image,
// an RGBA mask, width 5 or no image are all refused.
TEST_P(LayerMaskTable, MaskIsTakenOnlyWhenItFits) {
    const MaskRow& row = GetParam();
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    if (row.imageFormat >= 0) {
        layer->SetSurface(Solid(4, 3, row.imageFormat, 0xFFFFFFFF));
    }
    // Flags are cleared first so DIRTY_CONTENT afterwards can only come from SetMask; a refused
    // mask must leave it clear.
    layer->ClearDirtyFlags(DIRTY_CONTENT | DIRTY_TRANSFORM | DIRTY_COLORKEY);
    auto mask = Solid(row.maskWidth, 3, row.maskFormat, 0x80);
    layer->SetMask(mask);
    EXPECT_EQ(layer->GetMask() == mask, row.accepted);
    EXPECT_EQ((layer->GetStoredDirtyFlags() & DIRTY_CONTENT) != 0, row.accepted);
}

INSTANTIATE_TEST_SUITE_P(Rows, LayerMaskTable,
                         ::testing::Values(MaskRow{"GreyOverRgba", kFormatRgba, kFormatGrey, 4, true},
                                           MaskRow{"GreyOverRgb", kFormatRgb, kFormatGrey, 4, true},
                                           MaskRow{"GreyOverGrey", kFormatGrey, kFormatGrey, 4, false},
                                           MaskRow{"RgbaMask", kFormatRgba, kFormatRgba, 4, false},
                                           MaskRow{"OtherSize", kFormatRgba, kFormatGrey, 5, false},
                                           MaskRow{"NoImage", -1, kFormatGrey, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null mask removes the current one, and setting a new image drops the mask too.
TEST(LayerTest, EmptyMaskClearsAndNewImageDropsTheMask) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(Solid(2, 2, kFormatRgb, 0));
    layer->SetMask(Solid(2, 2, kFormatGrey, 9));
    ASSERT_NE(layer->GetMask(), nullptr);
    layer->SetMask(nullptr);
    EXPECT_EQ(layer->GetMask(), nullptr);
    layer->SetMask(Solid(2, 2, kFormatGrey, 9));
    // Cleared so the check below sees only what SetSurface raised: both the content and colour key
    // bits.
    layer->ClearDirtyFlags(DIRTY_CONTENT | DIRTY_COLORKEY);
    layer->SetSurface(Solid(2, 2, kFormatRgb, 0));
    EXPECT_EQ(layer->GetMask(), nullptr);
    EXPECT_EQ(layer->GetStoredDirtyFlags() & (DIRTY_CONTENT | DIRTY_COLORKEY),
              DIRTY_CONTENT | DIRTY_COLORKEY);
}

// Setting the key to its current value raises no bit; a different value does, and is stored as
// given.
TEST(LayerTest, ColorKeySetsItsBitOnlyOnChange) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->ClearDirtyFlags(DIRTY_COLORKEY);
    layer->SetColorKey(0);
    EXPECT_EQ(layer->GetStoredDirtyFlags() & DIRTY_COLORKEY, 0);
    layer->SetColorKey(0x00FF00);
    EXPECT_EQ(layer->GetColorKey(), 0x00FF00u);
    EXPECT_NE(layer->GetStoredDirtyFlags() & DIRTY_COLORKEY, 0);
}

// The image is leased from the scene's store rather than built directly, so the clone's lease
// handling can be checked.
TEST(LayerTest, CloneCopiesFieldsAndSharesOneLease) {
    CSoftwareLayerScene scene(8, 8);
    test::InstallMemoryFiles({{"a.png", test::MakeSolidPng(3, 2, kFormatRgba, 0xFF102030)}});
    auto layer = NewLayer(scene);
    layer->SetSurface(scene.Images().Lease("a.png"));
    ASSERT_NE(layer->GetSurface(), nullptr);
    int clicks = 0;
    layer->SetOnClick([&clicks] { ++clicks; });
    layer->SetClickableThreshold(7);
    layer->SetDraggable(true);
    layer->SetColorKey(0x123456);
    layer->SetLeft(4);
    layer->SetAlpha(99);
    const ISurface* surface = layer->GetSurface().get();

    // The clone shares the same surface object and lease id, and copies the click handler,
    // threshold, drag flag, key, position and alpha.
    auto clone = std::dynamic_pointer_cast<CLayer>(layer->Clone(true));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSurface().get(), surface);
    EXPECT_TRUE(clone->GetSurfaceRef().IsLease());
    EXPECT_EQ(clone->GetSurfaceRef().LeaseId(), layer->GetSurfaceRef().LeaseId());
    EXPECT_EQ(clone->GetClickableThreshold(), 7);
    EXPECT_TRUE(clone->GetDraggable());
    EXPECT_EQ(clone->GetColorKey(), 0x123456u);
    EXPECT_EQ(clone->GetLeft(), 4);
    EXPECT_EQ(clone->GetAlpha(), 99);
    clone->GetOnClick()();
    EXPECT_EQ(clicks, 1);
    // One Load, shared by both copies: released once, when the last copy goes.
    EXPECT_EQ(scene.Images().GetReferenceCount(surface), 1u);
    // With one copy gone the image stays active; after the last one it leaves the active map but
    // stays in the cache map.
    layer.reset();
    EXPECT_EQ(scene.Images().GetActiveMap().count("a.png"), 1u);
    clone.reset();
    EXPECT_TRUE(scene.Images().GetActiveMap().empty());
    EXPECT_EQ(scene.Images().GetCacheMap().count("a.png"), 1u);

    // A clone of a layer that has no image has none either.
    auto blank = std::dynamic_pointer_cast<CLayer>(NewLayer(scene)->Clone(false));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetSurface(), nullptr);
}

// The 2x2 image at (3, 2) covers x 3..4 and y 2..3; one pixel just past each edge must stay 0.
TEST(LayerTest, OpaqueImageLandsAtItsPosition) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(Solid(2, 2, kFormatRgb, 0x112233));
    layer->SetLeft(3);
    layer->SetTop(2);
    DrawAlone(scene, layer);
    EXPECT_EQ(scene.Pixel(3, 2), 0xFF112233u); // the opaque copy also copies the fourth byte
    EXPECT_EQ(scene.Pixel(4, 3), 0xFF112233u);
    EXPECT_EQ(scene.Pixel(2, 2), 0u);
    EXPECT_EQ(scene.Pixel(5, 2), 0u);
    EXPECT_EQ(scene.Pixel(3, 4), 0u);
    EXPECT_EQ(scene.Pixel(3, 1), 0u);
}

TEST(LayerTest, OpacityIsTheProductAlongThePath) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(Solid(1, 1, kFormatRgb, 0x804020));
    layer->SetAlpha(128);
    // Each channel halves: 0x80 * 128 >> 8 = 0x40, 0x40 becomes 0x20 and 0x20 becomes 0x10, while
    // the top byte stays 0.
    DrawAlone(scene, layer);
    // d += a * (s - d) >> 8 with a = 128 over black.
    EXPECT_EQ(scene.Pixel(0, 0), 0x00402010u);

    // The same opacity reached through a container at 128 and the layer at 255.
    auto node = std::make_shared<CVdsLayer>(std::shared_ptr<ILayer>(layer));
    // The layer goes back to full opacity so only the root's 128 applies; 128 * 255 / 255 gives
    // the same result as above.
    layer->SetAlpha(255);
    scene.Root().SetChild("a", node);
    scene.Root().SetAlpha(128);
    // The root's new child and alpha are committed before DrawFore renders the whole scene.
    scene.Root().Commit();
    scene.DrawFore();
    EXPECT_EQ(scene.Pixel(0, 0), 0x00402010u);
}

TEST(LayerTest, MaskValueBecomesTheAlpha) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(Solid(2, 1, kFormatRgb, 0xFFFFFF));
    layer->SetMask(MakeSurface(2, 1, kFormatGrey, [](int32_t x, int32_t) { return x == 0 ? 255u : 0u; }));
    ASSERT_NE(layer->GetMask(), nullptr);
    DrawAlone(scene, layer);
    // Alpha (255 * (255 + 1)) >> 8 = 255 blends d += (s - d) * A >> 8 = 254; mask 0 leaves the pixel.
    EXPECT_EQ(scene.Pixel(0, 0), 0x00FEFEFEu);
    // Unlike the opaque copy, this blended result leaves the top byte at 0.
    EXPECT_EQ(scene.Pixel(1, 0), 0u);
}

TEST(LayerTest, LayerDrawsIntoTheCurrentRenderTarget) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(Solid(1, 1, kFormatRgb, 0x0000FF));
    CSurface target;
    // Init returning false counts as success here.
    ASSERT_FALSE(target.Init(4, 4, kFormatRgb, kUsageRenderTarget));
    scene.Renderer().Clear();
    scene.Renderer().SetRenderTarget(&target);
    layer->Update(CMatrix2D(), 255.0f);
    layer->Draw(CMatrix2D(), 255.0f);
    // The target is reset so later drawing goes to the back buffer again; that buffer must still
    // be 0 at (0, 0).
    scene.Renderer().SetRenderTarget(nullptr);
    EXPECT_EQ(target.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(scene.Pixel(0, 0), 0u);
}

TEST(LayerTest, SingularWorldMatrixIsNeitherDrawnNorHit) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(Solid(4, 4, kFormatRgb, 0xFFFFFF));
    layer->SetLeft(2);
    layer->SetXScale(1); // 1/65536, and the parent the same: a = 2^-32 snaps to 0
    CMatrix2D parent;
    parent.Scale(1.0f / 65536.0f, 1.0f);
    scene.Renderer().Clear();
    layer->Update(parent, 255.0f);
    layer->Draw(parent, 255.0f);
    // The world matrix has no inverse, so the layer marks it invalid and neither draws any of the
    // 64 pixels nor answers a hit.
    EXPECT_FALSE(layer->IsInverseValid());
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(scene.Pixel(x, y), 0u) << x << "," << y;
        }
    }
    EXPECT_FALSE(layer->HitTest(0, 0).has_value());
}

// A rotated 20x20 layer at (6 + i, 4), its image made from the index.
std::shared_ptr<CLayer> RotatedLayer(ILayerFactory& factory, int i) {
    // Pixel channels stay within a byte for every index up to 11: red up to 19 * 12 + 11 = 239,
    // green up to 228, blue up to 99, with alpha 0x80.
    auto layer = std::dynamic_pointer_cast<CLayer>(factory.CreateLayer());
    layer->SetSurface(MakeSurface(20, 20, kFormatRgba, [i](int32_t x, int32_t y) {
        return 0x80000000u | uint32_t(x * 12 + i) << 16 | uint32_t(y * 12) << 8 | uint32_t(i * 9);
    }));
    layer->SetLeft(6 + i);
    layer->SetTop(4);
    layer->SetRotate(30);
    return layer;
}

// One layer drawn alone gives the size of a single cached transformed image, and the budget then
// holds only three of them.
TEST(LayerTest, FactoryLayersAndTheirPagesShareOneTransformedImageBudget) {
    CSoftwareLayerScene alone(32, 32);
    auto probe = RotatedLayer(alone.LayerFactory(), 0);
    DrawAlone(alone, probe);
    ASSERT_NE(dynamic_cast<const CTransformedImage&>(probe->GetLayerImage()).GetCacheSurface(), nullptr);
    const uint64_t one =
        dynamic_cast<const CTransformedImage&>(probe->GetLayerImage()).GetCacheSurface()->GetByteSize();

    CSoftwareLayerScene limited(32, 32), unlimited(32, 32);
    auto budget = std::make_shared<CTransformedImageBudget>(3 * one);
    CLayerFactory budgeted(limited.RendererPointer(), MakeTransformedImages(budget));
    // The twelve layers differ in content and position, so the limited scene cannot hold all their
    // transformed images at once.
    for (int i = 0; i < 12; ++i) {
        const std::string name = std::to_string(i);
        limited.Root().SetChild(
            name, std::make_shared<CVdsLayer>(std::shared_ptr<ILayer>(RotatedLayer(budgeted, i))));
        unlimited.Root().SetChild(name, std::make_shared<CVdsLayer>(std::shared_ptr<ILayer>(
                                            RotatedLayer(unlimited.LayerFactory(), i))));
    }
    limited.Root().Commit();
    unlimited.Root().Commit();
    // Over three frames the kept bytes stay within the budget but above 0, and every pixel matches
    // the scene without a limit.
    for (int frame = 0; frame < 3; ++frame) {
        limited.DrawFore();
        unlimited.DrawFore();
        EXPECT_LE(budget->GetKeptBytes(), 3 * one);
        EXPECT_GT(budget->GetKeptBytes(), 0u);
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                ASSERT_EQ(limited.Pixel(x, y), unlimited.Pixel(x, y)) << x << "," << y;
            }
        }
    }
}

// Image column 0 has alpha 0x10 and column 1 has 0xF0; at left 1 they fall on screen x 1 and 2,
// and x 3 is past the image.
TEST(LayerTest, HitTestHonoursTheClickableThreshold) {
    CSoftwareLayerScene scene(8, 8);
    auto layer = NewLayer(scene);
    layer->SetSurface(MakeSurface(2, 1, kFormatRgba,
                                  [](int32_t x, int32_t) { return x == 0 ? 0x10000000u : 0xF0000000u; }));
    layer->SetLeft(1);
    layer->Update(CMatrix2D(), 255.0f);
    ASSERT_TRUE(layer->IsInverseValid());
    EXPECT_TRUE(layer->HitTest(1, 0).has_value());
    EXPECT_TRUE(layer->HitTest(2, 0).has_value());
    EXPECT_FALSE(layer->HitTest(3, 0).has_value());
    // At threshold 0x80 the 0x10 pixel no longer counts, while the 0xF0 pixel still hits and
    // reports local x 1.
    layer->SetClickableThreshold(0x80);
    EXPECT_FALSE(layer->HitTest(1, 0).has_value());
    ASSERT_TRUE(layer->HitTest(2, 0).has_value());
    EXPECT_EQ(layer->HitTest(2, 0)->GetX(), 1);
    // A clip beyond the image: the part outside the image is never hit.
    layer->SetClickableThreshold(0);
    // This clip starts at image column 1 and is 3 wide, past the 2-wide image; only its first
    // column lies over image pixels.
    layer->SetClip(CRect(1, 0, 3, 1, CRect::kCornerAndSize));
    // Update runs again after the clip change, before the hit tests use it.
    layer->Update(CMatrix2D(), 255.0f);
    EXPECT_TRUE(layer->HitTest(1, 0).has_value());
    EXPECT_FALSE(layer->HitTest(2, 0).has_value());
}

} // namespace
} // namespace vordane
