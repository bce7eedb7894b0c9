#pragma once

#include "GRAPHICS/Surface.h"

#include <memory>

namespace vordane {

class ILayer;

// Makes empty surfaces of a back end's class.
class ISurfaceFactory {
public:
    virtual ~ISurfaceFactory() = default;
    virtual std::shared_ptr<ISurface> CreateSurface() = 0;
};

// Makes image layers of a back end's class, bound to its renderer (the layer tree provides ILayer).
class ILayerFactory {
public:
    virtual ~ILayerFactory() = default;
    virtual std::shared_ptr<ILayer> CreateLayer() = 0;
};

// The software back end's factory: memory surfaces.
class CSurfaceFactory : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
};

} // namespace vordane
