#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vordane {

class CScriptBlock;

// What the interpreter drives in the other subsystems, one narrow interface each. The interpreter
// starts with the null implementations of Classes/SCRIPT/Null/ and the subsystems replace them as
// they are built.

// The current message layer's page, as the interpreter hands it text and waits on it.
class IMessagePage {
public:
    enum class Fit { All, None, Part };
    virtual ~IMessagePage() = default;
    // Adds text to the page. With Fit::Part, `remainder` receives what did not fit and `fitted` what did.
    virtual Fit AddText(const std::string& text, std::string& fitted, std::string& remainder) = 0;
    // Starts revealing the page: only what was added since the last reveal when `continuing`; at once
    // (with the empty reveal list) when `instant` (while skipping).
    virtual void StartReveal(bool continuing, bool instant) = 0;
    virtual bool IsRevealDone() = 0;
    virtual bool IsClearDone() = 0;
    virtual void FinishReveal() = 0;
    virtual void SetGlyphVisible(bool visible) = 0;
    // Records a block that built the page (replayed when a save is loaded).
    virtual void AppendPageLog(const CScriptBlock& block) = 0;
    // Empties the page logs of every message layer.
    virtual void ClearPageLogs() = 0;
};

// The message windows as the reading modes hide and show them, with the layers that go with them. The
// message layers implement it.
class IMessageWindows {
public:
    virtual ~IMessageWindows() = default;
    // Hides (false) or shows (true) the current message layer: its links are switched off or on, its
    // reveal is finished and laid out again, and its hide or show tweens start over the whole page.
    virtual void SetCurrentShown(bool shown) = 0;
    // Shows or hides a layer by its id (a "~name" id names a message layer); an unknown id does nothing.
    virtual void SetLayerVisible(const std::string& id, bool visible) = 0;
    // Switches the mouse interaction of the layer tree.
    virtual void SetInteraction(bool on) = 0;
    // The current message layer's auto-mode indicator: the id of the layer shown while auto mode is on,
    // empty for none. Every initialisation of the message layers drops the indicators.
    virtual void SetIndicator(const std::string& id) = 0;
    virtual std::string Indicator() = 0;
};

// The key and button state of the frame, by the engine's virtual-key codes.
class IKeyState {
public:
    virtual ~IKeyState() = default;
    virtual bool IsDownEdge(int code) = 0;
    virtual bool IsDown(int code) = 0;
};

// Transitions and the tween that waits on them.
class ITransitionControl {
public:
    virtual ~ITransitionControl() = default;
    // Starts the cross-fade that [reset] shows; `done` runs when it ends (from a later frame).
    virtual void StartResetCrossFade(uint32_t now, uint32_t milliseconds, std::function<void()> done) = 0;
    // Ends a running transition at once (a click in a clickable wait).
    virtual void CompleteTransition() = 0;
    // Cancels the tween a wait is waiting on.
    virtual void CancelWaitTween() = 0;
    // Called first in every frame with the frame time.
    virtual void Advance(uint32_t now) = 0;
};

// State that a subsystem keeps for the scripts: the layer tree and its tag log, tweens, transitions, and
// later message layers, sounds and the rest. Every initialisation of the interpreter (start-up, [reset],
// before a save is loaded) resets each registered one, in the order of registration, so nothing a script
// built outlives it.
class IScriptState {
public:
    virtual ~IScriptState() = default;
    virtual void ResetScriptState() = 0;
};

// Lua code of [lua] blocks, run when their script is loaded.
class ILuaBridge {
public:
    virtual ~ILuaBridge() = default;
    // Runs a chunk; returns false and fills `error` when it fails.
    virtual bool RunChunk(const std::string& code, std::string& error) = 0;
};

} // namespace vordane
