#pragma once

#include "DISPLAY/TweenRegistry.h"
#include "SCRIPT/ScriptServices.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vordane {

class CGraphicSystem;
class CMainScript;
class ISurface;

// Showing the back page: at once (flip), by a cross-fade of the transition layer, or by a rule image
// whose dark pixels change first. The state lives in the graphics system; this object starts and ends it
// and keeps the key of the transition's tween, so a click can cut the transition short.
class CTransitions : public ITransitionControl, public IScriptState {
public:
    explicit CTransitions(CGraphicSystem& graphics) : graphics_(graphics) {}
    ~CTransitions() override;

    // Ends any transition and commits the back page. A tween of an earlier transition is left running.
    void Flip();
    // Fades the new page in over `milliseconds`; `done` runs when the fade ends by itself or is completed.
    void StartCrossFade(int32_t milliseconds, std::function<void()> done);
    // Wipes by the rule image (grey, screen-sized) with a soft edge `vague` levels wide.
    void StartRule(std::shared_ptr<ISurface> rule, int32_t vague, int32_t milliseconds,
                   std::function<void()> done);

    // ITransitionControl
    void StartResetCrossFade(uint32_t now, uint32_t milliseconds, std::function<void()> done) override;
    void CompleteTransition() override;
    void CancelWaitTween() override;
    void Advance(uint32_t) override {}

    // IScriptState: a running transition ends without committing the back page, and its tween stops.
    void ResetScriptState() override;

private:
    // Stops the previous transition's tween without its completion, so it cannot end this one.
    void StopPrevious();
    void Register(std::unique_ptr<ITween> tween);
    // The completion of a transition's tween: end the transition, then `done`.
    std::function<void()> EndAction(std::function<void()> done);

    CGraphicSystem& graphics_;
    CTweenRegistry::Key key_ = 0;
};

// The transition tags: flip and trans.
void RegisterTransitionTags(CMainScript& script, CTransitions& transitions, CGraphicSystem& graphics);

} // namespace vordane
