#pragma once

#include "RESOURCE/Serializer.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/ScriptServices.h"
#include "SCRIPT/VarTagHost.h"
#include "TEXT/FontProperty.h"
#include "TEXT/LinkableTextRenderer.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vordane {

class CMainScript;
class CMatrix2D;
class IDisplayObject;

// Where the click glyph and the page glyph of a message layer are and whether they follow the text.
class CGlyphInfo : public ISerializable {
public:
    bool homing = false;
    bool hasGlyph = false;
    bool hasPageGlyph = false;
    std::string layer;
    std::string pageLayer;
    int32_t x = 0;
    int32_t y = 0;
    int32_t pageX = 0;
    int32_t pageY = 0;

    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;
};

// The image layers that serve as click glyphs.
class IGlyphLayers {
public:
    virtual ~IGlyphLayers() = default;
    // The layer `id` of the layer tree; null when there is none.
    virtual std::shared_ptr<IDisplayObject> Find(const std::string& id) = 0;
    // Takes the layer `id` out of the layer tree (both pages); null when there is none.
    virtual std::shared_ptr<IDisplayObject> Detach(const std::string& id) = 0;
    // Puts a detached layer back under `id`, unless the id was given to another layer meanwhile.
    virtual void Reattach(const std::string& id, std::shared_ptr<IDisplayObject> layer) = 0;
};

// The message layers: named text renderers drawn after the image layer tree in ascending name order,
// with the script state of each (font stack, appearance tween lists, glyph settings, page log). The
// current layer is the interpreter's message page. Every initialisation of the interpreter empties the
// table and creates the layers "backlog" and "" (current).
class CMessageLayers : public IMessagePage, public IMessageLayers, public IScriptState {
public:
    // Makes the renderer of a new layer, with a font renderer of its own.
    using RendererMaker = std::function<std::shared_ptr<CLinkableTextRenderer>()>;

    // The per-layer state.
    struct CLayer {
        std::shared_ptr<CLinkableTextRenderer> renderer;
        bool hasFontStack = false;
        std::deque<CFontProperty> fontStack;
        std::vector<CTextTweenInfo> reveal; // "in"
        std::vector<CTextTweenInfo> clear;  // "out"
        std::vector<CTextTweenInfo> show;
        std::vector<CTextTweenInfo> hide;
        CGlyphInfo glyph;
        // The layer shown while auto mode is on (an id of the layer tree); empty for none.
        std::string indicator;
        std::vector<CScriptBlock> pageLog;
        std::deque<CFontProperty> pageStartFont;
    };

    // `glyphs` (may be null: no glyph is ever shown) must outlive the table.
    explicit CMessageLayers(RendererMaker maker, IGlyphLayers* glyphs = nullptr);
    ~CMessageLayers() override;
    CMessageLayers(const CMessageLayers&) = delete;
    CMessageLayers& operator=(const CMessageLayers&) = delete;

    // The interpreter the tags and the glyph rules read (the next block, the charset, reports).
    void Attach(CMainScript& script) { script_ = &script; }

    // The layer `name`, created on first use.
    CLayer& Get(const std::string& name);
    CLayer* Find(const std::string& name);
    CLayer& Current() { return Get(current_); }
    const std::string& CurrentName() const { return current_; }
    // Makes `name` current (created when missing) and mirrors it in s.current_message_layer.
    void MakeCurrent(const std::string& name);
    const std::map<std::string, CLayer>& Layers() const { return layers_; }
    IGlyphLayers* GlyphLayers() const { return glyphs_; }

    // The renderer of a layer as a display object, for the "~name" ids of the layer tags.
    IDisplayObject* FindDisplayObject(const std::string& name);
    // Per frame: update and draw in name order; the links' update runs once per frame (whether or
    // not the frame is drawn).
    void Update(const CMatrix2D& world, float alpha);
    void Draw(const CMatrix2D& world, float alpha);
    void UpdateLinks();

    // Font state shared by the layers.
    CFontProperty& DefaultFont() { return defaultFont_; }
    // Ruby state (one, not per layer).
    bool rubyOpen = false;
    std::string rubyBase;
    std::string rubyText;
    // The four appearance tween lists of the backlog, by scetween type.
    std::map<std::string, std::vector<CTextTweenInfo>> backlogTweens;
    // The layer name stack of chgmsg.
    std::vector<std::string> nameStack;
    // The glyph layer shown now (empty when none).
    const std::string& ShownGlyph() const { return shownGlyph_; }
    void HideGlyph();
    void ShowGlyph();

    // IMessagePage (over the current layer)
    Fit AddText(const std::string& text, std::string& fitted, std::string& remainder) override;
    void StartReveal(bool continuing, bool instant) override;
    bool IsRevealDone() override;
    bool IsClearDone() override;
    void FinishReveal() override;
    void SetGlyphVisible(bool visible) override;
    void AppendPageLog(const CScriptBlock& block) override;
    void ClearPageLogs() override;

    // IMessageLayers
    bool GetMessageTags(const std::string& id, bool allFont, std::vector<std::string>& out) override;

    // IScriptState
    void ResetScriptState() override;

private:
    int Charset() const;
    // Whether the block the interpreter runs next is the tag rp.
    bool NextIsPageBreak() const;

    RendererMaker maker_;
    IGlyphLayers* glyphs_;
    CMainScript* script_ = nullptr;
    std::map<std::string, CLayer> layers_;
    std::string current_;
    CFontProperty defaultFont_;
    std::string shownGlyph_;
    // The homing glyph while it is detached, and the renderer that shows it.
    std::shared_ptr<IDisplayObject> homingLayer_;
    std::weak_ptr<CLinkableTextRenderer> homingRenderer_;
};

// Registers the message layer tags (chgmsg, /chgmsg, font, /font, fontinit, fontdefault, ruby, /ruby, rt,
// rp, scetween, scein, sceout, link, /link, linkenable, linkreset, linkdisable, glyph), attaches the
// layers to the interpreter and adds them to its script states. `layers` must outlive the interpreter.
void RegisterMessageTags(CMainScript& script, CMessageLayers& layers);

} // namespace vordane
