#pragma once

#include "GRAPHICS/GraphicLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace vordane {

// The loader registry: picks a loader by file extension, falls back to trying every loader, and tries the
// loaders' extensions for names given without one. Files are opened through the engine's file factory.
class CGraphicLoaders : public IGraphicLoader {
public:
    CGraphicLoaders() = default;
    ~CGraphicLoaders() override;

    // The registry claims no extension of its own.
    void GetExtensions(std::vector<std::string>& extensions) const override { extensions.clear(); }
    // Tries every loader in registration order; fails only when all fail.
    bool LoadFromFile(ISurface* surface, CFile& file) override;
    // Takes ownership and appends; returns true (adding nothing) for a null loader.
    virtual bool AddLoader(std::unique_ptr<IGraphicLoader> loader);
    // Loads the image `name` into `surface`. Returns true on failure.
    virtual bool Load(ISurface& surface, const std::string& name);

    // The extension of the last path component (after its last "."), empty when there is none.
    static std::string Extension(const std::string& name);

private:
    std::vector<std::unique_ptr<IGraphicLoader>> loaders_;
};

} // namespace vordane
