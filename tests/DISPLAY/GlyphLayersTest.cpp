#include "DISPLAY/GlyphLayers.h"

#include "DISPLAY/LayerSceneFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::CSoftwareLayerScene;

constexpr uint32_t kRed = 0xFFFF0000u;

// The object at a dotted path of the fore page (the page on the screen), or null.
std::shared_ptr<IDisplayObject> ForeChild(const CProgressiveDisplayObjectSet& node, const std::string& path) {
    const size_t dot = path.find('.');
    const auto& children = node.GetForeChildren();
    auto it = children.find(path.substr(0, dot));
    if (it == children.end()) {
        return nullptr;
    }
    if (dot == std::string::npos) {
        return it->second;
    }
    auto* set = dynamic_cast<const CProgressiveDisplayObjectSet*>(it->second.get());
    return set ? ForeChild(*set, path.substr(dot + 1)) : nullptr;
}

// A visible 4 x 4 red image layer at (10, 10).
std::shared_ptr<CVdsLayer> MakeGlyph(CSoftwareLayerScene& scene) {
    std::shared_ptr<ILayer> layer = scene.LayerFactory().CreateLayer();
    layer->SetSurface(test::MakeSurface(4, 4, kFormatRgb, [](int32_t, int32_t) { return kRed; }));
    layer->SetLeft(10);
    layer->SetTop(10);
    return std::make_shared<CVdsLayer>(std::move(layer));
}

// What a page holds under the glyph's id after the glyph went back.
enum Holds { kNothing, kTheGlyph, kTheNewLayer };

struct Row {
    const char* name;
    std::string id;
    bool committed; // the glyph was on the screen (fore page) before it was taken out
    std::function<void(CSoftwareLayerScene&, const std::shared_ptr<CVdsLayer>& newLayer)> meanwhile;
    Holds back;
    Holds fore;
};

TEST(GlyphLayers, DetachAndReattachOverBothPages) {
    const auto nothing = [](CSoftwareLayerScene&, const std::shared_ptr<CVdsLayer>&) {};
    const std::vector<Row> rows = {
        {"shown glyph returns to both pages", "g", true, nothing, kTheGlyph, kTheGlyph},
        {"glyph of the back page returns there alone", "g", false, nothing, kTheGlyph, kNothing},
        {"nested id", "a.b.g", true, nothing, kTheGlyph, kTheGlyph},
        {"commit meanwhile: back on both pages", "g", true, [](auto& s, auto&) { s.Root().Commit(); },
         kTheGlyph, kTheGlyph},
        {"commit of a back-page glyph meanwhile", "g", false, [](auto& s, auto&) { s.Root().Commit(); },
         kTheGlyph, kTheGlyph},
        {"deleted meanwhile: stays out", "g", true, [](auto& s, auto&) { s.Root().SetChild("g", nullptr); },
         kNothing, kNothing},
        {"deleted and committed meanwhile", "g", true,
         [](auto& s, auto&) {
             s.Root().SetChild("g", nullptr);
             s.Root().Commit();
         },
         kNothing, kNothing},
        {"id given to a new layer: it keeps it", "g", true,
         [](auto& s, auto& n) {
             s.Root().SetChild("g", nullptr);
             s.Root().SetChild("g", n);
         },
         kTheNewLayer, kNothing},
        {"new layer committed meanwhile", "g", true,
         [](auto& s, auto& n) {
             s.Root().SetChild("g", n);
             s.Root().Commit();
         },
         kTheNewLayer, kTheNewLayer},
        {"ancestor deleted meanwhile", "a.g", true, [](auto& s, auto&) { s.Root().SetChild("a", nullptr); },
         kNothing, kNothing},
        {"ancestor replaced by an image layer", "a.g", true,
         [](auto& s, auto& n) { s.Root().SetChild("a", n); }, kNothing, kNothing},
        {"tree reset meanwhile", "g", true, [](auto& s, auto&) { s.ResetRoot(); }, kNothing, kNothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSoftwareLayerScene scene(32, 32);
        CGlyphLayers glyphs(scene);
        std::shared_ptr<CVdsLayer> glyph = MakeGlyph(scene);
        std::shared_ptr<CVdsLayer> newLayer = MakeGlyph(scene);
        scene.Root().SetChild(row.id, glyph);
        if (row.committed) {
            scene.Root().Commit();
        }
        ASSERT_EQ(glyphs.Find(row.id), glyph);

        std::shared_ptr<IDisplayObject> detached = glyphs.Detach(row.id);
        ASSERT_EQ(detached, glyph);
        // Out of both pages: the fore page no longer draws it where it was.
        EXPECT_NE(scene.Root().GetChild(row.id), glyph);
        EXPECT_EQ(ForeChild(scene.Root(), row.id), nullptr);
        scene.DrawFore();
        EXPECT_NE(scene.Pixel(11, 11), kRed);

        row.meanwhile(scene, newLayer);
        glyphs.Reattach(row.id, detached);
        detached.reset();

        const auto expected = [&](Holds holds) -> std::shared_ptr<IDisplayObject> {
            return holds == kTheGlyph ? glyph : holds == kTheNewLayer ? newLayer : nullptr;
        };
        EXPECT_EQ(scene.Root().GetChild(row.id), expected(row.back));
        EXPECT_EQ(ForeChild(scene.Root(), row.id), expected(row.fore));
        scene.DrawFore();
        EXPECT_EQ(scene.Pixel(11, 11) == kRed, row.fore != kNothing);
    }
}

TEST(GlyphLayers, MissingIdsAndRepeatedCalls) {
    CSoftwareLayerScene scene(32, 32);
    CGlyphLayers glyphs(scene);
    EXPECT_EQ(glyphs.Find("g"), nullptr);
    EXPECT_EQ(glyphs.Detach("g"), nullptr);
    std::shared_ptr<CVdsLayer> glyph = MakeGlyph(scene);
    // A layer never taken out is not put anywhere.
    glyphs.Reattach("g", glyph);
    EXPECT_EQ(scene.Root().GetChild("g"), nullptr);

    scene.Root().SetChild("g", glyph);
    scene.Root().Commit();
    ASSERT_EQ(glyphs.Detach("g"), glyph);
    // The id now holds only a hidden stand-in, which is not handed out as a glyph.
    EXPECT_EQ(glyphs.Detach("g"), nullptr);
    std::shared_ptr<IDisplayObject> standIn = scene.Root().GetChild("g");
    ASSERT_NE(standIn, nullptr);
    EXPECT_FALSE(standIn->GetVisible());
    // Paths through it stop as they would at the glyph.
    scene.Root().SetChild("g.child", MakeGlyph(scene));
    EXPECT_EQ(scene.Root().GetChild("g.child"), nullptr);
    glyphs.Reattach("g", glyph);
    EXPECT_EQ(scene.Root().GetChild("g"), glyph);
    EXPECT_EQ(ForeChild(scene.Root(), "g"), glyph);
    // Once back, a second reattach changes nothing.
    scene.Root().SetChild("g", nullptr);
    glyphs.Reattach("g", glyph);
    EXPECT_EQ(scene.Root().GetChild("g"), nullptr);
}

// The fore-page edit the glyph layers rely on.
TEST(GlyphLayers, ReplaceForeChildLeavesTheBackPage) {
    CSoftwareLayerScene scene(32, 32);
    std::shared_ptr<CVdsLayer> a = MakeGlyph(scene);
    std::shared_ptr<CVdsLayer> b = MakeGlyph(scene);
    CVdsLayer& root = scene.Root();
    root.SetChild("c.x", a);
    root.Commit();
    // Only where the fore page holds the expected object.
    EXPECT_FALSE(root.ReplaceForeChild("c.x", b.get(), nullptr));
    EXPECT_FALSE(root.ReplaceForeChild("c.y", a.get(), nullptr));
    EXPECT_FALSE(root.ReplaceForeChild("d.x", nullptr, b));   // containers are never created
    EXPECT_FALSE(root.ReplaceForeChild("c.x.z", nullptr, b)); // through an image layer
    EXPECT_TRUE(root.ReplaceForeChild("c.x", a.get(), nullptr));
    EXPECT_EQ(ForeChild(root, "c.x"), nullptr);
    EXPECT_EQ(root.GetChild("c.x"), a);
    EXPECT_TRUE(root.ReplaceForeChild("c.y", nullptr, b));
    EXPECT_EQ(ForeChild(root, "c.y"), b);
    EXPECT_EQ(root.GetChild("c.y"), nullptr);
    // A commit makes the back page the fore page again.
    root.Commit();
    EXPECT_EQ(ForeChild(root, "c.x"), a);
    EXPECT_EQ(ForeChild(root, "c.y"), nullptr);
}

} // namespace
} // namespace vordane
