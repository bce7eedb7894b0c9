#pragma once

#include "SCRIPT/VarTagHost.h"

namespace vordane {

class ILayerScene;

// The layer tree as the `var` tag's get_layer_info reads it: every node below the root at every depth,
// collected from the back page's child maps, with the node's own (fore) properties; scales in percent.
class CLayerTreeInfo : public ILayerTree {
public:
    explicit CLayerTreeInfo(ILayerScene& scene) : scene_(scene) {}
    std::vector<CLayerInfo> CollectLayerInfo() override;

private:
    ILayerScene& scene_;
};

} // namespace vordane
