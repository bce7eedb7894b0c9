#pragma once

#include "DISPLAY/LayerScene.h"
#include "TEXT/MessageLayers.h"

#include <map>
#include <memory>
#include <string>

namespace vordane {

// The click glyphs of the message layers over the engine's layer tree. Ids are looked up like the layer
// tags do (the back page). A homing glyph is taken off both pages while the text shows it, and a hidden
// stand-in keeps its id on the back page: a script that deletes or replaces the id, or an ancestor, takes
// the stand-in with it, and the glyph is then not put back. A commit meanwhile carries the stand-in to the
// fore page, where the glyph then returns too.
class CGlyphLayers : public IGlyphLayers {
public:
    // `scene` must outlive this object; its root is read anew at every call (a reset replaces it).
    explicit CGlyphLayers(ILayerScene& scene) : scene_(scene) {}

    std::shared_ptr<IDisplayObject> Find(const std::string& id) override;
    std::shared_ptr<IDisplayObject> Detach(const std::string& id) override;
    void Reattach(const std::string& id, std::shared_ptr<IDisplayObject> layer) override;

private:
    struct CDetached {
        std::shared_ptr<IDisplayObject> standIn;
        bool wasOnFore = false; // the fore page showed the glyph under its id
    };

    ILayerScene& scene_;
    std::map<std::string, CDetached> detached_;
};

} // namespace vordane
