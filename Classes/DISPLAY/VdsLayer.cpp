/*
 * Keeps a layer-tree node's recorded tween keys and reports change through them, and walks the
 * tree by dotted path. FindLayer, CollectSubtree and CollectNode build on FindChild and
 * GetBackChildren, so every lookup and walk sees the back page. A node's tweens are driven only
 * through the engine's tween registry by key. StopTweens and CompleteTweens empty the key set
 * before calling the registry.
 */
#include "DISPLAY/VdsLayer.h"

#include "APPLICATION/EngineContext.h"

#include <utility>

namespace vordane {

// Destruction stops tweens only when some were recorded, so a node that never had tweens leaves
// the registry alone.
CVdsLayer::~CVdsLayer() {
    if (!tweens_.empty()) {
        StopTweens();
    }
}

std::shared_ptr<CProgressiveDisplayObjectSet> CVdsLayer::NewContainer() const {
    return std::make_shared<CVdsLayer>();
}

// FindChild returns true when nothing is found, and this keeps that convention. `out` is written
// only on success.
bool CVdsLayer::FindLayer(const std::string& path, std::shared_ptr<ILayer>& out) const {
    std::shared_ptr<IDisplayObject> found;
    if (FindChild(path, found)) {
        return true;
    }
    std::shared_ptr<ILayer> layer = std::dynamic_pointer_cast<ILayer>(found);
    if (!layer) {
        // The child exists but is not an ILayer (an animation or container, say): reported as not
        // found, with `out` left unchanged.
        return true;
    }
    out = std::move(layer);
    return false;
}

void CVdsLayer::CollectNode(const std::string& id, const std::shared_ptr<IDisplayObject>& node,
                            NodeMap& out) {
    // An id already in the map is overwritten by the later node.
    out[id] = node;
    auto* set = dynamic_cast<const CProgressiveDisplayObjectSet*>(node.get());
    // Only containers are walked; an image layer or animation adds just its own entry.
    if (!set || set->GetKind() != kKindContainer) {
        return;
    }
    for (const auto& [name, child] : set->GetBackChildren()) {
        // Ids nest with ".": id "ui" with child "btn" whose child is "ok" gives "ui", "ui.btn" and
        // "ui.btn.ok".
        CollectNode(id + "." + name, child, out);
    }
}

void CVdsLayer::CollectSubtree(const std::string& path, NodeMap& out, const std::string& prefix) const {
    // With prefix "scene", the name "bg" becomes "scene.bg"; with an empty prefix it stays "bg".
    auto join = [&](const std::string& name) { return prefix.empty() ? name : prefix + "." + name; };
    if (path.empty()) {
        for (const auto& [name, child] : GetBackChildren()) {
            CollectNode(join(name), child, out);
        }
        return;
    }
    std::shared_ptr<IDisplayObject> node;
    if (FindChild(path, node)) {
        return;
    }
    CollectNode(join(path), node, out);
}

void CVdsLayer::ApplyProperties(const CParameters& parameters) {
    ApplyDisplayProperties(*EditBack(), parameters);
}

void CVdsLayer::AddTween(CTweenRegistry::Key key) {
    tweens_.insert(key);
}

void CVdsLayer::StopTweens() {
    // Taken out first: a stop action may reach this node again (or destroy it).
    std::set<CTweenRegistry::Key> keys;
    keys.swap(tweens_);
    CTweenRegistry& registry = EngineContext::Instance().TweenRegistry();
    for (CTweenRegistry::Key key : keys) {
        registry.Stop(key);
    }
}

void CVdsLayer::CompleteTweens() {
    std::set<CTweenRegistry::Key> keys;
    // Any tween that a completion action records on this node goes into the now-empty tweens_ and
    // is kept, not completed here.
    keys.swap(tweens_);
    CTweenRegistry& registry = EngineContext::Instance().TweenRegistry();
    for (CTweenRegistry::Key key : keys) {
        registry.Complete(key);
    }
}

bool CVdsLayer::IsBackChanged() const {
    // A hidden back page counts as unchanged even while its tweens run.
    if (!GetBackHolder()->GetVisible()) {
        return false;
    }
    if (!tweens_.empty()) {
        CTweenRegistry& registry = EngineContext::Instance().TweenRegistry();
        for (CTweenRegistry::Key key : tweens_) {
            if (registry.IsRunning(key)) {
                return true;
            }
        }
    }
    if (GetKind() != kKindContainer) {
        return false;
    }
    for (const auto& [name, child] : GetBackChildren()) {
        // Children that are not CVdsLayer nodes are skipped, so they never count as changed.
        if (auto* node = dynamic_cast<const CVdsLayer*>(child.get()); node && node->IsBackChanged()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<CVdsLayer> CVdsLayer::GetNode(const std::string& path) const {
    return std::dynamic_pointer_cast<CVdsLayer>(GetChild(path));
}

} // namespace vordane
