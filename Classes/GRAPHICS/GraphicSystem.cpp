#include "GRAPHICS/GraphicSystem.h"

#include "APPLICATION/Clock.h"
#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Input.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/RuleMask.h"
#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/GraphicLoaders.h"
#include "GRAPHICS/Jpg.h"
#include "GRAPHICS/Png.h"
#include "GRAPHICS/ScreenRevision.h"
#include "GRAPHICS/SurfaceManager.h"
#include "TEXT/MessageLayers.h"

#include <cmath>

namespace vordane {

CGraphicSystem::CGraphicSystem() = default;

CGraphicSystem::~CGraphicSystem() {
    // Layers give their images back to the cache before the cache and the renderer go.
    root_.reset();
    transitionLayer_.reset();
    bars_[0].reset();
    bars_[1].reset();
    images_.reset();
}

bool CGraphicSystem::Create(std::shared_ptr<CGraphicRenderer> renderer, void* window,
                            const Settings& settings, CInput* input, std::string& error) {
    renderer_ = std::move(renderer);
    input_ = input;
    if (renderer_->Init(window) != 0) {
        error = "no graphics back end could be started";
        return true;
    }
    layerFactory_ = renderer_->GetLayerFactory();
    surfaceFactory_ = renderer_->GetSurfaceFactory();
    logicalWidth_ = settings.width != 0 ? settings.width : renderer_->GetWidth();
    logicalHeight_ = settings.height != 0 ? settings.height : renderer_->GetHeight();
    sideCut_ = settings.sideCut;

    // Both bars show one surface that is never filled: a fresh surface is black.
    barSurface_ = surfaceFactory_->CreateSurface();
    for (auto& bar : bars_) {
        bar = layerFactory_->CreateLayer();
        bar->SetSurface(barSurface_);
        bar->SetVisible(false);
    }
    Layout();

    loaders_ = std::make_unique<CGraphicLoaders>();
    loaders_->AddLoader(std::make_unique<CPng>());
    loaders_->AddLoader(std::make_unique<CJpg>());
    images_ = std::make_shared<CSurfaceManager>(*surfaceFactory_, *loaders_, settings.cacheLimit);
    root_ = std::make_shared<CVdsLayer>();

    transitionSurface_ = surfaceFactory_->CreateSurface();
    if (transitionSurface_->Init(logicalWidth_, logicalHeight_, kFormatRgb, kUsageRenderTarget)) {
        error = "cannot create the transition surface of " + std::to_string(logicalWidth_) + "x" +
                std::to_string(logicalHeight_);
        return true;
    }
    transitionLayer_ = layerFactory_->CreateLayer();
    transitionLayer_->SetSurface(transitionSurface_);
    // Rule transitions need a grey mask; without one they show as plain cross-fades.
    maskSurface_ = surfaceFactory_->CreateSurface();
    if (maskSurface_->Init(logicalWidth_, logicalHeight_, kFormatGrey, 0)) {
        maskSurface_.reset();
    }
    return false;
}

void CGraphicSystem::Layout() {
    const int32_t w = renderer_->GetWidth();
    const int32_t h = renderer_->GetHeight();
    // An empty output (a minimised window) keeps the previous layout.
    if (w <= 0 || h <= 0 || logicalWidth_ <= 0 || logicalHeight_ <= 0) {
        return;
    }
    screenMatrix_ = windowMatrix_;
    scale_ = 1;
    xOffset_ = 0;
    yOffset_ = 0;
    MarkScreenChanged();
    clearCounter_ = 2;
    const float fx = static_cast<float>(w) / static_cast<float>(logicalWidth_);
    const float fy = static_cast<float>(h) / static_cast<float>(logicalHeight_);
    if (fx == 1.0f && fy == 1.0f) {
        bars_[0]->SetVisible(false);
        bars_[1]->SetVisible(false);
        if (input_) {
            input_->SetScale(1);
            input_->SetOffset(0, 0);
        }
        return;
    }
    // Fitting the width leaves room above and below (vertical bars); fitting the height, left and right.
    const bool vertical = sideCut_ ? fx > fy : fx < fy;
    const float factor = vertical ? fx : fy;
    const float offset = vertical ? (static_cast<float>(h) - fx * static_cast<float>(logicalHeight_)) / 2
                                  : (static_cast<float>(w) - fy * static_cast<float>(logicalWidth_)) / 2;
    if (vertical) {
        yOffset_ = offset;
    } else {
        xOffset_ = offset;
    }
    screenMatrix_.Translate(xOffset_, yOffset_);
    screenMatrix_.Scale(factor, factor);
    scale_ = factor;

    if (!sideCut_ && fx != fy) {
        const int32_t thickness = static_cast<int32_t>(std::floor(offset + 0.5f));
        // One bar at the top or left edge, the other at the opposite one.
        barSurface_->Init(vertical ? w : thickness, vertical ? thickness : h, kFormatRgb, 0);
        bars_[0]->SetLeft(0);
        bars_[0]->SetTop(0);
        bars_[1]->SetLeft(vertical ? 0 : w - thickness);
        bars_[1]->SetTop(vertical ? h - thickness : 0);
        // The layers measure their image when it is set again.
        bars_[0]->SetSurface(barSurface_);
        bars_[1]->SetSurface(barSurface_);
        bars_[0]->SetVisible(true);
        bars_[1]->SetVisible(true);
    } else {
        bars_[0]->SetVisible(false);
        bars_[1]->SetVisible(false);
    }
    if (input_) {
        input_->SetScale(1.0f / factor);
        input_->SetOffset(xOffset_, yOffset_);
    }
}

void CGraphicSystem::Update() {
    // While a transition runs nothing is updated, so no layer event fires.
    if (transitionRunning_) {
        return;
    }
    root_->Update(screenMatrix_, 255);
    if (messageLayers_) {
        messageLayers_->Update(screenMatrix_, 255);
    }
}

IDisplayObject* CGraphicSystem::FindMessageLayer(const std::string& name) {
    return messageLayers_ ? messageLayers_->FindDisplayObject(name) : nullptr;
}

bool CGraphicSystem::Render() {
    // Links see their clicks once per frame, drawn or not.
    if (messageLayers_) {
        messageLayers_->UpdateLinks();
    }
    // A frame that would give the pixels on screen again is skipped: nothing changed or came due since
    // the last drawn frame, and drawing that frame again over itself gives the same pixels.
    if (drawnOnce_ && clearCounter_ == 0 && repeatable_ && ScreenRevision() == drawnRevision_ &&
        !ScreenChangeDue(EngineContext::Instance().Timer().NowMs())) {
        return false;
    }
    renderer_->RenderStart();
    // Without layers every frame begins with a clear. Frames with content are drawn over the previous
    // one: the root's layers are meant to cover it.
    const bool alwaysCleared = root_->GetForeChildren().empty();
    if (clearCounter_ > 0) {
        renderer_->Clear();
        --clearCounter_;
    } else if (alwaysCleared) {
        renderer_->Clear();
    }
    BeginFrameRecord(renderer_->GetRenderTarget());
    root_->Draw(screenMatrix_, 255);
    if (transitionRunning_) {
        RenderTransition();
    }
    if (messageLayers_) {
        messageLayers_->Draw(screenMatrix_, 255);
    }
    bars_[0]->Draw(windowMatrix_, 255);
    bars_[1]->Draw(windowMatrix_, 255);
    // Whether the next frame, drawn from the same state, would give these pixels again.
    repeatable_ = EndFrameRecord() || alwaysCleared;
    renderer_->RenderEnd();
    // Drawing itself writes surfaces (the back buffer, caches); those changes are this frame's own.
    drawnRevision_ = ScreenRevision();
    drawnOnce_ = true;
    return true;
}

void CGraphicSystem::RenderTransition() {
    if (snapshotNeeded_ || root_->IsBackChanged()) {
        snapshotNeeded_ = false;
        transitionSurface_->Fill(0xFF000000);
        ISurface* previous = renderer_->GetRenderTarget();
        renderer_->SetRenderTarget(transitionSurface_.get());
        root_->DrawBack(windowMatrix_, 255);
        renderer_->SetRenderTarget(previous);
    }
    if (ruleSurface_ && maskSurface_) {
        transitionLayer_->SetMask(maskSurface_);
        ComputeRuleMask(*ruleSurface_, *maskSurface_, progress_, vague_);
    }
    transitionLayer_->Draw(screenMatrix_, 255);
}

void CGraphicSystem::Capture(ISurface& surface) {
    renderer_->Capture(surface);
}

std::shared_ptr<ISurface> CGraphicSystem::LoadUncached(const std::string& name) {
    std::shared_ptr<ISurface> surface = surfaceFactory_->CreateSurface();
    if (loaders_->Load(*surface, name)) {
        return nullptr;
    }
    return surface;
}

void CGraphicSystem::SetTransitionRunning() {
    transitionRunning_ = true;
    MarkScreenChanged();
}

void CGraphicSystem::SetRuleSurface(std::shared_ptr<ISurface> rule) {
    ruleSurface_ = std::move(rule);
    MarkScreenChanged();
}

void CGraphicSystem::SetProgress(int32_t progress) {
    if (progress_ != progress) {
        progress_ = progress;
        MarkScreenChanged();
    }
}

void CGraphicSystem::SetVague(int32_t vague) {
    vague_ = vague;
}

void CGraphicSystem::EndTransition() {
    CancelTransition();
    root_->Commit();
}

void CGraphicSystem::CancelTransition() {
    transitionRunning_ = false;
    snapshotNeeded_ = true;
    if (ruleSurface_) {
        ruleSurface_.reset();
        transitionLayer_->SetMask(nullptr);
    }
    MarkScreenChanged();
}

void CGraphicSystem::ResetScriptState() {
    root_ = std::make_shared<CVdsLayer>();
    // No wait is left that hid the message windows.
    EngineContext::Instance().SetLayerInteraction(true);
    MarkScreenChanged();
}

} // namespace vordane
