#pragma once

#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/SurfaceFactory.h"
#include "GRAPHICS/SurfaceManager.h"

#include <string>

namespace vordane {

// What the layer tags reach: the layer tree's root, the active layer factory, the image cache and the
// message layers. The graphics system implements it.
class ILayerScene {
public:
    virtual ~ILayerScene() = default;
    virtual CVdsLayer& Root() = 0;
    virtual ILayerFactory& LayerFactory() = 0;
    virtual CSurfaceManager& Images() = 0;
    // A message layer by name, for the "~name" ids of lyprop/lytween; null while there are none.
    virtual IDisplayObject* FindMessageLayer(const std::string& name) = 0;
};

} // namespace vordane
