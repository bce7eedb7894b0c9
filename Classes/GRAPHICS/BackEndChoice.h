#pragma once

#include "GRAPHICS/GraphicRenderer.h"

#include <functional>
#include <memory>
#include <vector>

namespace vordane {

// The back ends the engine can offer, in order of preference.
enum class EBackEnd { OpenGL, Software };

// What start-up knows when it chooses: the `fsr` command-line key or ini.ForceSoftwareRender, the launcher's
// --renderer=software, and --headless.
struct CBackEndRequest {
    bool forceSoftware = false;
    bool softwareRequested = false;
    bool headless = false;
};

// The candidates in the order they are tried: the hardware back end first unless software is forced,
// requested or the run is headless; the software back end always, as the last resort.
inline std::vector<EBackEnd> BackEndCandidates(const CBackEndRequest& request) {
    std::vector<EBackEnd> candidates;
    if (!request.forceSoftware && !request.softwareRequested && !request.headless) {
        candidates.push_back(EBackEnd::OpenGL);
    }
    candidates.push_back(EBackEnd::Software);
    return candidates;
}

// One back end's renderer and factories; an empty renderer means the back end is not available in this
// build (or could not be created), and it is then left out.
struct CBackEndParts {
    std::shared_ptr<IGraphicRenderer> renderer;
    std::unique_ptr<ILayerFactory> layerFactory;
    std::unique_ptr<ISurfaceFactory> surfaceFactory;
};

// Adds every available candidate to the chooser in order; returns how many were added.
inline int AddBackEnds(CGraphicRenderer& chooser, const std::vector<EBackEnd>& candidates,
                       const std::function<CBackEndParts(EBackEnd)>& make) {
    int added = 0;
    for (EBackEnd kind : candidates) {
        CBackEndParts parts = make(kind);
        if (!parts.renderer) {
            continue;
        }
        if (!chooser.AddBackEnd(std::move(parts.renderer), std::move(parts.layerFactory),
                                std::move(parts.surfaceFactory))) {
            ++added;
        }
    }
    return added;
}

} // namespace vordane
