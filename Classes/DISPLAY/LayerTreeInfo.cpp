/*
 * Flattens the layer tree into one CLayerInfo per node collected below the root, in the collected
 * map's key order. Positions, size, alpha, rotation, mode and visibility are copied as read, and
 * the two scales are turned into percent.
 */
#include "DISPLAY/LayerTreeInfo.h"

#include "DISPLAY/DisplayObject.h"
#include "DISPLAY/LayerScene.h"
#include "DISPLAY/VdsLayer.h"

namespace vordane {

std::vector<CLayerInfo> CLayerTreeInfo::CollectLayerInfo() {
    CVdsLayer::NodeMap nodes;
    // The empty prefix starts the walk at the root itself, so the ids come out as full paths.
    scene_.Root().CollectSubtree("", nodes);
    std::vector<CLayerInfo> layers;
    layers.reserve(nodes.size());
    for (const auto& [id, node] : nodes) {
        CLayerInfo info;
        info.id = id;
        info.left = node->GetLeft();
        info.top = node->GetTop();
        info.width = node->GetWidth();
        info.height = node->GetHeight();
        info.alpha = node->GetAlpha();
        // FixedToPercent reverses the PercentToFixed that lytween applies to xscale and yscale
        // values.
        info.xscale = FixedToPercent(node->GetXScale());
        info.yscale = FixedToPercent(node->GetYScale());
        info.rotate = node->GetRotate();
        info.layermode = node->GetLayerMode();
        info.visible = node->GetVisible();
        layers.push_back(std::move(info));
    }
    return layers;
}

} // namespace vordane
