/*
 * Keeps a table of named message layers, each a linkable text renderer with its own font stack,
 * page log, reveal, clear, show and hide tween lists and glyph settings, and implements the script
 * tags that edit them. The script sends text and reveal calls to whichever layer is current;
 * chgmsg and /chgmsg switch it through nameStack, while the ruby state and the backlog tween lists
 * are shared by all layers. The continue glyph is shown and hidden through the glyph layers, and a
 * homing glyph is lent to the current renderer as its end icon until HideGlyph returns it.
 * ResetScriptState empties everything and recreates the backlog and unnamed layers.
 */
#include "TEXT/MessageLayers.h"

#include "DISPLAY/Easing.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "SCRIPT/MainScript.h"
#include "SCRIPT/ScriptMessages.h"
#include "SCRIPT/TagText.h"
#include "TEXT/MessageLayerMessages.h"

#include <algorithm>
#include <array>

namespace vordane {

// ---- CGlyphInfo ----

void CGlyphInfo::Serialize(CSerializer& s) const {
    // Field ids 1 to 9 pair each member with its slot, and Deserialize reads the same ids, so
    // renumbering or reusing one breaks data written earlier.
    s.Write(homing, 1);
    s.Write(hasGlyph, 2);
    s.Write(hasPageGlyph, 3);
    s.Write(layer, 4);
    s.Write(pageLayer, 5);
    s.Write(x, 6);
    s.Write(y, 7);
    s.Write(pageX, 8);
    s.Write(pageY, 9);
}

void CGlyphInfo::Deserialize(CSerializer& s) {
    s.Read(homing, 1);
    s.Read(hasGlyph, 2);
    s.Read(hasPageGlyph, 3);
    s.Read(layer, 4);
    s.Read(pageLayer, 5);
    s.Read(x, 6);
    s.Read(y, 7);
    s.Read(pageX, 8);
    s.Read(pageY, 9);
}

// ---- CMessageLayers ----

CMessageLayers::CMessageLayers(RendererMaker maker, IGlyphLayers* glyphs)
    : maker_(std::move(maker)), glyphs_(glyphs) {}

CMessageLayers::~CMessageLayers() = default;

// Falls back to charset 0 while no script is attached.
int CMessageLayers::Charset() const {
    return script_ ? script_->Charset() : 0;
}

// Creates a missing layer on demand with a fresh renderer in the current charset; its font stack
// stays empty until MakeCurrent gives it the default font.
CMessageLayers::CLayer& CMessageLayers::Get(const std::string& name) {
    auto it = layers_.find(name);
    if (it == layers_.end()) {
        CLayer layer;
        layer.renderer = maker_();
        layer.renderer->SetCharset(Charset());
        it = layers_.emplace(name, std::move(layer)).first;
    }
    return it->second;
}

CMessageLayers::CLayer* CMessageLayers::Find(const std::string& name) {
    auto it = layers_.find(name);
    return it == layers_.end() ? nullptr : &it->second;
}

// The first time a layer becomes current, its renderer gets the default font and its stack holds
// exactly that one entry, the floor that /font never pops; later switches keep the layer's own
// font state.
void CMessageLayers::MakeCurrent(const std::string& name) {
    current_ = name;
    CLayer& layer = Get(name);
    if (!layer.hasFontStack) {
        layer.renderer->SetProperty(defaultFont_);
        layer.fontStack.assign(1, defaultFont_);
        layer.hasFontStack = true;
    }
    if (script_) {
        script_->Variables().SetString("s.current_message_layer", name);
    }
}

// The pointer refers into the table and is valid only until ResetScriptState clears it.
IDisplayObject* CMessageLayers::FindDisplayObject(const std::string& name) {
    CLayer* layer = Find(name);
    return layer ? layer->renderer.get() : nullptr;
}

// Every layer, current or not, is updated and drawn each frame, in the table's iteration order.
void CMessageLayers::Update(const CMatrix2D& world, float alpha) {
    for (auto& [name, layer] : layers_) {
        layer.renderer->Update(world, alpha);
    }
}

void CMessageLayers::Draw(const CMatrix2D& world, float alpha) {
    for (auto& [name, layer] : layers_) {
        layer.renderer->Draw(world, alpha);
    }
}

void CMessageLayers::UpdateLinks() {
    // A copy of the renderers: a link action may reset the table.
    std::vector<std::shared_ptr<CLinkableTextRenderer>> renderers;
    renderers.reserve(layers_.size());
    for (auto& [name, layer] : layers_) {
        renderers.push_back(layer.renderer);
    }
    // The copied shared_ptrs keep each renderer alive through its own UpdateLinks even if the
    // table is emptied meanwhile.
    for (const auto& renderer : renderers) {
        renderer->UpdateLinks();
    }
}

// True only when the very next block is an rp tag, so the page glyph is chosen just before a page
// break.
bool CMessageLayers::NextIsPageBreak() const {
    if (!script_) {
        return false;
    }
    const CScriptBlock* next = script_->PeekNextBlock();
    return next && next->type == CScriptBlock::kTag && next->command == "rp";
}

// At most one glyph is shown at a time: a second call returns until HideGlyph runs, and without
// glyph layers nothing happens.
void CMessageLayers::ShowGlyph() {
    if (!shownGlyph_.empty() || !glyphs_) {
        return;
    }
    CLayer& layer = Current();
    const CGlyphInfo& g = layer.glyph;
    std::string name;
    int32_t x = 0, y = 0;
    // Before a page break the page glyph is used, otherwise the line glyph; a flag that is off or
    // an empty layer name leaves nothing to show.
    if (NextIsPageBreak()) {
        if (g.hasPageGlyph && !g.pageLayer.empty()) {
            name = g.pageLayer;
            x = g.pageX;
            y = g.pageY;
        }
    } else if (g.hasGlyph && !g.layer.empty()) {
        name = g.layer;
        x = g.x;
        y = g.y;
    }
    if (name.empty()) {
        return;
    }
    // Recorded before the node lookup, so even when no node turns up the glyph counts as shown and
    // later calls return early until HideGlyph.
    shownGlyph_ = name;
    // A homing glyph is taken out of the glyph layers, placed at x, y and given to the renderer as
    // its end icon; homingLayer_ keeps it until HideGlyph puts it back. Otherwise the layer is
    // only made visible where it is.
    if (g.homing) {
        std::shared_ptr<IDisplayObject> node = glyphs_->Detach(name);
        if (!node) {
            return;
        }
        node->SetLeft(x);
        node->SetTop(y);
        node->SetVisible(true);
        layer.renderer->AttachEndIcon(node);
        homingLayer_ = std::move(node);
        // Held weakly, so HideGlyph can still return the node after a reset has dropped the
        // renderer.
        homingRenderer_ = layer.renderer;
    } else if (std::shared_ptr<IDisplayObject> node = glyphs_->Find(name)) {
        node->SetVisible(true);
    }
}

void CMessageLayers::HideGlyph() {
    if (shownGlyph_.empty()) {
        return;
    }
    // Moved out first, so shownGlyph_ is empty from here on whichever branch runs.
    const std::string name = std::move(shownGlyph_);
    shownGlyph_.clear();
    // homingLayer_ is only set when glyph layers exist, so glyphs_ is non-null in this branch; the
    // node goes back under the same name it was detached from.
    if (homingLayer_) {
        if (auto renderer = homingRenderer_.lock()) {
            renderer->AttachEndIcon(nullptr);
        }
        homingRenderer_.reset();
        homingLayer_->SetVisible(false);
        glyphs_->Reattach(name, std::move(homingLayer_));
        homingLayer_.reset();
    } else if (glyphs_) {
        if (std::shared_ptr<IDisplayObject> node = glyphs_->Find(name)) {
            node->SetVisible(false);
        }
    }
}

IMessagePage::Fit CMessageLayers::AddText(const std::string& text, std::string& fitted,
                                          std::string& remainder) {
    // Inside ruby the text is only collected as base text for /ruby and is reported as fitting.
    if (rubyOpen) {
        rubyBase += text;
        return Fit::All;
    }
    // Starts one past the text's length; a value still above the length after the call means
    // everything fit. Example: 10 bytes of text with rest set to 4 give Part, fitted the first 4
    // bytes and remainder the other 6; rest 0 gives None.
    size_t rest = text.size() + 1;
    Current().renderer->AddText(text, &rest);
    if (rest > text.size()) {
        return Fit::All;
    }
    if (rest == 0) {
        return Fit::None;
    }
    fitted = text.substr(0, rest);
    remainder = text.substr(rest);
    return Fit::Part;
}

void CMessageLayers::StartReveal(bool continuing, bool instant) {
    CLayer& layer = Current();
    // An empty list for instant reveals, so no appearance tween runs; static so the reference
    // passed on stays valid.
    static const std::vector<CTextTweenInfo> kNone;
    layer.renderer->StartReveal(instant ? kNone : layer.reveal, continuing);
}

bool CMessageLayers::IsRevealDone() {
    return Current().renderer->IsRevealDone();
}

bool CMessageLayers::IsClearDone() {
    return Current().renderer->IsClearDone();
}

void CMessageLayers::FinishReveal() {
    Current().renderer->FinishReveal();
}

void CMessageLayers::SetGlyphVisible(bool visible) {
    if (visible) {
        ShowGlyph();
    } else {
        HideGlyph();
    }
}

// Only the current layer logs, and Rp clears the log at each page break.
void CMessageLayers::AppendPageLog(const CScriptBlock& block) {
    Current().pageLog.push_back(block);
}

void CMessageLayers::ClearPageLogs() {
    for (auto& [name, layer] : layers_) {
        layer.pageLog.clear();
    }
}

// Appends to out without clearing it and returns false for an unknown layer. With allFont, the
// font stack captured at the page's start comes first, so replaying the tags rebuilds the font
// state before the logged blocks run.
bool CMessageLayers::GetMessageTags(const std::string& id, bool allFont, std::vector<std::string>& out) {
    CLayer* layer = Find(id);
    if (!layer) {
        return false;
    }
    if (allFont) {
        for (const CFontProperty& font : layer->pageStartFont) {
            out.push_back(font.ToText());
        }
    }
    for (const CScriptBlock& block : layer->pageLog) {
        out.push_back(ToTagText(block, Charset()));
    }
    return true;
}

void CMessageLayers::ResetScriptState() {
    // The default face is named in Shift_JIS; a game in another charset names its faces in that one.
    for (std::string* face : {&defaultFont_.face, &defaultFont_.rubyface}) {
        // Only a face still equal to the built-in default is converted; one set by fontdefault
        // stays as given.
        if (*face == kDefaultTextFace && Charset() != kCharsetShiftJis) {
            *face = FromUtf8(ToUtf8(kDefaultTextFace, kCharsetShiftJis), Charset());
        }
    }
    // Hidden before the table is cleared, so a homing glyph is detached from its renderer and
    // returned to the glyph layers.
    HideGlyph();
    layers_.clear();
    nameStack.clear();
    rubyOpen = false;
    rubyBase.clear();
    rubyText.clear();
    backlogTweens.clear();
    // The backlog layer is created but not made current, so it has no font stack yet; the unnamed
    // layer becomes current with the default font.
    Get("backlog");
    MakeCurrent("");
}

// ---- Tags ----

namespace {

// The index of a name here is what ReadTweenInfo stores as info.param: left 0, top 1, alpha 2,
// xscale 3, yscale 4, rotate 5.
constexpr std::array<const char*, 6> kTweenParams = {"left", "top", "alpha", "xscale", "yscale", "rotate"};

// One appearance tween description from scetween's parameters.
CTextTweenInfo ReadTweenInfo(const CParameters& parameters, bool toward) {
    CTextTweenInfo info;
    info.toward = toward;
    const std::string param = parameters.Text("param");
    // A name with the entire prefix selects the same index and sets entire; for example,
    // entirealpha gives param 2 and entire true. An unknown name leaves param at its default.
    for (size_t i = 0; i < kTweenParams.size(); ++i) {
        if (param == kTweenParams[i] || param == std::string("entire") + kTweenParams[i]) {
            info.param = static_cast<int32_t>(i);
            info.entire = param.compare(0, 6, "entire") == 0;
        }
    }
    const std::string ease = parameters.Text("ease");
    if (ease == "none") {
        info.ease = 0;
    } else {
        // Any name that EaseFromName maps to 0 falls back to ease 31; only the literal none gives
        // 0.
        const int32_t n = EaseFromName(ease);
        info.ease = n != 0 ? n : 31;
    }
    const int32_t diff = parameters.Integer("diff");
    const bool scale = info.param == kTextTweenXScale || info.param == kTextTweenYScale;
    // Scale diffs are given in percent and converted to fixed point; the others are used as given.
    info.diff = scale ? PercentToFixed(diff) : diff;
    info.msec = parameters.Integer("msec");
    info.delay = parameters.Integer("delay");
    info.randomdelay = parameters.Flag("randomdelay");
    return info;
}

// Handlers for the message tags. Every handler returns false, and the third argument tells whether
// the block is being replayed.
class CMessageTags {
public:
    explicit CMessageTags(CMessageLayers& layers) : layers_(layers) {}

    // Not called by chgmsg, /chgmsg, fontdefault, scetween, glyph or rp, so those never enter a
    // page log.
    void Log(const CScriptBlock& block, bool replaying) {
        if (!replaying) {
            layers_.AppendPageLog(block);
        }
    }

    // Reports, at level 3, the tag and the layer now current; it is called after the switch.
    void Changed(CMainScript& s, const CScriptBlock& b) {
        s.Report(3, "%s(%d): [%s] " VORDANE_MSG_LAYER_CHANGED_1 "%s" VORDANE_MSG_LAYER_CHANGED_2,
                 s.CurrentFileName().c_str(), b.line, b.command.c_str(), layers_.CurrentName().c_str());
    }

    bool Chgmsg(CMainScript& s, CScriptBlock& b, bool) {
        std::string id;
        if (const std::string* given = b.parameters.Find("id")) {
            id = *given;
        } else {
            // Without an id the layer is named from a random 16-bit number, so repeated tags
            // usually open fresh layers.
            id = std::to_string(s.Random().Next16());
        }
        const std::string* stack = b.parameters.Find("stack");
        // stack=0 skips the push, so the matching /chgmsg returns to the layer saved by an earlier
        // chgmsg instead.
        if (!stack || *stack != "0") {
            layers_.nameStack.push_back(layers_.CurrentName());
        }
        layers_.MakeCurrent(id);
        Changed(s, b);
        // Any shown glyph is put away when the layer changes.
        layers_.HideGlyph();
        return false;
    }

    bool EndChgmsg(CMainScript& s, CScriptBlock& b, bool) {
        // Without a saved name the tag is reported and the current layer stays.
        if (layers_.nameStack.empty()) {
            s.Report(3, "%s(%d): [%s] " VORDANE_MSG_NO_CHGMSG_1 "%s" VORDANE_MSG_NO_CHGMSG_2,
                     s.CurrentFileName().c_str(), b.line, b.command.c_str(), layers_.CurrentName().c_str());
            return false;
        }
        const std::string name = std::move(layers_.nameStack.back());
        layers_.nameStack.pop_back();
        layers_.MakeCurrent(name);
        Changed(s, b);
        layers_.HideGlyph();
        return false;
    }

    bool Font(CMainScript&, CScriptBlock& b, bool replaying) {
        CMessageLayers::CLayer& layer = layers_.Current();
        // Starts from the renderer's current font, so attributes the tag omits keep their values.
        CFontProperty font(layer.renderer->GetProperty());
        font.ReadParameters(b.parameters);
        layer.renderer->SetProperty(font);
        const std::string* stack = b.parameters.Find("stack");
        // stack=0 replaces the top entry instead of pushing. Example: stack [default, A] with font
        // stack=0 becomes [default, A'], and the next /font goes back to default.
        if (stack && *stack == "0" && !layer.fontStack.empty()) {
            layer.fontStack.back() = font;
        } else {
            layer.fontStack.push_back(font);
        }
        Log(b, replaying);
        return false;
    }

    bool EndFont(CMainScript& s, CScriptBlock& b, bool replaying) {
        CMessageLayers::CLayer& layer = layers_.Current();
        // A single entry is the floor set by MakeCurrent or fontinit and is never popped.
        if (layer.fontStack.size() <= 1) {
            s.Report(3, "%s(%d): [%s] " VORDANE_MSG_NO_FONT, s.CurrentFileName().c_str(), b.line,
                     b.command.c_str());
            return false;
        }
        layer.fontStack.pop_back();
        layer.renderer->SetProperty(layer.fontStack.back());
        Log(b, replaying);
        return false;
    }

    bool FontInit(CMainScript&, CScriptBlock& b, bool replaying) {
        CMessageLayers::CLayer& layer = layers_.Current();
        // Drops every pushed font, so the stack holds only the default again.
        layer.renderer->SetProperty(layers_.DefaultFont());
        layer.fontStack.assign(1, layers_.DefaultFont());
        Log(b, replaying);
        return false;
    }

    bool FontDefault(CMainScript&, CScriptBlock& b, bool) {
        // Changes only the default; the current font is unchanged until fontinit or a layer's
        // first MakeCurrent uses it.
        layers_.DefaultFont().ReadParameters(b.parameters);
        return false;
    }

    bool Ruby(CMainScript& s, CScriptBlock& b, bool replaying) {
        // A nested ruby is reported and keeps the first text, but the tag is still logged.
        if (layers_.rubyOpen) {
            s.Report(1, "%s(%d): [%s] " VORDANE_MSG_RUBY_NESTED, s.CurrentFileName().c_str(), b.line,
                     b.command.c_str());
        } else {
            layers_.rubyOpen = true;
            layers_.rubyBase.clear();
            layers_.rubyText = b.parameters.Text("text");
        }
        Log(b, replaying);
        return false;
    }

    bool EndRuby(CMainScript& s, CScriptBlock& b, bool replaying) {
        if (!layers_.rubyOpen) {
            s.Report(1, "%s(%d): [%s] " VORDANE_MSG_NO_RUBY, s.CurrentFileName().c_str(), b.line,
                     b.command.c_str());
            return false;
        }
        layers_.rubyOpen = false;
        // Moved out and cleared, so the next ruby starts from empty strings whichever path
        // follows.
        const std::string base = std::move(layers_.rubyBase);
        const std::string ruby = std::move(layers_.rubyText);
        layers_.rubyBase.clear();
        layers_.rubyText.clear();
        CMessageLayers::CLayer& layer = layers_.Current();
        // A non-negative result means the base with its ruby was placed on the page.
        if (layer.renderer->AddUnit(base, ruby) >= 0) {
            Log(b, replaying);
            return false;
        }
        if (layer.renderer->GetLastReject() != CTextRenderer::Reject::kPageFull) {
            // Wider or taller than the box: no page can hold it, so it is dropped and nothing retries.
            s.Report(2, "%s(%d): " VORDANE_MSG_BLOCK_TOO_LONG "(%s)", s.CurrentFileName().c_str(), b.line,
                     base.c_str());
            return false;
        }
        s.Report(2, "%s(%d): " VORDANE_MSG_LAYER_OVERFLOW "(%s)", s.CurrentFileName().c_str(), b.line,
                 base.c_str());
        s.Variables().SetInteger("s.overflowed", 1);
        // The unit moves whole to the next page, with its ruby opened again there; the old page's log
        // loses the open ruby and its base text, which the new page logs instead.
        auto& log = layer.pageLog;
        // Walks back over trailing text blocks to the nearest ruby tag and erases from it to the
        // end; any other non-text block stops the walk with nothing erased. Example: [font, ruby,
        // text] becomes [font].
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->type == CScriptBlock::kTag && it->command == "ruby") {
                log.erase(std::next(it).base(), log.end());
                break;
            }
            if (it->type != CScriptBlock::kText) {
                break;
            }
        }
        // Queued in this order: an @ tag, rp for the new page, the ruby tag with its text, the
        // base text and this /ruby block, so the unit is built again on the next page.
        auto& pending = s.MutableCaret().pending;
        pending.push_back(CScriptBlock(CScriptBlock::kTag, b.line, "@"));
        pending.push_back(CScriptBlock(CScriptBlock::kTag, b.line, "rp"));
        pending.push_back(CScriptBlock(CScriptBlock::kTag, b.line, "ruby", CParameters{{"text", ruby}}));
        pending.push_back(CScriptBlock(CScriptBlock::kText, b.line, base));
        pending.push_back(b);
        return false;
    }

    bool Rt(CMainScript&, CScriptBlock& b, bool replaying) {
        layers_.Current().renderer->NewLine();
        Log(b, replaying);
        return false;
    }

    bool Rp(CMainScript& s, CScriptBlock&, bool replaying) {
        CMessageLayers::CLayer& layer = layers_.Current();
        // While skipping, the page clears at once instead of running the clear tweens.
        if (s.IsSkipping()) {
            layer.renderer->ClearPageNow();
        } else {
            layer.renderer->ClearPage(layer.clear);
        }
        // A replayed rp leaves the page log and the font snapshot untouched.
        if (replaying) {
            return false;
        }
        layer.pageLog.clear();
        // Snapshot of the font stack at the page's start, which GetMessageTags emits before the
        // log.
        layer.pageStartFont = layer.fontStack;
        return false;
    }

    bool SceTween(CMainScript&, CScriptBlock& b, bool) {
        const std::string mode = b.parameters.Text("mode");
        // Other modes and unknown types are ignored; scetween itself is never logged.
        if (mode != "init" && mode != "add") {
            return false;
        }
        const std::string type = b.parameters.Text("type");
        CMessageLayers::CLayer& layer = layers_.Current();
        std::vector<CTextTweenInfo>* list = nullptr;
        bool toward = true;
        if (type == "in") {
            list = &layer.reveal;
            toward = false;
        } else if (type == "out") {
            list = &layer.clear;
        } else if (type == "show") {
            list = &layer.show;
            toward = false;
        } else if (type == "hide") {
            list = &layer.hide;
        } else if (type == "backlog_down_in" || type == "backlog_up_in" || type == "backlog_down_out" ||
                   type == "backlog_up_out") {
            // backlogTweens is shared by all layers and creates the list on first use.
            list = &layers_.backlogTweens[type];
            // Only backlog types ending in out run toward their values: backlog_up_out gives true
            // and backlog_down_in false. Likewise in and show are false, out and hide true.
            toward = type.size() > 3 && type.compare(type.size() - 3, 3, "out") == 0;
        }
        if (!list) {
            return false;
        }
        // init empties the chosen list; add appends one tween built from the tag.
        if (mode == "init") {
            list->clear();
        } else {
            list->push_back(ReadTweenInfo(b.parameters, toward));
        }
        return false;
    }

    bool Sce(CScriptBlock& b, bool replaying, bool show) {
        CMessageLayers::CLayer& layer = layers_.Current();
        // Any running reveal is finished and the page laid out again before the show or hide
        // tweens start.
        layer.renderer->FinishRevealAndRelayout();
        layer.renderer->StartReveal(show ? layer.show : layer.hide, false);
        Log(b, replaying);
        return false;
    }

    bool Link(CMainScript& s, CScriptBlock& b, bool replaying) {
        CScriptBlock action(CScriptBlock::kTag, b.line, b.command, b.parameters);
        // The file defaults to the one defining the link, so the action keeps that file when it
        // runs after the script has moved on to another.
        if (!action.parameters.contains("file")) {
            action.parameters["file"] = s.CurrentFileName();
        }
        CMainScript* script = &s;
        // The block is copied into the action, so it outlives this tag; glyphs placed until /link
        // belong to the link.
        layers_.Current().renderer->BeginLink([script, action] {
            // Run before the next execution loop, outside the link update that saw the click; whether it
            // runs at once or waits for the end of a wait is decided then.
            script->Defer([script, action] { script->PerformEventAction(action); });
        });
        Log(b, replaying);
        return false;
    }

    bool EndLink(CMainScript&, CScriptBlock& b, bool replaying) {
        layers_.Current().renderer->EndLink();
        Log(b, replaying);
        return false;
    }

    bool Glyph(CMainScript&, CScriptBlock& b, bool) {
        CGlyphInfo& g = layers_.Current().glyph;
        const CParameters& p = b.parameters;
        // Naming a glyph layer hides it right away; it becomes visible only through ShowGlyph.
        if (const std::string* layer = p.Find("layer")) {
            g.hasGlyph = true;
            g.layer = *layer;
            HideLayer(*layer);
        }
        if (p.contains("left")) {
            g.x = p.Integer("left");
        }
        if (p.contains("top")) {
            g.y = p.Integer("top");
        }
        if (const std::string* page = p.Find("rplayer")) {
            g.hasPageGlyph = true;
            g.pageLayer = *page;
            HideLayer(*page);
            if (p.contains("rpleft")) {
                g.pageX = p.Integer("rpleft");
            }
            if (p.contains("rptop")) {
                g.pageY = p.Integer("rptop");
            }
        } else {
            // Without rplayer the page glyph copies the line glyph, including any left and top
            // just read.
            g.hasPageGlyph = g.hasGlyph;
            g.pageLayer = g.layer;
            g.pageX = g.x;
            g.pageY = g.y;
        }
        // homing keeps its previous value when the tag omits it.
        if (p.contains("homing")) {
            g.homing = p.Flag("homing");
        }
        return false;
    }

    void SetGlyphs(IGlyphLayers* glyphs) { glyphs_ = glyphs; }

private:
    void HideLayer(const std::string& id) {
        if (glyphs_) {
            if (std::shared_ptr<IDisplayObject> node = glyphs_->Find(id)) {
                node->SetVisible(false);
            }
        }
    }

    CMessageLayers& layers_;
    IGlyphLayers* glyphs_ = nullptr;
};

} // namespace

// Every registered handler shares ownership of the one CMessageTags, while layers is held by
// reference and raw pointer, so layers must outlive the script's tag table.
void RegisterMessageTags(CMainScript& script, CMessageLayers& layers) {
    layers.Attach(script);
    script.AddScriptState(layers);
    auto tags = std::make_shared<CMessageTags>(layers);
    tags->SetGlyphs(layers.GlyphLayers());
    using Method = bool (CMessageTags::*)(CMainScript&, CScriptBlock&, bool);
    const std::pair<const char*, Method> table[] = {
        {"chgmsg", &CMessageTags::Chgmsg},
        {"/chgmsg", &CMessageTags::EndChgmsg},
        {"font", &CMessageTags::Font},
        {"/font", &CMessageTags::EndFont},
        {"fontinit", &CMessageTags::FontInit},
        {"fontdefault", &CMessageTags::FontDefault},
        {"ruby", &CMessageTags::Ruby},
        {"/ruby", &CMessageTags::EndRuby},
        {"rt", &CMessageTags::Rt},
        {"rp", &CMessageTags::Rp},
        {"scetween", &CMessageTags::SceTween},
        {"link", &CMessageTags::Link},
        {"/link", &CMessageTags::EndLink},
        {"glyph", &CMessageTags::Glyph},
    };
    // Each entry becomes a lambda that calls its member through the shared tags object.
    for (const auto& entry : table) {
        script.RegisterTag(entry.first,
                           [tags, method = entry.second](CMainScript& s, CScriptBlock& b, bool r) {
                               return ((*tags).*method)(s, b, r);
                           });
    }
    // scein and sceout share Sce and differ only in which tween list they start.
    script.RegisterTag("scein",
                       [tags](CMainScript&, CScriptBlock& b, bool r) { return tags->Sce(b, r, true); });
    script.RegisterTag("sceout",
                       [tags](CMainScript&, CScriptBlock& b, bool r) { return tags->Sce(b, r, false); });
    CMessageLayers* all = &layers;
    auto enable = [all](CMainScript&, CScriptBlock&, bool) {
        all->Current().renderer->EnableLinks();
        return false;
    };
    // linkenable and linkreset run the same handler; all three link tags act on the current
    // layer's renderer only.
    script.RegisterTag("linkenable", enable);
    script.RegisterTag("linkreset", enable);
    script.RegisterTag("linkdisable", [all](CMainScript&, CScriptBlock&, bool) {
        all->Current().renderer->DisableLinks();
        return false;
    });
}

} // namespace vordane
