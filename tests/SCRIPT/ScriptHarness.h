#pragma once

#include "APPLICATION/EngineContext.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/MainScript.h"
#include "TempDir.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vordane::test {

// Keys pressed in chosen frames: a down edge in the frame of the press, held while listed.
class ScriptedKeys : public IKeyState {
public:
    std::set<int> edges; // down edges of the current frame
    std::set<int> held;
    // Like the engine's input, the first down-edge query of a wheel notch consumes it.
    bool IsDownEdge(int code) override {
        if (code == 136 || code == 137) {
            return edges.erase(code) != 0;
        }
        return edges.count(code) != 0;
    }
    bool IsDown(int code) override { return held.count(code) != 0 || edges.count(code) != 0; }
};

// A page whose reveal runs until the test ends it (with `slowReveal`) or a click finishes it; reveals
// while skipping are done at once. It records the glyph and the finishes.
class FakeMessagePage : public CNullMessagePage {
public:
    bool slowReveal = false;
    bool revealDone = true;
    bool glyphVisible = false;
    int finishes = 0;
    void StartReveal(bool, bool instant) override { revealDone = instant || !slowReveal; }
    bool IsRevealDone() override { return revealDone; }
    void FinishReveal() override {
        revealDone = true;
        ++finishes;
    }
    void SetGlyphVisible(bool visible) override { glyphVisible = visible; }
};

// Message windows that log what the reading modes do to them.
class RecordingMessageWindows : public IMessageWindows {
public:
    std::vector<std::string> calls;
    std::string indicator;
    void SetCurrentShown(bool shown) override {
        calls.push_back(std::string("current ") + (shown ? "1" : "0"));
    }
    void SetLayerVisible(const std::string& id, bool visible) override {
        calls.push_back(id + (visible ? " 1" : " 0"));
    }
    void SetInteraction(bool on) override { calls.push_back(std::string("interaction ") + (on ? "1" : "0")); }
    void SetIndicator(const std::string& id) override { indicator = id; }
    std::string Indicator() override { return indicator; }
};

// Sound channels that the test starts and stops; the per-frame upkeep calls are logged in `steps`.
class FakeSoundSystem : public ISoundSystem {
public:
    std::vector<CSoundChannelInfo> channels;
    std::vector<std::string> steps;
    bool IsMusicPlaying() override { return false; }
    std::vector<CSoundChannelInfo> Channels() override { return channels; }
    void UpdateStreams() override { steps.push_back("streams"); }
    void ApplyVolumes(CVdsVariables& variables) override {
        steps.push_back("volumes " + variables.GetString("s.bgmvol"));
    }
};

class RecordingReports : public IReportSink {
public:
    std::vector<std::string> lines;
    void Report(int, const std::string& line) override { lines.push_back(line); }
};

// An interpreter over a temporary game folder, a frame clock and scripted keys. The tag t_rec logs its
// evaluated parameters, so a scenario shows which blocks ran and with what values. Reports are recorded,
// or with `engineLog` go through the engine's own sink to the log.
class ScriptHarness {
public:
    explicit ScriptHarness(const std::map<std::string, std::string>& files, uint32_t startMs = 1000,
                           const std::string& charset = "Shift_JIS", bool engineLog = false,
                           ILuaBridge* lua = nullptr)
        : now_(startMs) {
        for (const auto& [name, bytes] : files) {
            dir_.Write(name, bytes);
        }
        CDynamicVariables& values = CDynamicVariables::Instance();
        values.SetString("GameDataPath", dir_.Path());
        values.SetString("SaveDataPath", dir_.Path());
        values.SetString("ini.Boot", "main.iet");
        values.SetString("ini.Charset", charset);
        CMainScript::Services services;
        services.keys = &keys;
        services.reports = engineLog ? nullptr : &reports;
        services.messagePage = &page;
        services.messageWindows = &windows;
        services.soundSystem = &sound;
        services.lua = lua;
        script_ = std::make_unique<CMainScript>(services);
        script_->RegisterTag("t_rec", [this](CMainScript&, CScriptBlock& block, bool) {
            std::string entry;
            for (const auto& [key, value] : block.parameters) {
                entry += (entry.empty() ? "" : " ") + key + "=" + value;
            }
            log.push_back(entry);
            return false;
        });
        script_->SetBlockBudget(100000);
        initFailed = script_->Initialize();
    }

    // Runs frames; `presses` maps a frame number (counted from 0 for this call) to keys pressed in it.
    void Step(int frames, const std::map<int, std::vector<int>>& presses = {}) {
        for (int f = 0; f < frames; ++f) {
            keys.edges.clear();
            auto it = presses.find(f);
            if (it != presses.end()) {
                keys.edges.insert(it->second.begin(), it->second.end());
            }
            script_->OnFrame(now_);
            now_ += 16;
        }
    }

    CMainScript& Script() { return *script_; }
    uint32_t Now() const { return now_; }
    std::string Variable(const std::string& name) { return script_->Variables().GetString(name); }

    ScriptedKeys keys;
    RecordingReports reports;
    FakeMessagePage page;
    RecordingMessageWindows windows;
    FakeSoundSystem sound;
    std::vector<std::string> log;
    bool initFailed = false;

private:
    ScopedContext context_;
    TempDir dir_;
    uint32_t now_;
    std::unique_ptr<CMainScript> script_;
};

} // namespace vordane::test
