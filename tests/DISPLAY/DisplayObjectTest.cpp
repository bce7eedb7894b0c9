/*
 * Exercises CDisplayObject end to end: turning property text into values, dirty-flag bookkeeping,
 * passing flags and matrices from parent to child, the local transform, cloning, saturating edges,
 * and mapping screen points to content pixels. Most tests start from a fresh object. An Update
 * followed by a Draw leaves its stored dirty flags at 0, so any later bits come only from the step
 * under test. CRecordingObject and Tree capture what each pass receives. A final test checks that
 * changes which alter the picture move the global ScreenRevision counter.
 */
#include "DISPLAY/DisplayObject.h"
#include "GRAPHICS/ScreenRevision.h"
#include "GRAPHICS/Surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vordane {
namespace {

using Params = std::map<std::string, std::string>;
// Expected results for saturation, where a computed edge or scale would pass the int32 range.
const int32_t kMax = std::numeric_limits<int32_t>::max();
const int32_t kMin = std::numeric_limits<int32_t>::min();

// The reader returns int64_t so that int32 getters, booleans and enum-like modes can all be
// compared against one expected column.
struct PropertyRow {
    const char* name;
    std::vector<Params> steps; // applied in turn to a fresh object
    std::function<int64_t(const CDisplayObject&)> read;
    int64_t expected;
};

int64_t XScale(const CDisplayObject& o) {
    return o.GetXScale();
}
int64_t Rotate(const CDisplayObject& o) {
    return o.GetRotate();
}

// Scale percents become 16.16 fixed point, truncated toward zero: 33 gives 33*65536/100 =
// 21626.88, stored as 21626. 3276799 gives 2147482992, and 3276800 would be 2^31, so it clamps to
// kMax. Rotation keeps the sign of C++ %: 370 gives 10, -450 gives -90. Reversex is false only for
// the exact text "0". Layermode names are case-sensitive, and a numeric text leaves the mode at 0.
// A clip needs exactly four comma fields.
TEST(DisplayPropertiesTest, TableOfParameterTexts) {
    auto clipLeft = [](const CDisplayObject& o) -> int64_t { return o.GetClip().GetLeft(); };
    auto clipSet = [](const CDisplayObject& o) -> int64_t { return o.GetClip().IsSet(); };
    auto mode = [](const CDisplayObject& o) -> int64_t { return o.GetLayerMode(); };
    auto revx = [](const CDisplayObject& o) -> int64_t { return o.GetReverseX(); };
    const PropertyRow rows[] = {
        {"xscale 100", {{{"xscale", "100"}}}, XScale, 0x10000},
        {"xscale 150", {{{"xscale", "150"}}}, XScale, 0x18000},
        {"xscale 33", {{{"xscale", "33"}}}, XScale, 21626},
        {"xscale 50", {{{"xscale", "50"}}}, XScale, 0x8000},
        {"xscale -50", {{{"xscale", "-50"}}}, XScale, -32768},
        {"xscale largest exact", {{{"xscale", "3276799"}}}, XScale, 2147482992},
        {"xscale saturates up", {{{"xscale", "3276800"}}}, XScale, kMax},
        {"xscale saturates down", {{{"xscale", "-3276801"}}}, XScale, kMin},
        {"xscale beyond int32 text", {{{"xscale", "99999999999"}}}, XScale, kMax},
        {"yscale 150",
         {{{"yscale", "150"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetYScale(); },
         0x18000},
        {"rotate 370", {{{"rotate", "370"}}}, Rotate, 10},
        {"rotate -30", {{{"rotate", "-30"}}}, Rotate, -30},
        {"rotate 360", {{{"rotate", "360"}}}, Rotate, 0},
        {"rotate -450", {{{"rotate", "-450"}}}, Rotate, -90},
        {"rotate int32 min", {{{"rotate", "-2147483648"}}}, Rotate, -2147483648LL % 360},
        {"left atoi prefix",
         {{{"left", " 12px"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetLeft(); },
         12},
        {"top not a number",
         {{{"top", "abc"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetTop(); },
         0},
        {"alpha not clamped",
         {{{"alpha", "300"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetAlpha(); },
         300},
        {"anchorx",
         {{{"anchorx", "-7"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetAnchorX(); },
         -7},
        {"anchory",
         {{{"anchory", "9"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetAnchorY(); },
         9},
        {"reversex 00 is true", {{{"reversex", "00"}}}, revx, 1},
        {"reversex false is true", {{{"reversex", "false"}}}, revx, 1},
        {"reversex empty is true", {{{"reversex", ""}}}, revx, 1},
        {"reversex 0 is false", {{{"reversex", "1"}}, {{"reversex", "0"}}}, revx, 0},
        {"reversey",
         {{{"reversey", "1"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetReverseY(); },
         1},
        {"visible 0",
         {{{"visible", "0"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetVisible(); },
         0},
        {"layermode add", {{{"layermode", "add"}}}, mode, 1},
        {"layermode multiply", {{{"layermode", "multiply"}}}, mode, 2},
        {"layermode screen", {{{"layermode", "screen"}}}, mode, 4},
        {"layermode Normal ignored", {{{"layermode", "add"}}, {{"layermode", "Normal"}}}, mode, 1},
        {"layermode normal", {{{"layermode", "add"}}, {{"layermode", "normal"}}}, mode, 0},
        {"layermode 3 is not a text", {{{"layermode", "3"}}}, mode, 0},
        {"clip four fields", {{{"clip", "2,3,4,5"}}}, clipLeft, 2},
        {"clip three fields ignored", {{{"clip", "2,3,4"}}}, clipSet, 0},
        {"clip five fields ignored", {{{"clip", "2,3,4,5,6"}}}, clipSet, 0},
        {"clip 0,0,1,1 resets", {{{"clip", "2,2,4,4"}}, {{"clip", "0,0,1,1"}}}, clipSet, 0},
        {"clip extremes saturate",
         {{{"clip", "2147483647,2147483647,2147483647,2147483647"}}},
         [](const CDisplayObject& o) -> int64_t { return o.GetClip().GetRight(); },
         kMax},
    };
    for (const auto& row : rows) {
        // A fresh object per row means earlier rows cannot leak state. Multi-step rows apply their
        // maps in order, for example setting reversex to 1 and then back to 0.
        CDisplayObject o;
        for (const auto& step : row.steps) {
            ApplyDisplayProperties(o, step);
        }
        EXPECT_EQ(row.read(o), row.expected) << row.name;
    }
}

// Scales read back in percent (get_layer_info): every percent a tag sets comes back as written; other
// values round to the nearest percent.
TEST(DisplayPropertiesTest, FixedScalesReadBackInPercent) {
    // Round-tripping every percent in -1000..1000 proves that a scale set by text reads back
    // unchanged.
    for (int32_t percent = -1000; percent <= 1000; ++percent) {
        ASSERT_EQ(FixedToPercent(PercentToFixed(percent)), percent);
    }
    const struct {
        int32_t fixed;
        int32_t percent;
    } rows[] = {{0x10000, 100},
                {0x8000, 50},
                {327, 0},
                {328, 1},
                {-328, -1},
                {2147482992, 3276799},
                {std::numeric_limits<int32_t>::max(), 3276800},
                {std::numeric_limits<int32_t>::min(), -3276800}};
    for (const auto& row : rows) {
        EXPECT_EQ(FixedToPercent(row.fixed), row.percent) << row.fixed;
    }
}

TEST(DisplayPropertiesTest, AbsentKeysChangeNothingAndSetNoFlags) {
    CDisplayObject o;
    CMatrix2D screen;
    o.Update(screen, 255);
    o.Draw(screen, 255);
    // The assertion makes the baseline zero, so each later check sees only bits set by
    // ApplyDisplayProperties.
    ASSERT_EQ(o.GetStoredDirtyFlags(), 0);
    // Every value here equals the default: left 0, xscale 100 percent, and clip 0,0,1,1, which is
    // the unset rectangle. An unknown key is ignored, so no flag is raised.
    ApplyDisplayProperties(o, {{"unknown", "5"}, {"left", "0"}, {"xscale", "100"}, {"clip", "0,0,1,1"}});
    EXPECT_EQ(o.GetStoredDirtyFlags(), 0);
    // Alpha, visibility and layermode 1 change values but raise no stored dirty bits, as the
    // setter table below also shows.
    ApplyDisplayProperties(o, {{"alpha", "10"}, {"visible", "1"}, {"layermode", "add"}});
    EXPECT_EQ(o.GetStoredDirtyFlags(), 0);
    // An empty layermode text is not a recognised name, so the mode set above survives.
    ApplyDisplayProperties(o, {{"layermode", ""}});
    EXPECT_EQ(o.GetLayerMode(), kLayerModeAdd);
}

struct SetterRow {
    const char* name;
    std::function<void(CDisplayObject&)> set;
    int32_t flags;
};

// Position and anchor raise only DIRTY_TRANSFORM. Scale, rotation and mirroring raise
// DIRTY_CONTENT as well. Clip raises only DIRTY_CONTENT, and layermode 3 raises DIRTY_COLORKEY
// where 1 raises nothing. Rows writing a value equal to the current one raise nothing; rotate 360
// counts as such a value because it normalises to 0.
TEST(DisplayObjectTest, SettersSetTheirDirtyBits) {
    const SetterRow rows[] = {
        {"left", [](CDisplayObject& o) { o.SetLeft(1); }, DIRTY_TRANSFORM},
        {"top", [](CDisplayObject& o) { o.SetTop(1); }, DIRTY_TRANSFORM},
        {"anchorx", [](CDisplayObject& o) { o.SetAnchorX(1); }, DIRTY_TRANSFORM},
        {"anchory", [](CDisplayObject& o) { o.SetAnchorY(1); }, DIRTY_TRANSFORM},
        {"xscale", [](CDisplayObject& o) { o.SetXScale(2); }, DIRTY_TRANSFORM | DIRTY_CONTENT},
        {"yscale", [](CDisplayObject& o) { o.SetYScale(2); }, DIRTY_TRANSFORM | DIRTY_CONTENT},
        {"rotate", [](CDisplayObject& o) { o.SetRotate(5); }, DIRTY_TRANSFORM | DIRTY_CONTENT},
        {"rotate 360 equals 0", [](CDisplayObject& o) { o.SetRotate(360); }, 0},
        {"reversex", [](CDisplayObject& o) { o.SetReverseX(true); }, DIRTY_TRANSFORM | DIRTY_CONTENT},
        {"reversey", [](CDisplayObject& o) { o.SetReverseY(true); }, DIRTY_TRANSFORM | DIRTY_CONTENT},
        {"clip", [](CDisplayObject& o) { o.SetClip(CRect(1, 1, 2, 2, CRect::kCornerAndSize)); },
         DIRTY_CONTENT},
        {"same clip", [](CDisplayObject& o) { o.SetClip(CRect()); }, 0},
        {"layermode 3", [](CDisplayObject& o) { o.SetLayerMode(3); }, DIRTY_COLORKEY},
        {"layermode 1", [](CDisplayObject& o) { o.SetLayerMode(1); }, 0},
        {"alpha", [](CDisplayObject& o) { o.SetAlpha(3); }, 0},
        {"visible", [](CDisplayObject& o) { o.SetVisible(false); }, 0},
    };
    for (const auto& row : rows) {
        CDisplayObject o;
        o.Update(CMatrix2D(), 255);
        o.Draw(CMatrix2D(), 255);
        ASSERT_EQ(o.GetStoredDirtyFlags(), 0) << row.name;
        row.set(o);
        EXPECT_EQ(o.GetStoredDirtyFlags(), row.flags) << row.name;
    }
}

// Records the flags and matrices its passes see, and renders its children like a container.
class CRecordingObject : public CDisplayObject {
public:
    // One entry per pass: whether it was a draw, the flags handed to the hook, and the accumulated
    // alpha and world matrix.
    struct Seen {
        bool draw;
        int32_t flags;
        float alpha;
        CMatrix2D world;
    };
    void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override {
        seen.push_back({false, flags, alpha, world});
        // Children get this object's world matrix and alpha, so the child's records show what a
        // parent passes down.
        for (auto& child : children) {
            child->Update(world, alpha);
        }
    }
    void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override {
        seen.push_back({true, flags, alpha, world});
        for (auto& child : children) {
            child->Draw(world, alpha);
        }
    }
    std::vector<Seen> seen;
    std::vector<std::shared_ptr<CRecordingObject>> children;
};

struct Tree {
    std::shared_ptr<CRecordingObject> parent = std::make_shared<CRecordingObject>();
    std::shared_ptr<CRecordingObject> child = std::make_shared<CRecordingObject>();
    // The first frame consumes the initial dirty flags of both objects, and the records are then
    // cleared, so scenarios see only their own frames.
    Tree() {
        parent->children.push_back(child);
        Frame();
        parent->seen.clear();
        child->seen.clear();
    }
    // Passing false runs an update without a draw, which is how a frame is modelled where update
    // runs but draw does not.
    void Frame(bool draw = true) {
        parent->Update(CMatrix2D(), 255);
        if (draw) {
            parent->Draw(CMatrix2D(), 255);
        }
    }
};

struct FlagRow {
    const char* name;
    std::function<void(Tree&)> scenario;
    std::vector<int32_t> childFlags; // flags seen by the child's passes, in order (update, draw, ...)
};

// The child reports flags inherited from the parent. A translation reaches only its update. A
// parent scale gives the child TRANSFORM|CONTENT on update and CONTENT on the draw. An update-only
// frame keeps CONTENT pending until a draw has run, after which frames are quiet. Alpha 0 still
// updates but skips the draw. Zero or negative scale, or invisibility, skips both passes of the
// subtree.
TEST(DisplayObjectTest, DirtyFlagsReachTheChild) {
    const FlagRow rows[] = {
        {"parent translation: transform only",
         [](Tree& t) {
             t.parent->SetLeft(10);
             t.Frame();
         },
         {DIRTY_TRANSFORM, 0}},
        {"parent scale reaches the draw of the same frame",
         [](Tree& t) {
             t.parent->SetXScale(0x20000);
             t.Frame();
         },
         {DIRTY_TRANSFORM | DIRTY_CONTENT, DIRTY_CONTENT}},
        {"parent scale survives a late frame",
         [](Tree& t) {
             t.parent->SetRotate(30);
             t.Frame(false);
             t.Frame();
         },
         {DIRTY_TRANSFORM | DIRTY_CONTENT, DIRTY_CONTENT, DIRTY_CONTENT}},
        {"quiet frame after a draw",
         [](Tree& t) {
             t.parent->SetXScale(0x20000);
             t.Frame();
             t.Frame();
         },
         {DIRTY_TRANSFORM | DIRTY_CONTENT, DIRTY_CONTENT, 0, 0}},
        {"alpha 0 is updated but not drawn",
         [](Tree& t) {
             t.child->SetAlpha(0);
             t.Frame();
         },
         {0}},
        {"parent alpha 0 hides the child's draw",
         [](Tree& t) {
             t.parent->SetAlpha(0);
             t.Frame();
         },
         {0}},
        {"xscale 0 is neither updated nor drawn",
         [](Tree& t) {
             t.child->SetXScale(0);
             t.Frame();
         },
         {}},
        {"negative parent scale hides the subtree",
         [](Tree& t) {
             t.parent->SetYScale(-0x10000);
             t.Frame();
         },
         {}},
        {"invisible is neither updated nor drawn",
         [](Tree& t) {
             t.child->SetVisible(false);
             t.Frame();
         },
         {}},
    };
    for (const auto& row : rows) {
        Tree t;
        row.scenario(t);
        std::vector<int32_t> flags;
        for (const auto& s : t.child->seen) {
            flags.push_back(s.flags);
        }
        EXPECT_EQ(flags, row.childFlags) << row.name;
    }
}

TEST(DisplayObjectTest, LocalTransformTurnsAboutTheAnchorAndAlphaMultiplies) {
    auto o = std::make_shared<CRecordingObject>();
    ApplyDisplayProperties(*o, {{"left", "100"},
                                {"top", "50"},
                                {"anchorx", "10"},
                                {"anchory", "20"},
                                {"rotate", "90"},
                                {"alpha", "300"}});
    o->Update(CMatrix2D(), 128);
    ASSERT_EQ(o->seen.size(), 1u);
    const CMatrix2D& w = o->seen[0].world;
    // The anchor lands at (left + anchorx, top + anchory) = (110, 70), so rotation turns about the
    // anchor and not about the object's origin.
    auto anchor = w.TransformPoint(10, 20);
    EXPECT_EQ(anchor.x, 110);
    EXPECT_EQ(anchor.y, 70);
    auto right = w.TransformPoint(11, 20); // one pixel right of the anchor turns downwards
    EXPECT_EQ(right.x, 110);
    EXPECT_EQ(right.y, 71);
    // Alpha is the object's 300 times the parent's 128 divided by 255, without clamping.
    EXPECT_FLOAT_EQ(o->seen[0].alpha, 300.0f * 128.0f / 255.0f);
    // Update alone clears the transform bit, but DIRTY_CONTENT from the rotation waits for a draw.
    EXPECT_EQ(o->GetStoredDirtyFlags(), DIRTY_CONTENT);

    auto mirrored = std::make_shared<CRecordingObject>();
    ApplyDisplayProperties(*mirrored, {{"anchorx", "5"}, {"reversex", "1"}, {"xscale", "200"}});
    mirrored->Update(CMatrix2D(), 255);
    // The anchor maps to 5. Point 6 lies 1 to its right, doubled to 2 by the scale and mirrored to
    // -2, which gives x = 3.
    auto p = mirrored->seen[0].world.TransformPoint(6, 0);
    EXPECT_EQ(p.x, 3); // 5 + (6 - 5) * 2 mirrored
}

TEST(DisplayObjectTest, CloneCopiesValuesOnlyWhenAsked) {
    CDisplayObject o;
    ApplyDisplayProperties(o, {{"left", "4"}, {"alpha", "9"}, {"clip", "1,2,3,4"}, {"rotate", "45"}});
    o.Update(CMatrix2D(), 255);
    // Clone(false) yields a default object: left 0, alpha 255 and both dirty bits (3) set,
    // whatever the source held.
    auto fresh = o.Clone(false);
    EXPECT_EQ(fresh->GetLeft(), 0);
    EXPECT_EQ(fresh->GetAlpha(), 255);
    EXPECT_EQ(fresh->GetDirtyFlags(), DIRTY_TRANSFORM | DIRTY_CONTENT);
    auto copy = o.Clone(true);
    EXPECT_EQ(copy->GetLeft(), 4);
    EXPECT_EQ(copy->GetAlpha(), 9);
    EXPECT_EQ(copy->GetRotate(), 45);
    EXPECT_EQ(copy->GetClip(), o.GetClip());
    EXPECT_EQ(copy->GetDirtyFlags(), o.GetDirtyFlags());
    // The world matrix computed by the Update above is copied too, so a clone can be hit-tested
    // before its own update.
    EXPECT_TRUE(dynamic_cast<CDisplayObject&>(*copy).GetWorldMatrix().Equals(o.GetWorldMatrix()));
}

TEST(DisplayObjectTest, GetDirtyFlagsIsZeroWhenUnseen) {
    CDisplayObject o;
    // A fresh object's GetDirtyFlags returns 3. Once alpha is 0 it returns 0, while the stored
    // bits stay at 3.
    EXPECT_EQ(o.GetDirtyFlags(), 3);
    o.SetAlpha(0);
    EXPECT_EQ(o.GetDirtyFlags(), 0);
    EXPECT_EQ(o.GetStoredDirtyFlags(), 3);
}

// An object with content of a fixed size, as an image layer has.
class CSizedObject : public CDisplayObject {
public:
    CSizedObject(int32_t w, int32_t h) : w_(w), h_(h) {}
    // When a clip is set, its size replaces the content size, as the hit table's clip rows rely
    // on.
    int32_t GetWidth() const override { return GetClip().IsSet() ? GetClip().GetWidth() : w_; }
    int32_t GetHeight() const override { return GetClip().IsSet() ? GetClip().GetHeight() : h_; }

private:
    int32_t w_, h_;
};

TEST(DisplayObjectTest, RightAndBottomSaturate) {
    CSizedObject o(100, 50);
    // Right and bottom are left + width - 1 and top + height - 1: 0 + 100 - 1 = 99.
    EXPECT_EQ(o.GetRight(), 99);
    EXPECT_EQ(o.GetBottom(), 49);
    o.SetLeft(kMax);
    o.SetTop(kMax - 10);
    // left kMax plus 99 would overflow, so the edge saturates at kMax instead of wrapping
    // negative.
    EXPECT_EQ(o.GetRight(), kMax);
    EXPECT_EQ(o.GetBottom(), kMax);
    CDisplayObject empty;
    empty.SetLeft(5);
    // An object of no size reports right 0 whatever its left.
    EXPECT_EQ(empty.GetRight(), 0);
}

struct HitRow {
    const char* name;
    Params props;
    int32_t x, y;
    bool inside;
    int32_t px, py; // content pixel when inside
};

// With the identity parent, screen and content coordinates differ only by the object's own
// transform. A one-pixel halo on the left and top edges maps to column or row 0, and at scale 2
// that halo is two pixels wide: x 8 with left 10 still hits column 0. The right and bottom edges
// have no halo. A clip offsets the content: (2,3) inside clip 5,6 reads content pixel (7,9). A
// clip with zero width and height is set but can never be hit.
TEST(DisplayObjectTest, HitMappingTable) {
    const HitRow rows[] = {
        {"top-left pixel", {}, 0, 0, true, 0, 0},
        {"halo column on the left", {{"left", "10"}}, 9, 5, true, 0, 5},
        {"two left is outside", {{"left", "10"}}, 8, 5, false, 0, 0},
        {"halo row on the top", {{"top", "10"}}, 5, 9, true, 5, 0},
        {"last column", {}, 99, 0, true, 99, 0},
        {"right edge is outside", {}, 100, 0, false, 0, 0},
        {"bottom edge is outside", {}, 0, 50, false, 0, 0},
        {"scale 2 last column", {{"xscale", "200"}}, 199, 0, true, 99, 0},
        {"scale 2 beyond", {{"xscale", "200"}}, 200, 0, false, 0, 0},
        {"scale 2 halo is two wide", {{"xscale", "200"}, {"left", "10"}}, 8, 0, true, 0, 0},
        {"rotate 90 about the origin", {{"rotate", "90"}, {"left", "50"}}, 45, 3, true, 3, 4},
        {"rotate 90 wrong side", {{"rotate", "90"}, {"left", "50"}}, 55, 3, false, 0, 0},
        {"clip offset", {{"clip", "5,6,10,10"}}, 2, 3, true, 7, 9},
        {"clip offset outside", {{"clip", "5,6,10,10"}}, 10, 3, false, 0, 0},
        {"clip without size is never hit", {{"clip", "5,6,0,0"}}, 0, 0, false, 0, 0},
    };
    for (const auto& row : rows) {
        CSizedObject o(100, 50);
        ApplyDisplayProperties(o, row.props);
        o.Update(CMatrix2D(), 255);
        CMatrix2D inverse = o.GetWorldMatrix();
        // Invert's result is passed along, so HitContentPixel can refuse a singular matrix instead
        // of trusting its contents.
        bool valid = inverse.Invert();
        auto hit = HitContentPixel(o, inverse, valid, row.x, row.y);
        EXPECT_EQ(hit.has_value(), row.inside) << row.name;
        // The pixel is compared only when both the row and the call agree on a hit, so a miss
        // reports one failure, not two.
        if (hit && row.inside) {
            EXPECT_EQ(*hit, CPoint(row.px, row.py)) << row.name;
        }
    }
}

TEST(DisplayObjectTest, SingularOrNonFiniteInverseIsNeverHit) {
    CSizedObject o(100, 50);
    CMatrix2D singular(0, 0, 0, 0, 0, 0);
    // A matrix reported as not invertible is rejected regardless of the point.
    EXPECT_FALSE(HitContentPixel(o, singular, false, 0, 0));
    float nan = std::numeric_limits<float>::quiet_NaN();
    CMatrix2D notANumber(nan, 0, 0, 0, 1, 0);
    // A NaN entry is rejected even when the caller claims the inverse is valid.
    EXPECT_FALSE(HitContentPixel(o, notANumber, true, 0, 0));
    CMatrix2D huge(1e30f, 0, 0, 0, 1e30f, 0);
    EXPECT_FALSE(HitContentPixel(o, huge, true, 5, 5)); // saturated, far outside
}

} // namespace
} // namespace vordane

namespace {

// Every change that can alter the picture moves the screen revision; writing the same value does not.
TEST(ScreenRevisionTest, ChangesMoveItAndSameValuesDoNot) {
    using namespace vordane;
    CDisplayObject object;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Each lambda captures the same object by reference, so calling it a second time writes a
    // value that is already in place.
    const Case cases[] = {
        {"left", [&] { object.SetLeft(5); }},
        {"top", [&] { object.SetTop(6); }},
        {"alpha", [&] { object.SetAlpha(7); }},
        {"visible", [&] { object.SetVisible(false); }},
        {"xscale", [&] { object.SetXScale(3); }},
        {"rotate", [&] { object.SetRotate(90); }},
        {"clip", [&] { object.SetClip(CRect(0, 0, 4, 4, CRect::kCornerAndSize)); }},
        {"layermode", [&] { object.SetLayerMode(kLayerModeAdd); }},
    };
    for (const Case& c : cases) {
        uint64_t before = ScreenRevision();
        c.change();
        // The first call must move the revision, and the repeat must leave it untouched, which
        // shows setters compare before they publish a change.
        EXPECT_NE(ScreenRevision(), before) << c.name;
        before = ScreenRevision();
        c.change();
        EXPECT_EQ(ScreenRevision(), before) << c.name << " again";
    }
    CSurface surface;
    uint64_t before = ScreenRevision();
    surface.Init(2, 2, kFormatRgba, 0);
    EXPECT_NE(ScreenRevision(), before);
    before = ScreenRevision();
    surface.Lock();
    surface.Unlock();
    // A Lock followed by an Unlock moves the revision even though nothing was written in between.
    EXPECT_NE(ScreenRevision(), before);
}

} // namespace
