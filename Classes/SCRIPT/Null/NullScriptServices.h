#pragma once

#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/ScriptServices.h"

#include <vector>

namespace vordane {

// A message page with no window: every text fits, reveals and clears are done at once. It keeps the
// page log, so saves and tests see what was shown.
class CNullMessagePage : public IMessagePage {
public:
    Fit AddText(const std::string&, std::string&, std::string&) override { return Fit::All; }
    void StartReveal(bool, bool) override {}
    bool IsRevealDone() override { return true; }
    bool IsClearDone() override { return true; }
    void FinishReveal() override {}
    void SetGlyphVisible(bool) override {}
    void AppendPageLog(const CScriptBlock& block) override { pageLog.push_back(block); }
    void ClearPageLogs() override { pageLog.clear(); }

    std::vector<CScriptBlock> pageLog;
};

// No message windows and no layers to hide: the hidden state only waits for input.
class CNullMessageWindows : public IMessageWindows {
public:
    void SetCurrentShown(bool) override {}
    void SetLayerVisible(const std::string&, bool) override {}
    void SetInteraction(bool) override {}
    void SetIndicator(const std::string&) override {}
    std::string Indicator() override { return {}; }
};

class CNullKeyState : public IKeyState {
public:
    bool IsDownEdge(int) override { return false; }
    bool IsDown(int) override { return false; }
};

// No picture to fade: the reset cross-fade is only its timer, which ends it after its time.
class CTimerTransitionControl : public ITransitionControl {
public:
    void StartResetCrossFade(uint32_t now, uint32_t milliseconds, std::function<void()> done) override {
        end_ = now + milliseconds;
        done_ = std::move(done);
    }
    void CompleteTransition() override { Finish(); }
    void CancelWaitTween() override {}
    void Advance(uint32_t now) override {
        if (done_ && static_cast<int32_t>(now - end_) >= 0) {
            Finish();
        }
    }

private:
    void Finish() {
        std::function<void()> done = std::move(done_);
        done_ = nullptr;
        if (done) {
            done();
        }
    }
    uint32_t end_ = 0;
    std::function<void()> done_;
};

// Without Lua, [lua] blocks report that their code cannot run.
class CNullLuaBridge : public ILuaBridge {
public:
    bool RunChunk(const std::string&, std::string& error) override {
        error = "Lua is not available in this build";
        return false;
    }
};

} // namespace vordane
