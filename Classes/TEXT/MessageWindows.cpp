/*
 * Drives the reading-mode controls through the message layer table. The current layer's renderer
 * switches its links and replays its show or hide tween list, "~name" ids reach message layers and
 * other ids the glyph layer tree, and the indicator is kept per current layer.
 */
#include "TEXT/MessageWindows.h"

#include "DISPLAY/DisplayObject.h"
#include "TEXT/MessageLayers.h"

namespace vordane {

void CMessageWindows::SetCurrentShown(bool shown) {
    CMessageLayers::CLayer& layer = layers_.Current();
    CLinkableTextRenderer& renderer = *layer.renderer;
    if (shown) {
        renderer.EnableLinks();
    } else {
        renderer.DisableLinks();
    }
    // The whole page takes part in the hide or show tweens, not only what was revealed last.
    renderer.FinishRevealAndRelayout();
    renderer.StartReveal(shown ? layer.show : layer.hide, false);
}

void CMessageWindows::SetLayerVisible(const std::string& id, bool visible) {
    // A leading '~' names a message layer. Any other id, even an empty one, is looked up in the
    // layer tree and is ignored when the table has no tree.
    if (!id.empty() && id[0] == '~') {
        if (IDisplayObject* message = layers_.FindDisplayObject(id.substr(1))) {
            message->SetVisible(visible);
        }
        return;
    }
    if (IGlyphLayers* tree = layers_.GlyphLayers()) {
        if (std::shared_ptr<IDisplayObject> layer = tree->Find(id)) {
            layer->SetVisible(visible);
        }
    }
}

void CMessageWindows::SetInteraction(bool on) {
    if (interaction_) {
        interaction_(on);
    }
}

void CMessageWindows::SetIndicator(const std::string& id) {
    layers_.Current().indicator = id;
}

std::string CMessageWindows::Indicator() {
    return layers_.Current().indicator;
}

} // namespace vordane
