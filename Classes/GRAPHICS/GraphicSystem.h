#pragma once

#include "DISPLAY/LayerScene.h"
#include "DISPLAY/Matrix2D.h"
#include "GRAPHICS/GraphicRenderer.h"
#include "SCRIPT/ScriptServices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vordane {

class CGraphicLoaders;
class CInput;
class CMessageLayers;
class CSurfaceManager;
class CVdsLayer;
class ILayer;
class ISurface;

// The screen: the chosen back end with its factories, the image cache, the layer tree's root, the
// transition state and the letterbox that fits the logical screen into the output. It runs the per-frame
// update and render, and skips the render when drawing it would give the picture already on screen
// (ScreenRevision.h).
class CGraphicSystem : public ILayerScene, public IScriptState {
public:
    struct Settings {
        int32_t width = 0; // logical screen size; 0: the output's
        int32_t height = 0;
        bool sideCut = false;    // fill the output and cut the overflow instead of showing bars
        uint64_t cacheLimit = 0; // image cache limit in bytes
    };

    CGraphicSystem();
    ~CGraphicSystem() override;
    CGraphicSystem(const CGraphicSystem&) = delete;
    CGraphicSystem& operator=(const CGraphicSystem&) = delete;

    // Activates the first candidate of `renderer` whose Init succeeds for `window` and builds the
    // screen on it. `input`, when given, receives the letterbox mapping. True on failure, with the cause.
    bool Create(std::shared_ptr<CGraphicRenderer> renderer, void* window, const Settings& settings,
                CInput* input, std::string& error);

    // Fits the logical screen into the output again (after an output size change).
    void Layout();
    // The per-frame update: the layer tree with the screen matrix, unless a transition runs.
    void Update();
    // The per-frame render. Returns false when the frame was skipped because it would change no pixel.
    bool Render();
    // Copies the picture on screen (the last drawn frame) into `surface` as format 1.
    void Capture(ISurface& surface);

    int32_t GetScreenWidth() const { return logicalWidth_; }
    int32_t GetScreenHeight() const { return logicalHeight_; }
    float GetScale() const { return scale_; }
    float GetXOffset() const { return xOffset_; }
    float GetYOffset() const { return yOffset_; }
    // The two letterbox bars (hidden when the logical screen fills the output).
    ILayer& Bar(int index) { return *bars_[index]; }

    // A fresh surface with the image `name`, read past the image cache; empty when it cannot be loaded.
    std::shared_ptr<ISurface> LoadUncached(const std::string& name);

    // The transition state, driven by the transition tags.
    ILayer& TransitionLayer() { return *transitionLayer_; }
    bool HasMaskSurface() const { return maskSurface_ != nullptr; }
    bool IsTransitionRunning() const { return transitionRunning_; }
    void SetTransitionRunning();
    // The rule image of a rule transition; empty for a cross-fade.
    void SetRuleSurface(std::shared_ptr<ISurface> rule);
    void SetProgress(int32_t progress);
    void SetVague(int32_t vague);
    // Ends a transition (or commits without one): the back page becomes the fore page.
    void EndTransition();
    // Ends a transition without committing: the back page stays as it is.
    void CancelTransition();

    // ILayerScene
    CVdsLayer& Root() override { return *root_; }
    ILayerFactory& LayerFactory() override { return *layerFactory_; }
    CSurfaceManager& Images() override { return *images_; }
    IDisplayObject* FindMessageLayer(const std::string& name) override;

    // The message layers, updated after the layer tree and drawn after it in name order; none until set.
    void SetMessageLayers(CMessageLayers* layers) { messageLayers_ = layers; }

    // IScriptState: the root is replaced by a new empty one, so every layer and animation of the old
    // tree goes with its tweens, and its images go back to the cache; the layers answer the mouse again.
    void ResetScriptState() override;

private:
    void RenderTransition();

    std::shared_ptr<CGraphicRenderer> renderer_;
    ILayerFactory* layerFactory_ = nullptr;
    ISurfaceFactory* surfaceFactory_ = nullptr;
    std::unique_ptr<CGraphicLoaders> loaders_;
    std::shared_ptr<CSurfaceManager> images_;
    std::shared_ptr<CVdsLayer> root_;
    CInput* input_ = nullptr;
    CMessageLayers* messageLayers_ = nullptr;

    std::shared_ptr<ILayer> transitionLayer_;
    std::shared_ptr<ISurface> transitionSurface_;
    std::shared_ptr<ISurface> maskSurface_;
    std::shared_ptr<ISurface> ruleSurface_;
    bool transitionRunning_ = false;
    bool snapshotNeeded_ = true;
    int32_t progress_ = 0;
    int32_t vague_ = 32;

    CMatrix2D windowMatrix_;
    CMatrix2D screenMatrix_;
    bool sideCut_ = false;
    std::shared_ptr<ILayer> bars_[2];
    std::shared_ptr<ISurface> barSurface_;
    int32_t logicalWidth_ = 0;
    int32_t logicalHeight_ = 0;
    int32_t clearCounter_ = 2;
    float scale_ = 1;
    float xOffset_ = 0;
    float yOffset_ = 0;

    bool drawnOnce_ = false;
    uint64_t drawnRevision_ = 0;
    bool repeatable_ = false; // drawing the last drawn frame again over itself gives the same pixels
};

} // namespace vordane
