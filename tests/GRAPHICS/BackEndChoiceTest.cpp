/*
 * Checks how back ends are chosen. BackEndCandidates turns a request into an ordered list of
 * back-end kinds. AddBackEnds asks a factory callback for each kind in that order, and the test
 * expects it to keep only those that come back with a renderer. CGraphicRenderer::Init then
 * activates one of the kept back ends or fails when there are none.
 */
#include "GRAPHICS/BackEndChoice.h"

#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

// One table row: a request and the exact candidate list, in order, expected for it.
struct ChoiceRow {
    const char* name;
    CBackEndRequest request;
    std::vector<EBackEnd> expected;
};

TEST(BackEndChoiceTest, CandidatesInOrder) {
    // Only the default request puts OpenGL first, with Software as the fallback; each row that
    // sets any one of the three flags yields Software alone.
    const ChoiceRow rows[] = {
        {"Default", {}, {EBackEnd::OpenGL, EBackEnd::Software}},
        {"ForcedSoftware", {true, false, false}, {EBackEnd::Software}},
        {"SoftwareRequested", {false, true, false}, {EBackEnd::Software}},
        {"Headless", {false, false, true}, {EBackEnd::Software}},
    };
    for (const ChoiceRow& row : rows) {
        EXPECT_EQ(BackEndCandidates(row.request), row.expected) << row.name;
    }
}

class CNullLayerFactory : public ILayerFactory {
public:
    // The test never creates a layer, so a factory that returns null is enough to make the parts
    // complete.
    std::shared_ptr<ILayer> CreateLayer() override { return nullptr; }
};

TEST(BackEndChoiceTest, UnavailableHardwareBackEndFallsToSoftware) {
    CGraphicRenderer chooser;
    std::vector<EBackEnd> asked;
    // The callback records each kind it is asked for; for OpenGL it returns default parts with no
    // renderer.
    const int added = AddBackEnds(chooser, BackEndCandidates({}), [&](EBackEnd kind) {
        asked.push_back(kind);
        CBackEndParts parts;
        if (kind == EBackEnd::Software) {
            parts.renderer = std::make_shared<CSoftwareRenderer>(64, 48);
            parts.layerFactory = std::make_unique<CNullLayerFactory>();
            parts.surfaceFactory = std::make_unique<CSurfaceFactory>();
        }
        return parts; // no OpenGL back end in this build: an empty renderer
    });
    EXPECT_EQ(asked, (std::vector<EBackEnd>{EBackEnd::OpenGL, EBackEnd::Software}));
    // Only the software parts carry a renderer, so one back end is added although two were asked
    // for.
    EXPECT_EQ(added, 1);
    ASSERT_EQ(chooser.Init(nullptr), 0);
    // The software back end is the only one added, so it sits at index 0.
    EXPECT_EQ(chooser.GetActiveIndex(), 0);
    // The width 64 comes from the software renderer built at 64 by 48 above.
    EXPECT_EQ(chooser.GetWidth(), 64);
    EXPECT_NE(chooser.GetSurfaceFactory(), nullptr);
}

TEST(BackEndChoiceTest, NothingAvailableFailsInit) {
    CGraphicRenderer chooser;
    // Every kind gets empty parts, so nothing is added, Init then reports failure and no renderer
    // becomes active.
    EXPECT_EQ(AddBackEnds(chooser, BackEndCandidates({}), [](EBackEnd) { return CBackEndParts{}; }), 0);
    EXPECT_NE(chooser.Init(nullptr), 0);
    EXPECT_EQ(chooser.GetActiveRenderer(), nullptr);
}

} // namespace
} // namespace vordane
