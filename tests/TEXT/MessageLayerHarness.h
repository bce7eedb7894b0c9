#pragma once

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Input.h"
#include "GRAPHICS/SurfaceFactory.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/MainScript.h"
#include "SCRIPT/Random.h"
#include "SCRIPT/ScriptHarness.h"
#include "TEXT/FakeGlyphSource.h"
#include "TEXT/GlyphCache.h"
#include "TEXT/MessageLayers.h"
#include "TEXT/MessageWindows.h"
#include "TempDir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vordane::test {

// A glyph shown as a plain object of its image's size.
class CGlyphObject : public CDisplayObject {
public:
    explicit CGlyphObject(const CPixelRect& rect) : rect_(rect) {}
    int32_t GetWidth() const override { return rect_.width; }
    int32_t GetHeight() const override { return rect_.height; }

private:
    CPixelRect rect_;
};

// Click glyph layers by id, as a layer tree would hold them; Detach and Reattach move them out and back.
class CFakeGlyphLayers : public IGlyphLayers {
public:
    std::map<std::string, std::shared_ptr<IDisplayObject>> tree;
    std::shared_ptr<IDisplayObject> Find(const std::string& id) override {
        auto it = tree.find(id);
        return it == tree.end() ? nullptr : it->second;
    }
    std::shared_ptr<IDisplayObject> Detach(const std::string& id) override {
        auto node = Find(id);
        tree.erase(id);
        return node;
    }
    void Reattach(const std::string& id, std::shared_ptr<IDisplayObject> layer) override {
        tree.emplace(id, std::move(layer));
    }
};

// The glyphs of link `link` of a renderer that still exist.
inline std::vector<std::shared_ptr<CLinkableTextRenderer::CLinkableOneChar>>
LinkChars(const CLinkableTextRenderer& r, size_t link) {
    std::vector<std::shared_ptr<CLinkableTextRenderer::CLinkableOneChar>> out;
    for (const auto& weak : r.GetLinks().at(link)->GetChars()) {
        if (auto c = weak.lock()) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

// An interpreter (UTF-8 scripts in a temporary game folder) with the real message layers over the fake
// glyph source and the real font renderer, a hand-driven tween registry and scripted keys. The click glyph
// layers are `glyphLayers` when given (they must outlive the harness), else the fake tree `glyphs`; text
// glyphs and link hit areas are made by `glyphFactory` when given, else they are plain objects of their
// image's size.
class MessageHarness {
public:
    explicit MessageHarness(const std::map<std::string, std::string>& files, uint32_t startMs = 1000,
                            IGlyphLayers* glyphLayers = nullptr,
                            CTextRenderer::GlyphFactory glyphFactory = nullptr)
        : layers(
              [this, glyphFactory] {
                  auto font = std::make_shared<CFontRenderer>(source, std::make_shared<CSurfaceFactory>(),
                                                              std::make_shared<CGlyphCache>());
                  CTextRenderer::GlyphFactory factory = glyphFactory;
                  if (!factory) {
                      factory =
                          [](const CFontRenderer::CClippedSurface& image) -> std::shared_ptr<IDisplayObject> {
                          return std::make_shared<CGlyphObject>(image.rect);
                      };
                  }
                  return std::make_shared<CLinkableTextRenderer>(font, factory, random, tweens, surfaces);
              },
              glyphLayers ? glyphLayers : &glyphs),
          now_(startMs) {
        for (const auto& [name, bytes] : files) {
            dir_.Write(name, bytes);
        }
        CDynamicVariables& values = CDynamicVariables::Instance();
        values.SetString("GameDataPath", dir_.Path());
        values.SetString("SaveDataPath", dir_.Path());
        values.SetString("ini.Boot", "main.iet");
        values.SetString("ini.Charset", "utf-8");
        CMainScript::Services services;
        services.keys = &keys;
        services.reports = &reports;
        services.messagePage = &layers;
        services.messageLayers = &layers;
        services.messageWindows = &windows;
        script_ = std::make_unique<CMainScript>(services);
        RegisterMessageTags(*script_, layers);
        script_->RegisterTag("t_rec", [this](CMainScript&, CScriptBlock& block, bool) {
            std::string entry = block.command;
            for (const auto& [key, value] : block.parameters) {
                entry += " " + key + "=" + value;
            }
            log.push_back(entry);
            return false;
        });
        script_->SetBlockBudget(100000);
        initFailed = script_->Initialize();
    }

    // Runs frames (tweens first, then the interpreter, then the message layers' update and link update);
    // `presses` maps a frame number of this call to the keys pressed in it.
    void Step(int frames, const std::map<int, std::vector<int>>& presses = {}) {
        for (int f = 0; f < frames; ++f) {
            keys.edges.clear();
            auto it = presses.find(f);
            if (it != presses.end()) {
                keys.edges.insert(it->second.begin(), it->second.end());
            }
            tweens.AdvanceAll(now_);
            script_->OnFrame(now_);
            layers.Update(CMatrix2D(), 255);
            layers.UpdateLinks();
            now_ += 16;
        }
    }

    // One frame in the player's order: tweens, the engine's input, the message layers' update (where
    // hit areas see the pointer), the interpreter, then the link update.
    void PlayerFrame() {
        tweens.AdvanceAll(now_);
        EngineContext::Instance().Input().Update(now_);
        layers.Update(CMatrix2D(), 255);
        script_->OnFrame(now_);
        layers.UpdateLinks();
        now_ += 16;
    }

    CMainScript& Script() { return *script_; }
    std::string Variable(const std::string& name) { return script_->Variables().GetString(name); }
    CLinkableTextRenderer& Renderer(const std::string& name = "") { return *layers.Get(name).renderer; }
    // The texts of every base glyph on the current page of a layer, by glyph count per line.
    std::vector<int> GlyphsPerLine(const std::string& name = "") {
        std::vector<int> out;
        for (const auto& line : Renderer(name).GetLines()) {
            int n = 0;
            for (const auto& block : line->GetBlocks()) {
                n += static_cast<int>(block->GetChars().size());
            }
            out.push_back(n);
        }
        return out;
    }
    bool Reported(const std::string& fragment) const {
        for (const auto& line : reports.lines) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    ScopedContext context;
    CTweenRegistry tweens;
    CMtRandom random{7};
    CSurfaceFactory surfaces;
    std::shared_ptr<CFakeGlyphSource> source = std::make_shared<CFakeGlyphSource>();
    CFakeGlyphLayers glyphs;
    CMessageLayers layers;
    // The layer tree's interaction as the reading modes switch it, in order.
    std::vector<bool> interaction;
    CMessageWindows windows{layers, [this](bool on) { interaction.push_back(on); }};
    ScriptedKeys keys;
    RecordingReports reports;
    std::vector<std::string> log;
    bool initFailed = false;

private:
    TempDir dir_;
    uint32_t now_;
    std::unique_ptr<CMainScript> script_;
};

} // namespace vordane::test
