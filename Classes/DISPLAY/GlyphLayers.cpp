#include "DISPLAY/GlyphLayers.h"

#include "DISPLAY/ProgressiveDisplayObjectSet.h"
#include "DISPLAY/VdsLayer.h"

#include <utility>

namespace vordane {

std::shared_ptr<IDisplayObject> CGlyphLayers::Find(const std::string& id) {
    return scene_.Root().GetChild(id);
}

std::shared_ptr<IDisplayObject> CGlyphLayers::Detach(const std::string& id) {
    CVdsLayer& root = scene_.Root();
    std::shared_ptr<IDisplayObject> node = root.GetChild(id);
    auto it = detached_.find(id);
    if (!node || (it != detached_.end() && it->second.standIn == node)) {
        return nullptr; // no layer there, or only the stand-in of a glyph already out
    }
    CDetached entry;
    // Drawn by nothing, and not a container: paths through it stop as they would at the glyph.
    entry.standIn =
        std::make_shared<CVdsLayer>(std::shared_ptr<IDisplayObject>(std::make_shared<CPropertyHolder>()));
    entry.standIn->SetVisible(false);
    entry.wasOnFore = root.ReplaceForeChild(id, node.get(), nullptr);
    root.SetChild(id, entry.standIn);
    detached_[id] = std::move(entry);
    return node;
}

void CGlyphLayers::Reattach(const std::string& id, std::shared_ptr<IDisplayObject> layer) {
    auto it = detached_.find(id);
    if (it == detached_.end() || !layer) {
        return;
    }
    const CDetached entry = std::move(it->second);
    detached_.erase(it);
    CVdsLayer& root = scene_.Root();
    if (root.GetChild(id) != entry.standIn) {
        return; // the id was deleted or given to another layer meanwhile (or the tree was reset)
    }
    root.SetChild(id, layer);
    if (!root.ReplaceForeChild(id, entry.standIn.get(), layer) && entry.wasOnFore) {
        root.ReplaceForeChild(id, nullptr, std::move(layer));
    }
}

} // namespace vordane
