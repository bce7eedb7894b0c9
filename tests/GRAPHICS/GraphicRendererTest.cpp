#include "GRAPHICS/GraphicRenderer.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vordane {
namespace {

// A back end that records the calls it gets and whose Init result is chosen.
class CFakeRenderer : public IGraphicRenderer {
public:
    CFakeRenderer(std::string name, int initResult, std::vector<std::string>* log)
        : name_(std::move(name)), initResult_(initResult), log_(log) {}
    int Init(void*) override {
        log_->push_back(name_ + ".Init");
        return initResult_;
    }
    void RenderStart() override { log_->push_back(name_ + ".RenderStart"); }
    void RenderEnd() override { log_->push_back(name_ + ".RenderEnd"); }
    void Clear() override { log_->push_back(name_ + ".Clear"); }
    int32_t GetWidth() const override { return 640; }
    int32_t GetHeight() const override { return 480; }
    ISurface* GetRenderTarget() override { return target_; }
    void SetRenderTarget(ISurface* s) override { target_ = s; }
    void Capture(ISurface&) override { log_->push_back(name_ + ".Capture"); }

private:
    std::string name_;
    int initResult_;
    std::vector<std::string>* log_;
    ISurface* target_ = nullptr;
};

class CFakeLayerFactory : public ILayerFactory {
public:
    std::shared_ptr<ILayer> CreateLayer() override { return nullptr; }
};

TEST(GraphicRendererTest, FirstBackEndThatStartsBecomesActive) {
    std::vector<std::string> log;
    CGraphicRenderer chooser;
    auto gl = std::make_shared<CFakeRenderer>("gl", 1, &log);
    auto sw = std::make_shared<CFakeRenderer>("sw", 0, &log);
    auto swFactory = std::make_unique<CSurfaceFactory>();
    ISurfaceFactory* swFactoryPtr = swFactory.get();
    EXPECT_FALSE(
        chooser.AddBackEnd(gl, std::make_unique<CFakeLayerFactory>(), std::make_unique<CSurfaceFactory>()));
    EXPECT_FALSE(chooser.AddBackEnd(sw, std::make_unique<CFakeLayerFactory>(), std::move(swFactory)));
    EXPECT_EQ(chooser.Init(nullptr), 0);
    EXPECT_EQ(chooser.GetActiveIndex(), 1);
    EXPECT_EQ(chooser.GetActiveRenderer(), sw);
    EXPECT_EQ(chooser.GetSurfaceFactory(), swFactoryPtr);
    chooser.RenderStart();
    chooser.Clear();
    chooser.RenderEnd();
    EXPECT_EQ(log,
              (std::vector<std::string>{"gl.Init", "sw.Init", "sw.RenderStart", "sw.Clear", "sw.RenderEnd"}));
    EXPECT_EQ(chooser.GetWidth(), 640);
}

TEST(GraphicRendererTest, MissingPartsAndDuplicatesAreRefused) {
    std::vector<std::string> log;
    CGraphicRenderer chooser;
    auto r = std::make_shared<CFakeRenderer>("r", 0, &log);
    EXPECT_TRUE(chooser.AddBackEnd(nullptr, std::make_unique<CFakeLayerFactory>(),
                                   std::make_unique<CSurfaceFactory>()));
    EXPECT_TRUE(chooser.AddBackEnd(r, nullptr, std::make_unique<CSurfaceFactory>()));
    EXPECT_TRUE(chooser.AddBackEnd(r, std::make_unique<CFakeLayerFactory>(), nullptr));
    EXPECT_FALSE(
        chooser.AddBackEnd(r, std::make_unique<CFakeLayerFactory>(), std::make_unique<CSurfaceFactory>()));
    EXPECT_FALSE(
        chooser.AddBackEnd(r, std::make_unique<CFakeLayerFactory>(), std::make_unique<CSurfaceFactory>()));
    EXPECT_EQ(chooser.Init(nullptr), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"r.Init"})) << "listed once";
}

TEST(GraphicRendererTest, WithoutActiveBackEndNothingIsForwarded) {
    std::vector<std::string> log;
    CGraphicRenderer chooser;
    chooser.AddBackEnd(std::make_shared<CFakeRenderer>("gl", 1, &log), std::make_unique<CFakeLayerFactory>(),
                       std::make_unique<CSurfaceFactory>());
    EXPECT_NE(chooser.Init(nullptr), 0);
    EXPECT_EQ(chooser.GetActiveIndex(), -1);
    chooser.RenderStart();
    CSurface s;
    chooser.Capture(s);
    EXPECT_EQ(chooser.GetWidth(), 0);
    EXPECT_EQ(chooser.GetRenderTarget(), nullptr);
    EXPECT_EQ(chooser.GetLayerFactory(), nullptr);
    EXPECT_EQ(chooser.GetSurfaceFactory(), nullptr);
    EXPECT_EQ(chooser.GetActiveRenderer(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"gl.Init"}));
}

class CCountingPresenter : public IFramePresenter {
public:
    void Present(const ISurface& frame, const std::vector<CPixelRect>& changed) override {
        last = frame.GetPixel(0, 0);
        ++count;
        rects = changed;
    }
    std::vector<CPixelRect> rects;
    int count = 0;
    uint32_t last = 0;
};

TEST(GraphicRendererTest, SoftwareRendererClearsCapturesAndRedirects) {
    auto presenter = std::make_unique<CCountingPresenter>();
    CCountingPresenter* p = presenter.get();
    CSoftwareRenderer renderer(4, 3, std::move(presenter));
    ASSERT_EQ(renderer.Init(nullptr), 0);
    EXPECT_EQ(renderer.GetWidth(), 4);
    EXPECT_EQ(renderer.GetRenderTarget(), &renderer.GetBackBuffer());
    renderer.GetBackBuffer().Fill(0x00332211);
    CSurface shot;
    renderer.Capture(shot);
    EXPECT_EQ(shot.GetFormat(), kFormatRgb);
    EXPECT_EQ(shot.GetPixel(3, 2), 0xFF332211u) << "fourth byte 0xFF";
    renderer.RenderStart();
    renderer.RenderEnd();
    EXPECT_EQ(p->count, 1);
    EXPECT_EQ(p->last, 0x00332211u);
    // The first frame is presented whole.
    EXPECT_EQ(p->rects, (std::vector<CPixelRect>{{0, 0, 4, 3}}));
    CSurface target;
    ASSERT_FALSE(target.Init(2, 2, kFormatRgb, kUsageRenderTarget));
    renderer.SetRenderTarget(&target);
    EXPECT_EQ(renderer.GetRenderTarget(), &target);
    renderer.Clear();
    EXPECT_EQ(renderer.GetRenderTarget(), &renderer.GetBackBuffer());
    EXPECT_EQ(renderer.GetBackBuffer().GetPixel(1, 1), 0u);
}

TEST(GraphicRendererTest, SoftwareRendererOfImpossibleSizeFailsInit) {
    CSoftwareRenderer renderer(100000, 10);
    EXPECT_NE(renderer.Init(nullptr), 0);
}

} // namespace
} // namespace vordane
