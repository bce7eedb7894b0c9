#pragma once

// A game of the layer, animation and transition tags on a headless software screen, run frame by frame
// in the engine's order at 60 frames a second.

#include "../APPLICATION/FakeInputDevices.h"
#include "../DISPLAY/LayerSceneFixture.h"
#include "../SCRIPT/ScriptHarness.h"
#include "APPLICATION/EngineContext.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/LayerTags.h"
#include "DISPLAY/MotionTags.h"
#include "DISPLAY/Transitions.h"
#include "DISPLAY/TweenRegistry.h"
#include "GRAPHICS/GraphicSystem.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vordane::test {

constexpr uint32_t kFrameRunStartMs = 5000;

// The engine's frame clock: frame k runs at this millisecond.
inline uint32_t FrameMs(uint64_t frame) {
    return kFrameRunStartMs + static_cast<uint32_t>(frame * 17066 / 1024);
}

// `files` holds the images and main.iet. With `damageLimited` false every frame is drawn whole.
class FrameRun {
public:
    FrameRun(const std::map<std::string, std::string>& files, int32_t width, int32_t height,
             bool damageLimited = true) {
        // The harness installs the engine context of the run.
        harness_ = std::make_unique<test::ScriptHarness>(files, kFrameRunStartMs);
        auto timer = std::make_unique<test::FakeTimer>(kFrameRunStartMs);
        timer_ = timer.get();
        EngineContext::Instance().SetTimer(std::move(timer));
        auto renderer = std::make_shared<CSoftwareRenderer>(width, height);
        renderer->SetDamageLimited(damageLimited);
        renderer_ = renderer.get();
        auto chooser = std::make_shared<CGraphicRenderer>();
        chooser->AddBackEnd(renderer, std::make_unique<CLayerFactory>(renderer, MakeTransformedImages()),
                            std::make_unique<CSurfaceFactory>());
        CGraphicSystem::Settings settings;
        settings.cacheLimit = 1u << 20;
        std::string error;
        EXPECT_FALSE(graphics_.Create(chooser, nullptr, settings, nullptr, error)) << error;
        transitions_ = std::make_unique<CTransitions>(graphics_);
        RegisterLayerTags(harness_->Script(), graphics_, log_);
        motion_ = RegisterMotionTags(harness_->Script(), graphics_, log_);
        RegisterTransitionTags(harness_->Script(), *transitions_, graphics_);
        harness_->Script().SetDebug(1, 2);
    }
    ~FrameRun() { EngineContext::Instance().TweenRegistry().Clear(); }

    // Runs `frames` frames in the engine's order and returns how many of them were drawn.
    int Run(int frames) {
        int drawn = 0;
        for (int i = 0; i < frames; ++i, ++frame_) {
            const uint32_t now = FrameMs(frame_);
            timer_->now = now;
            EngineContext::Instance().TweenRegistry().AdvanceAll(now);
            graphics_.Update();
            harness_->Script().OnFrame(now);
            drawn += graphics_.Render() ? 1 : 0;
        }
        return drawn;
    }
    bool TransitionRunning() const { return graphics_.IsTransitionRunning(); }
    // Errors and warnings the script reported.
    const std::vector<std::string>& Reports() const { return harness_->reports.lines; }
    // The picture on screen.
    void Capture(CSurface& surface) { graphics_.Capture(surface); }
    CSoftwareRenderer& Renderer() { return *renderer_; }

private:
    test::FakeTimer* timer_ = nullptr;
    CSoftwareRenderer* renderer_ = nullptr;
    std::unique_ptr<test::ScriptHarness> harness_;
    CGraphicSystem graphics_;
    std::unique_ptr<CTransitions> transitions_;
    CLayerTagLog log_;
    std::shared_ptr<CMotionTags> motion_;
    uint64_t frame_ = 0;
};

} // namespace vordane::test
