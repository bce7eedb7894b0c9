#include "DISPLAY/Layer.h"

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/FakeInputDevices.h"
#include "APPLICATION/Input.h"
#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/GraphicSystem.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "LayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::FakeKeySource;
using test::MakeSurface;

// The engine's input object fed from a fake device, one Update per frame.
class PointerInput {
public:
    explicit PointerInput(EngineContext& context) : input_(context.Input()) {
        auto owned = std::make_unique<FakeKeySource>();
        source = owned.get();
        input_.SetSource(std::move(owned));
    }
    // The pointer at client pixel (x, y) with the physical button `button` held (0: none).
    void Frame(int32_t x, int32_t y, int button) {
        source->cursor = MousePoint{x, y};
        source->keys = {};
        if (button != 0) {
            source->keys[button] = true;
        }
        now_ += 16;
        input_.Update(now_);
    }
    CInput& Input() { return input_; }
    FakeKeySource* source;

private:
    CInput& input_;
    uint32_t now_ = 1000;
};

// Sets all six handlers of `layer`; each appends its name to `events`.
void Record(ILayer& layer, std::vector<std::string>& events) {
    auto add = [&events](const char* name) { return [&events, name] { events.emplace_back(name); }; };
    layer.SetOnClick(add("click"));
    layer.SetOnRollOver(add("over"));
    layer.SetOnRollOut(add("out"));
    layer.SetOnDragIn(add("dragin"));
    layer.SetOnDrag(add("drag"));
    layer.SetOnDragOut(add("dragout"));
}

std::string Join(const std::vector<std::string>& events) {
    std::string out;
    for (const auto& e : events) {
        out += (out.empty() ? "" : " ") + e;
    }
    return out;
}

struct PointerFrame {
    int32_t x, y;       // client pixels
    int button;         // physical button held: 0 none, 1 left, 2 right
    const char* events; // the handlers run in this frame, in order
    int32_t left, top;  // the layer's position after the frame
};

struct EventRow {
    const char* name;
    std::function<void(CLayer&)> setup;
    std::vector<PointerFrame> frames;
    float screenScale = 1; // the screen matrix's scale (the client pixels per logical pixel)
    bool swapped = false;  // the system swaps the mouse buttons
};

// A 10x10 image at (20, 10): the left half (x < 5) has alpha 0x40, the right half is opaque.
std::shared_ptr<CLayer> EventLayer(test::CSoftwareLayerScene& scene) {
    auto layer = std::dynamic_pointer_cast<CLayer>(scene.LayerFactory().CreateLayer());
    layer->SetSurface(MakeSurface(10, 10, kFormatRgba,
                                  [](int32_t x, int32_t) { return x < 5 ? 0x40FFFFFFu : 0xFFFFFFFFu; }));
    layer->SetLeft(20);
    layer->SetTop(10);
    return layer;
}

void PrintTo(const EventRow& row, std::ostream* os) {
    *os << row.name;
}

class LayerEventTable : public ::testing::TestWithParam<EventRow> {};

TEST_P(LayerEventTable, HandlersRunOnTheFramesTheyBelongTo) {
    const EventRow& row = GetParam();
    ScopedContext context;
    PointerInput pointer(context.Context());
    pointer.source->swapped = row.swapped;
    pointer.Input().SetScale(1.0f / row.screenScale);
    test::CSoftwareLayerScene scene(64, 64);
    auto layer = EventLayer(scene);
    std::vector<std::string> events;
    Record(*layer, events);
    if (row.setup) {
        row.setup(*layer);
    }
    CMatrix2D screen;
    screen.Scale(row.screenScale, row.screenScale);
    for (size_t i = 0; i < row.frames.size(); ++i) {
        const PointerFrame& f = row.frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        events.clear();
        pointer.Frame(f.x, f.y, f.button);
        layer->Update(screen, 255.0f);
        EXPECT_EQ(Join(events), f.events);
        EXPECT_EQ(layer->GetLeft(), f.left);
        EXPECT_EQ(layer->GetTop(), f.top);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayerEventTable,
    ::testing::Values(
        // The mapped point is truncated toward zero: the column left of the layer and the row above it
        // answer inside.
        EventRow{"InsideAndOutside",
                 nullptr,
                 {{0, 0, 0, "", 20, 10},
                  {19, 9, 0, "over", 20, 10},
                  {29, 19, 0, "", 20, 10},
                  {30, 19, 0, "out", 20, 10},
                  {29, 20, 0, "", 20, 10},
                  {25, 15, 0, "over", 20, 10},
                  {26, 16, 0, "", 20, 10},
                  {27, 17, 0, "", 20, 10},
                  {50, 50, 0, "out", 20, 10},
                  {51, 51, 0, "", 20, 10}}},
        EventRow{"ClickOnTheDownEdgeOnly",
                 nullptr,
                 {{25, 15, 1, "click over", 20, 10},
                  {25, 15, 1, "", 20, 10},
                  {26, 15, 0, "", 20, 10},
                  {26, 15, 1, "click", 20, 10},
                  {5, 5, 0, "out", 20, 10},
                  {5, 5, 1, "", 20, 10},
                  {25, 15, 1, "over", 20, 10},
                  {25, 15, 0, "", 20, 10},
                  {25, 15, 2, "", 20, 10}}},
        EventRow{"SwappedButtonsClickWithThePhysicalRightButton",
                 nullptr,
                 {{25, 15, 1, "over", 20, 10}, {25, 15, 0, "", 20, 10}, {25, 15, 2, "click", 20, 10}},
                 1,
                 true},
        EventRow{"ThresholdAgainstThePixelAlpha",
                 [](CLayer& l) { l.SetClickableThreshold(128); },
                 {{21, 15, 1, "", 20, 10},
                  {26, 15, 0, "over", 20, 10},
                  {21, 15, 0, "out", 20, 10},
                  {29, 15, 1, "click over", 20, 10}}},
        EventRow{"ThresholdEqualToTheAlphaIsHit",
                 [](CLayer& l) { l.SetClickableThreshold(0x40); },
                 {{21, 15, 1, "click over", 20, 10}}},
        // Turned 90 degrees about (20, 10): the layer covers x 10-20, y 10-20, and its opaque half is
        // the lower one.
        EventRow{"RotatedLayer",
                 [](CLayer& l) {
                     l.SetRotate(90);
                     l.SetClickableThreshold(128);
                 },
                 {{25, 15, 1, "", 20, 10},
                  {12, 12, 0, "", 20, 10},
                  {12, 12, 1, "", 20, 10},
                  {12, 17, 0, "over", 20, 10},
                  {12, 17, 1, "click", 20, 10}}},
        // 200 % wide and 50 % high: x 20-40, y 10-15.
        EventRow{"ScaledLayer",
                 [](CLayer& l) {
                     l.SetXScale(0x20000);
                     l.SetYScale(0x8000);
                     l.SetClickableThreshold(128);
                 },
                 {{38, 12, 1, "click over", 20, 10},
                  {38, 16, 0, "out", 20, 10},
                  {28, 12, 1, "", 20, 10},
                  {30, 12, 0, "over", 20, 10},
                  {30, 12, 1, "click", 20, 10}}},
        EventRow{"InvisibleLayerGetsNothing",
                 [](CLayer& l) { l.SetVisible(false); },
                 {{25, 15, 1, "", 20, 10}, {50, 50, 0, "", 20, 10}, {25, 15, 1, "", 20, 10}}},
        EventRow{"TransparentLayerStillGetsEvents",
                 [](CLayer& l) { l.SetAlpha(0); },
                 {{25, 15, 1, "click over", 20, 10}, {50, 50, 0, "out", 20, 10}}},
        // Draggable: no click; the position follows the logical pointer from the press on, and the
        // hit test of each frame sees the position of the frame before.
        EventRow{"DragStartMoveEnd",
                 [](CLayer& l) { l.SetDraggable(true); },
                 {{25, 15, 1, "over dragin", 20, 10},
                  {27, 17, 1, "drag", 22, 12},
                  {27, 17, 1, "drag", 22, 12},
                  {28, 18, 0, "dragout", 23, 13},
                  {28, 18, 0, "", 23, 13},
                  {5, 5, 1, "out", 23, 13},
                  {28, 18, 1, "over", 23, 13},
                  {28, 18, 0, "", 23, 13},
                  {28, 18, 1, "dragin", 23, 13},
                  {60, 60, 1, "out drag", 55, 55},
                  {61, 60, 0, "over dragout", 56, 55}}},
        // The screen is scaled 2:1 into the client area: hits are in client pixels, drags in logical
        // ones.
        EventRow{
            "DragOnALetterboxedScreen",
            [](CLayer& l) { l.SetDraggable(true); },
            {{50, 30, 1, "over dragin", 20, 10}, {54, 34, 1, "drag", 22, 12}, {54, 34, 0, "dragout", 22, 12}},
            2}),
    [](const ::testing::TestParamInfo<EventRow>& info) { return std::string(info.param.name); });

TEST(LayerEventsTest, NoHandlersAndNotDraggableLeavesTheStateAlone) {
    ScopedContext context;
    PointerInput pointer(context.Context());
    test::CSoftwareLayerScene scene(64, 64);
    auto layer = EventLayer(scene);
    pointer.Frame(25, 15, 1);
    layer->Update(CMatrix2D(), 255.0f);
    EXPECT_FALSE(layer->pointerInside);
    layer->SetOnRollOut([] {});
    pointer.Frame(25, 15, 0);
    layer->Update(CMatrix2D(), 255.0f);
    EXPECT_TRUE(layer->pointerInside);
}

TEST(LayerEventsTest, AHandlerMayClearItselfWhileItRuns) {
    ScopedContext context;
    PointerInput pointer(context.Context());
    test::CSoftwareLayerScene scene(64, 64);
    auto layer = EventLayer(scene);
    int clicks = 0;
    CLayer* raw = layer.get();
    layer->SetOnClick([raw, &clicks, guard = std::make_shared<int>(7)] {
        raw->ClearOnClick(); // destroys the stored handler and its captures
        clicks += *guard;
    });
    pointer.Frame(25, 15, 1);
    layer->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(clicks, 7);
    EXPECT_FALSE(layer->GetOnClick());
}

TEST(LayerEventsTest, DragPositionSaturates) {
    ScopedContext context;
    PointerInput pointer(context.Context());
    test::CSoftwareLayerScene scene(64, 64);
    auto layer = EventLayer(scene);
    layer->SetDraggable(true);
    // A drag under way whose start lies at the far ends of the coordinate range.
    layer->dragStart = CPoint(INT32_MAX - 2, INT32_MIN + 1);
    layer->dragOrigin = CPoint(0, 10);
    pointer.Frame(100, 0, 1);
    layer->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer->GetLeft(), INT32_MAX);
    EXPECT_EQ(layer->GetTop(), INT32_MIN);
}

TEST(LayerEventsTest, HitTestReadsTheTopByteAndIgnoresTheMask) {
    struct Row {
        int32_t format;
        uint32_t value;
        bool masked;
        int32_t threshold;
        bool hit;
    };
    const Row rows[] = {
        {kFormatRgba, 0x80000000u, false, 128, true},
        {kFormatRgba, 0x7F000000u, false, 128, false},
        // The mask does not lower the alpha that is compared.
        {kFormatRgba, 0xFF000000u, true, 255, true},
        // Grey images keep their value in the low byte: never hit with a threshold.
        {kFormatGrey, 0xFFu, false, 1, false},
        {kFormatGrey, 0xFFu, false, 0, true},
        // Opaque images carry 0xFF in the fourth byte.
        {kFormatRgb, 0x000000u, false, 255, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.format) + " " + std::to_string(row.value));
        test::CSoftwareLayerScene scene(8, 8);
        auto layer = std::dynamic_pointer_cast<CLayer>(scene.LayerFactory().CreateLayer());
        layer->SetSurface(MakeSurface(2, 2, row.format, [&row](int32_t, int32_t) { return row.value; }));
        if (row.masked) {
            layer->SetMask(MakeSurface(2, 2, kFormatGrey, [](int32_t, int32_t) { return 0x10u; }));
            ASSERT_NE(layer->GetMask(), nullptr);
        }
        layer->SetClickableThreshold(row.threshold);
        layer->Update(CMatrix2D(), 255.0f);
        EXPECT_EQ(layer->HitTest(1, 1).has_value(), row.hit);
    }
}

// A screen of the software back end whose input is the engine's, with committed layers under the root.
struct EventScreen {
    EventScreen() : pointer(context.Context()) {
        auto renderer = std::make_shared<CSoftwareRenderer>(64, 64);
        auto chooser = std::make_shared<CGraphicRenderer>();
        chooser->AddBackEnd(renderer, std::make_unique<CLayerFactory>(renderer, MakeTransformedImages()),
                            std::make_unique<CSurfaceFactory>());
        std::string error;
        failed = graphics.Create(chooser, nullptr, CGraphicSystem::Settings{}, &pointer.Input(), error);
    }
    // A 10x10 opaque layer at (left, top) whose handlers log "<id> <event>".
    void Add(const std::string& id, int32_t left, int32_t top) {
        std::shared_ptr<ILayer> layer = graphics.LayerFactory().CreateLayer();
        layer->SetSurface(MakeSurface(10, 10, kFormatRgba, [](int32_t, int32_t) { return 0xFFFFFFFFu; }));
        layer->SetLeft(left);
        layer->SetTop(top);
        layer->SetOnClick([this, id] { events.push_back(id + " click"); });
        layer->SetOnRollOver([this, id] { events.push_back(id + " over"); });
        graphics.Root().SetChild(id, std::make_shared<CVdsLayer>(layer));
        graphics.EndTransition();
    }
    std::string Frame(int32_t x, int32_t y, int button) {
        events.clear();
        pointer.Frame(x, y, button);
        graphics.Update();
        return Join(events);
    }

    ScopedContext context;
    PointerInput pointer;
    CGraphicSystem graphics;
    std::vector<std::string> events;
    bool failed = true;
};

TEST(LayerEventsTest, LayersAreVisitedBottomToTopAndNotDuringATransition) {
    EventScreen screen;
    ASSERT_FALSE(screen.failed);
    screen.Add("10", 24, 14);
    screen.Add("9", 20, 10);
    screen.Add("abc", 40, 40);
    EXPECT_EQ(screen.Frame(26, 16, 1), "9 click 9 over 10 click 10 over");
    screen.Frame(0, 0, 0);
    screen.graphics.SetTransitionRunning();
    EXPECT_EQ(screen.Frame(26, 16, 1), "");
    EXPECT_EQ(screen.Frame(45, 45, 0), "");
    screen.graphics.EndTransition();
    EXPECT_EQ(screen.Frame(45, 45, 1), "abc click abc over");
}

// While the message windows are hidden the layers do not answer the mouse; an initialisation turns them
// back on.
TEST(LayerEventsTest, LayersIgnoreTheMouseWhileInteractionIsOff) {
    EventScreen screen;
    ASSERT_FALSE(screen.failed);
    screen.Add("a", 20, 10);
    EngineContext::Instance().SetLayerInteraction(false);
    EXPECT_EQ(screen.Frame(26, 16, 1), "");
    screen.Frame(0, 0, 0);
    screen.graphics.ResetScriptState();
    screen.Add("a", 20, 10);
    EXPECT_EQ(screen.Frame(26, 16, 1), "a click a over");
}

} // namespace
} // namespace vordane
