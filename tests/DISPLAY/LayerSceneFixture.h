#pragma once

// A headless layer scene for tests: a software renderer of a given size, memory surfaces, the PNG and
// JPEG loaders, an image cache, the software layer factory and a root node; plus helpers that make exact
// images and serve files from memory.

#include "../GRAPHICS/MemoryFiles.h"
#include "APPLICATION/EngineContext.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/LayerScene.h"
#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/GraphicLoaders.h"
#include "GRAPHICS/Jpg.h"
#include "GRAPHICS/Png.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "GRAPHICS/SurfaceFactory.h"
#include "GRAPHICS/SurfaceManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vordane::test {

class CSoftwareLayerScene : public ILayerScene {
public:
    CSoftwareLayerScene(int32_t width, int32_t height, uint64_t cacheLimit = 1u << 20)
        : renderer_(std::make_shared<CSoftwareRenderer>(width, height)),
          layers_(renderer_, MakeTransformedImages()) {
        renderer_->Init(nullptr);
        loaders_.AddLoader(std::make_unique<CPng>());
        loaders_.AddLoader(std::make_unique<CJpg>());
        images_ = std::make_shared<CSurfaceManager>(surfaces_, loaders_, cacheLimit);
        root_ = std::make_shared<CVdsLayer>();
    }
    ~CSoftwareLayerScene() override {
        root_.reset(); // layers first: their leases go back to the cache while it exists
    }

    CVdsLayer& Root() override { return *root_; }
    ILayerFactory& LayerFactory() override { return layers_; }
    CSurfaceManager& Images() override { return *images_; }
    IDisplayObject* FindMessageLayer(const std::string& name) override {
        auto it = messageLayers.find(name);
        return it == messageLayers.end() ? nullptr : it->second.get();
    }

    const std::shared_ptr<CVdsLayer>& RootPointer() const { return root_; }
    const std::shared_ptr<CSurfaceManager>& ImagesPointer() const { return images_; }
    CSoftwareRenderer& Renderer() { return *renderer_; }
    const std::shared_ptr<CSoftwareRenderer>& RendererPointer() const { return renderer_; }
    CLayerFactory& SoftwareLayers() { return layers_; }

    // One frame of the fore page (update, then draw into the cleared back buffer).
    void DrawFore() {
        renderer_->Clear();
        root_->Update(CMatrix2D(), 255.0f);
        root_->Draw(CMatrix2D(), 255.0f);
    }
    // The back page into the cleared back buffer, as a transition draws it.
    void DrawBack() {
        renderer_->Clear();
        root_->UpdateBack(CMatrix2D(), 255.0f);
        root_->DrawBack(CMatrix2D(), 255.0f);
    }
    uint32_t Pixel(int32_t x, int32_t y) { return renderer_->GetBackBuffer().GetPixel(x, y); }
    // A new empty root, as a reset of the interpreter gives the graphics system.
    void ResetRoot() { root_ = std::make_shared<CVdsLayer>(); }

    // Message layers by name for the "~name" ids.
    std::map<std::string, std::shared_ptr<IDisplayObject>> messageLayers;

private:
    std::shared_ptr<CSoftwareRenderer> renderer_;
    CSurfaceFactory surfaces_;
    CGraphicLoaders loaders_;
    std::shared_ptr<CSurfaceManager> images_;
    CLayerFactory layers_;
    std::shared_ptr<CVdsLayer> root_;
};

// A surface of the given size and format with pixel (x, y) = pixel(x, y) as 0xAARRGGBB (grey: low byte).
inline std::shared_ptr<CSurface> MakeSurface(int32_t width, int32_t height, int32_t format,
                                             const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    auto surface = std::make_shared<CSurface>();
    surface->Init(width, height, format, 0);
    surface->Lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = surface->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            if (format == kFormatGrey) {
                row[x] = static_cast<uint8_t>(v);
            } else {
                uint8_t* p = row + static_cast<size_t>(x) * 4;
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
                p[3] = format == kFormatRgb ? 0xFF : static_cast<uint8_t>(v >> 24);
            }
        }
    }
    surface->Unlock();
    return surface;
}

// The PNG bytes of such a surface.
inline std::string MakePngBytes(int32_t width, int32_t height, int32_t format,
                                const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    std::string bytes;
    CPng().Save(*MakeSurface(width, height, format, pixel), bytes, 6);
    return bytes;
}

// A one-colour PNG.
inline std::string MakeSolidPng(int32_t width, int32_t height, int32_t format, uint32_t value) {
    return MakePngBytes(width, height, format, [value](int32_t, int32_t) { return value; });
}

// Serves `files` (name -> bytes) to every later file open of the installed engine context.
inline std::shared_ptr<CMemoryStore> InstallMemoryFiles(const std::map<std::string, std::string>& files) {
    auto store = std::make_shared<CMemoryStore>();
    store->files = files;
    EngineContext::Instance().SetFileFactory(std::make_unique<CMemoryFileFactory>(store));
    return store;
}

} // namespace vordane::test
