#pragma once

#include "SCRIPT/ScriptServices.h"

#include <functional>
#include <string>

namespace vordane {

class CMessageLayers;

// The message windows as the reading modes drive them: the current message layer hidden and shown with
// its tweens, layers of the tree (or "~name" message layers) hidden and shown, the auto-mode indicator of
// each message layer, and the layer tree's mouse interaction.
class CMessageWindows : public IMessageWindows {
public:
    // `interaction` switches the layer tree's mouse events; `layers` must outlive this object.
    CMessageWindows(CMessageLayers& layers, std::function<void(bool)> interaction)
        : layers_(layers), interaction_(std::move(interaction)) {}

    void SetCurrentShown(bool shown) override;
    void SetLayerVisible(const std::string& id, bool visible) override;
    void SetInteraction(bool on) override;
    void SetIndicator(const std::string& id) override;
    std::string Indicator() override;

private:
    CMessageLayers& layers_;
    std::function<void(bool)> interaction_;
};

} // namespace vordane
