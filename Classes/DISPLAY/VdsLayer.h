#pragma once

#include "DISPLAY/ProgressiveDisplayObjectSet.h"
#include "DISPLAY/TweenRegistry.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace vordane {

// A node of the engine's layer tree: a two-page layer set that also records the tweens animating it
// (in the process-wide tween registry) and stops them when it is destroyed. Its images are cache leases
// held by its page layers, so they go back to the image cache when the last page showing them goes.
class CVdsLayer : public CProgressiveLayerSet {
public:
    // Full id -> node.
    using NodeMap = std::map<std::string, std::shared_ptr<IDisplayObject>>;

    // A container (the root, and containers made on the way by SetChild).
    CVdsLayer() = default;
    // Wraps a display object such as an animation (kind 1).
    explicit CVdsLayer(std::shared_ptr<IDisplayObject> object) : CProgressiveLayerSet(std::move(object)) {}
    // Wraps an image layer (kind 2).
    explicit CVdsLayer(std::shared_ptr<ILayer> layer) : CProgressiveLayerSet(std::move(layer)) {}
    // Stops the recorded tweens that still run (without their completion actions).
    ~CVdsLayer() override;

    // FindChild followed by a cast to ILayer; true when not found (or not an image layer).
    virtual bool FindLayer(const std::string& path, std::shared_ptr<ILayer>& out) const;
    // The node at the path (or every node below this one for an empty path) and, for a container, every
    // descendant, under full ids (`prefix` + path, joined with "."). Nothing when the path is not found.
    virtual void CollectSubtree(const std::string& path, NodeMap& out, const std::string& prefix) const;
    virtual void CollectSubtree(const std::string& path, NodeMap& out) const {
        CollectSubtree(path, out, "");
    }
    // Adds `node` under `id` and, when it is a container, its descendants under id + "." + name.
    static void CollectNode(const std::string& id, const std::shared_ptr<IDisplayObject>& node, NodeMap& out);
    // Applies tag display parameters to the back page (copy-on-write).
    virtual void ApplyProperties(const CParameters& parameters);
    // Records a tween (a tween registry key) that animates this node.
    virtual void AddTween(CTweenRegistry::Key key);
    // Stops every recorded tween that still runs, where it is, and forgets them.
    virtual void StopTweens();
    // Completes every recorded tween that still runs (end value and completion action) and forgets them.
    // A completion may delete this very node: hold a shared pointer to it across the call.
    virtual void CompleteTweens();
    // False when the back page is hidden; else true while a recorded tween runs or, for a container, some
    // child of the back page reports a change. Animations count only through tweens.
    virtual bool IsBackChanged() const;
    const std::set<CTweenRegistry::Key>& GetTweenKeys() const { return tweens_; }

    // The node at the path as a layer-tree node, or null.
    std::shared_ptr<CVdsLayer> GetNode(const std::string& path) const;

protected:
    std::shared_ptr<CProgressiveDisplayObjectSet> NewContainer() const override;

private:
    std::set<CTweenRegistry::Key> tweens_;
};

} // namespace vordane
