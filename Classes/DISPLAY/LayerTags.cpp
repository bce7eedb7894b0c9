/*
 * Implements the layer tags lyc, lydel/animedel, lyprop and lyedit over the scene's root tree,
 * plus DeleteLayers, which they share. Each handler reads id and treats ids that are too deep as
 * missing layers. It then acts on the scene and, unless replaying, records the block in the tag
 * log so that loading a save can run it again. During replay the same handlers run with replaying
 * set, and the log is left as loaded. RegisterLayerTags creates one CLayerTags, and every
 * registered lambda holds it by shared_ptr.
 */
#include "DISPLAY/LayerTags.h"

#include "DISPLAY/LayerMessages.h"
#include "DISPLAY/LayerScene.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/VdsLayer.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/MainScript.h"

#include <map>
#include <memory>
#include <string>

namespace vordane {
namespace {

// Holds references only; the scene and the log must outlive the registered tags.
class CLayerTags {
public:
    CLayerTags(ILayerScene& scene, CLayerTagLog& log) : scene_(scene), log_(log) {}

    void ReportNotFound(CMainScript& script, const CScriptBlock& block, const std::string& id) {
        script.Report(2, "%s(%d): [%s id=\"%s\"] " VORDANE_MSG_LAYER_NOT_FOUND,
                      script.CurrentFileName().c_str(), block.line, block.command.c_str(), id.c_str());
    }

    // Ids deeper than the tree allows are answered as missing layers and change nothing.
    bool TooDeep(CMainScript& script, const CScriptBlock& block, const std::string& id) {
        // An id with exactly kMaxPathComponents components still passes.
        if (CProgressiveDisplayObjectSet::CountPathComponents(id) <=
            CProgressiveDisplayObjectSet::kMaxPathComponents) {
            return false;
        }
        ReportNotFound(script, block, id);
        return true;
    }

    void ReportFile(CMainScript& script, const CScriptBlock& block, const char* key,
                    const std::string& value) {
        script.Report(1, "%s(%d): [%s %s=\"%s\"] " VORDANE_MSG_FILE_NOT_LOADED,
                      script.CurrentFileName().c_str(), block.line, block.command.c_str(), key,
                      value.c_str());
    }

    // The image and the optional mask are leased before the tree is touched, so a missing file
    // leaves any existing layer at id as it was.
    bool Lyc(CMainScript& script, CScriptBlock& block, bool replaying) {
        const std::string id = block.parameters.Text("id");
        const std::string file = block.parameters.Text("file");
        if (TooDeep(script, block, id)) {
            return false;
        }
        CImageRef image = scene_.Images().Lease(file);
        if (!image) {
            ReportFile(script, block, "file", file);
            return false;
        }
        CImageRef mask;
        if (const std::string* maskName = block.parameters.Find("mask")) {
            mask = scene_.Images().Lease(*maskName);
            if (!mask) {
                ReportFile(script, block, "mask", *maskName);
                return false; // the image lease goes back to the cache here
            }
        }
        std::shared_ptr<ILayer> layer = scene_.LayerFactory().CreateLayer();
        if (!layer) {
            return false;
        }
        // The size is read here because the image is moved into the layer on the next line.
        const int32_t width = image->GetWidth();
        const int32_t height = image->GetHeight();
        layer->SetSurface(std::move(image));
        if (mask) {
            layer->SetMask(std::move(mask)); // one that does not fit is ignored
        }
        // Rotation and scaling turn about the image centre.
        layer->SetAnchorX(width / 2);
        // Integer division rounds down: a 101x51 image gets anchor (50, 25).
        layer->SetAnchorY(height / 2);
        // The old node at id goes first, together with its log entries when not replaying. The log
        // Replace comes after, so no removal inside DeleteLayers can take out the new entry.
        DeleteLayers(script, scene_, log_, id, !replaying);
        scene_.Root().SetChild(id, std::make_shared<CVdsLayer>(std::move(layer)));
        if (!replaying) {
            log_.Replace(id, block);
        }
        return false;
    }

    bool Lydel(CMainScript& script, CScriptBlock& block, bool replaying) {
        const std::string id = block.parameters.Text("id");
        if (TooDeep(script, block, id)) {
            return false;
        }
        DeleteLayers(script, scene_, log_, id, !replaying);
        return false;
    }

    // The id resolves in order: a child of the root, then "!" as the root itself, then "~name" as
    // a message layer. The properties go to the node's own kind: a CVdsLayer applies them itself,
    // a progressive set gets them on its back page, and anything else through
    // ApplyDisplayProperties.
    bool Lyprop(CMainScript& script, CScriptBlock& block, bool replaying) {
        const std::string id = block.parameters.Text("id");
        if (TooDeep(script, block, id)) {
            return false;
        }
        CVdsLayer& root = scene_.Root();
        std::shared_ptr<IDisplayObject> node = root.GetChild(id);
        IDisplayObject* target = node.get();
        // "!" means the root only when no child is named "!".
        if (!target && id == "!") {
            target = &root;
        }
        if (target) {
            if (auto* vds = dynamic_cast<CVdsLayer*>(target)) {
                vds->ApplyProperties(block.parameters);
            } else if (auto* set = dynamic_cast<CProgressiveDisplayObjectSet*>(target)) {
                ApplyDisplayProperties(*set->EditBack(), block.parameters);
            } else {
                ApplyDisplayProperties(*target, block.parameters);
            }
            // These reach both pages at once (nodes that are not image layers ignore them).
            if (auto* layer = dynamic_cast<ILayer*>(target)) {
                if (const std::string* threshold = block.parameters.Find("clickablethreshold")) {
                    layer->SetClickableThreshold(AtoiWin32(threshold->c_str()));
                }
                if (const std::string* draggable = block.parameters.Find("draggable")) {
                    // Any value other than exactly "0" enables dragging; "false", for example,
                    // enables it.
                    layer->SetDraggable(*draggable != "0");
                }
            }
            if (!replaying) {
                log_.Append(id, block);
            }
            return false;
        }
        // The '~' is stripped before lookup, so "~" alone looks up the empty name.
        if (!id.empty() && id[0] == '~') {
            if (IDisplayObject* messageLayer = scene_.FindMessageLayer(id.substr(1))) {
                ApplyDisplayProperties(*messageLayer, block.parameters);
                if (!replaying) {
                    log_.Append(id, block);
                }
                return false;
            }
        }
        // An id that resolves to nothing is reported, and the log is not changed.
        ReportNotFound(script, block, id);
        return false;
    }

    // The node must be an ILayer with a surface whose row 0 is reachable once locked. Only mode
    // "negative" changes pixels, but any mode that gets past the checks is logged.
    bool Lyedit(CMainScript& script, CScriptBlock& block, bool replaying) {
        const std::string id = block.parameters.Text("id");
        if (TooDeep(script, block, id)) {
            return false;
        }
        std::shared_ptr<IDisplayObject> node = scene_.Root().GetChild(id);
        if (!node) {
            ReportNotFound(script, block, id);
            return false;
        }
        auto* layer = dynamic_cast<ILayer*>(node.get());
        // A node that is not an ILayer gives a null surface and takes the no-surface report.
        std::shared_ptr<ISurface> surface = layer ? layer->GetSurface() : nullptr;
        if (!surface) {
            script.Report(2, "%s(%d): [%s id=\"%s\"] " VORDANE_MSG_LAYER_NO_SURFACE,
                          script.CurrentFileName().c_str(), block.line, block.command.c_str(), id.c_str());
            return false;
        }
        surface->Lock();
        if (!surface->GetRow(0)) {
            script.Report(2, "%s(%d): [%s id=\"%s\"] " VORDANE_MSG_LAYER_NOT_EDITABLE,
                          script.CurrentFileName().c_str(), block.line, block.command.c_str(), id.c_str());
            // Each return after Lock unlocks first, so the surface is not left locked.
            surface->Unlock();
            return false;
        }
        if (block.parameters.Text("mode") == "negative") {
            Negate(*surface);
            // The image cache is told only when pixels actually changed.
            scene_.Images().MarkEdited(surface.get());
        }
        if (!replaying) {
            log_.Append(id, block);
        }
        surface->Unlock();
        return false;
    }

    // Complements the colour channels in place: the grey byte of format 0, bytes B, G, R of 4-byte pixels.
    static void Negate(ISurface& surface) {
        // A surface with one byte per pixel is treated as grey; any other is walked at a 4-byte
        // stride, and its fourth byte is left as it is. For example, a byte of 0x30 becomes 0xCF.
        const int32_t width = surface.GetWidth();
        const bool grey = surface.GetBytesPerPixel() == 1;
        for (int32_t y = 0; y < surface.GetHeight(); ++y) {
            uint8_t* row = surface.GetRow(y);
            // Rows that come back null are skipped rather than ending the walk.
            if (!row) {
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                if (grey) {
                    row[x] = static_cast<uint8_t>(~row[x]);
                } else {
                    // The byte offset is computed in size_t.
                    uint8_t* p = row + static_cast<size_t>(x) * 4;
                    p[0] = static_cast<uint8_t>(~p[0]);
                    p[1] = static_cast<uint8_t>(~p[1]);
                    p[2] = static_cast<uint8_t>(~p[2]);
                }
            }
        }
    }

private:
    ILayerScene& scene_;
    CLayerTagLog& log_;
};

} // namespace

// With touchLog off nothing is collected, so the log is untouched; this is how replay and delete
// tweens remove layers.
void DeleteLayers(CMainScript& script, ILayerScene& scene, CLayerTagLog& log, const std::string& id,
                  bool touchLog) {
    CVdsLayer::NodeMap collected;
    CVdsLayer& root = scene.Root();
    std::shared_ptr<IDisplayObject> node;
    if (!root.FindChild(id, node) && touchLog) {
        CVdsLayer::CollectNode(id, node, collected);
    }
    // Setting a null child detaches the node at id from the root.
    root.SetChild(id, nullptr);
    for (const auto& [collectedId, unused] : collected) {
        // Remove matches by equivalence, so log entries under other spellings of a removed id go
        // as well.
        log.Remove(collectedId);
    }
    // Nodes on neither page go here, after the walk: their tweens stop and their images go back.
    collected.clear();
    // node may still hold the detached subtree; releasing it here, after the log walk, lets its
    // tweens stop and its images return.
    node.reset();
    if (script.DebugMode() != 0) {
        script.ReportText(3, scene.Images().ActiveReport());
        script.ReportText(3, scene.Images().CacheReport());
    }
}

// lydel and animedel get copies of the same lambda, so both run Lydel on the shared instance.
void RegisterLayerTags(CMainScript& script, ILayerScene& scene, CLayerTagLog& log) {
    auto tags = std::make_shared<CLayerTags>(scene, log);
    script.RegisterTag("lyc", [tags](CMainScript& s, CScriptBlock& b, bool r) { return tags->Lyc(s, b, r); });
    auto lydel = [tags](CMainScript& s, CScriptBlock& b, bool r) { return tags->Lydel(s, b, r); };
    script.RegisterTag("lydel", lydel);
    script.RegisterTag("animedel", lydel);
    script.RegisterTag("lyprop",
                       [tags](CMainScript& s, CScriptBlock& b, bool r) { return tags->Lyprop(s, b, r); });
    script.RegisterTag("lyedit",
                       [tags](CMainScript& s, CScriptBlock& b, bool r) { return tags->Lyedit(s, b, r); });
}

} // namespace vordane
