/*
 * Drives screen transitions. Each start first stops an earlier tween and marks the graphics
 * system's transition as running. It then registers one tween in the engine's tween registry,
 * which animates either the transition layer's alpha (cross-fade) or the rule progress. The
 * tween's completion ends the transition and then calls the caller's callback.
 * RegisterTransitionTags binds the flip and trans script tags to these starts and sets the
 * script's wait state; the script resumes through that callback.
 */
#include "DISPLAY/Transitions.h"

#include "APPLICATION/EngineContext.h"
#include "DISPLAY/DisplayMath.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/Tween.h"
#include "GRAPHICS/GraphicSystem.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/MainScript.h"

namespace vordane {

// "The rule image for the external transition does not match the screen size or is not 8-bit grey-scale."
#define VORDANE_MSG_RULE_MISMATCH                                                                            \
    "\x83\x47\x83\x4E\x83\x58\x83\x5E\x81\x5B\x83\x69\x83\x8B\x83\x67\x83\x89\x83\x93\x83\x57\x83\x56\x83"   \
    "\x87"                                                                                                   \
    "\x83\x93\x97\x70\x82\xCC\x83\x8B\x81\x5B\x83\x8B\x89\xE6\x91\x9C\x82\xCC\x83\x54\x83\x43\x83\x59\x82"   \
    "\xAA"                                                                                                   \
    "\x83\x58\x83\x4E\x83\x8A\x81\x5B\x83\x93\x82\xC6\x88\xEA\x92\x76\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82"   \
    "\xA2"                                                                                                   \
    "\x82\xA9\x81\x41\x82\xDC\x82\xBD\x82\xCD\x83\x74\x83\x48\x81\x5B\x83\x7D\x83\x62\x83\x67\x82\xAA\x38"   \
    "\x62"                                                                                                   \
    "\x69\x74\x83\x4F\x83\x8C\x81\x5B\x83\x58\x83\x50\x81\x5B\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82"   \
    "\xDC"                                                                                                   \
    "\x82\xB9\x82\xF1\x81\x42"

CTransitions::~CTransitions() {
    // The tween's actions point at the graphics system, which may go first.
    StopPrevious();
}

void CTransitions::StopPrevious() {
    // The registry hands out keys from 1 upward, so 0 means that no tween is held.
    if (key_ != 0) {
        EngineContext::Instance().TweenRegistry().Stop(key_);
        key_ = 0;
    }
}

std::function<void()> CTransitions::EndAction(std::function<void()> done) {
    // key_ is cleared first, so a later StopPrevious leaves the ended key alone. The transition
    // ends before `done`, so the script resumed by the trans tag sees it over.
    return [this, done = std::move(done)] {
        key_ = 0;
        graphics_.EndTransition();
        if (done) {
            done();
        }
    };
}

void CTransitions::Register(std::unique_ptr<ITween> tween) {
    key_ = EngineContext::Instance().TweenRegistry().Register(std::move(tween));
}

void CTransitions::Flip() {
    graphics_.EndTransition();
}

void CTransitions::StartCrossFade(int32_t milliseconds, std::function<void()> done) {
    StopPrevious();
    graphics_.SetTransitionRunning();
    ILayer& layer = graphics_.TransitionLayer();
    auto tween = std::make_unique<TTween<int32_t>>(
        [&layer](int32_t value) {
            layer.SetAlpha(value);
            return true;
        },
        0, 255, milliseconds);
    tween->SetCompletionAction(EndAction(std::move(done)));
    Register(std::move(tween));
    // The tween's first value comes only with the next registry pass, so the layer is hidden now.
    layer.SetAlpha(0);
}

void CTransitions::StartRule(std::shared_ptr<ISurface> rule, int32_t vague, int32_t milliseconds,
                             std::function<void()> done) {
    if (!graphics_.HasMaskSurface()) {
        // Without a mask surface a rule transition shows as a cross-fade of the same length.
        StartCrossFade(milliseconds, std::move(done));
        return;
    }
    StopPrevious();
    graphics_.SetTransitionRunning();
    graphics_.SetVague(vague);
    // The range covers every rule level. For example, vague 16 gives from -16 and to 271: at -16,
    // hi is 0 and every level gets mask 0; at 271, lo is 255 and every level gets 255. Saturation
    // keeps a huge vague inside int32.
    const int32_t from = SaturateInt32(-static_cast<int64_t>(vague));
    const int32_t to = SaturateInt32(255 + static_cast<int64_t>(vague));
    graphics_.SetProgress(from);
    graphics_.SetRuleSurface(std::move(rule));
    // An interrupted fade may have left the layer transparent.
    graphics_.TransitionLayer().SetAlpha(255);
    // The lambda captures the graphics system itself, not this object.
    CGraphicSystem& graphics = graphics_;
    auto tween = std::make_unique<TTween<int32_t>>(
        [&graphics](int32_t value) {
            graphics.SetProgress(value);
            return true;
        },
        from, to, milliseconds);
    tween->SetCompletionAction(EndAction(std::move(done)));
    Register(std::move(tween));
}

void CTransitions::StartResetCrossFade(uint32_t, uint32_t milliseconds, std::function<void()> done) {
    // The start time is ignored. A length above the int32 range is held at 2147483647 rather than
    // wrapping negative.
    StartCrossFade(SaturateInt32(static_cast<int64_t>(milliseconds)), std::move(done));
}

void CTransitions::CompleteTransition() {
    // Ends the transition only while one runs; the tween is not stopped here.
    if (graphics_.IsTransitionRunning()) {
        graphics_.EndTransition();
    }
}

void CTransitions::CancelWaitTween() {
    StopPrevious();
}

void CTransitions::ResetScriptState() {
    // Stop skips the completion action, so `done` is not called here, and the transition is then
    // cancelled without committing.
    StopPrevious();
    graphics_.CancelTransition();
}

namespace {

// The wait a transition enters: clickable unless `input` says otherwise.
int32_t TransitionWaitState(const CMainScript& script, const CScriptBlock& block) {
    const std::string* input = block.parameters.Find("input");
    // An input of "0" gives a timed wait, and "2" gives a clickable wait only while skipping. Any
    // other value, or no input parameter, gives a clickable wait.
    if (input && *input == "0") {
        return kStateTimedWait;
    }
    if (input && *input == "2") {
        return script.IsSkipping() ? kStateClickableWait : kStateTimedWait;
    }
    return kStateClickableWait;
}

} // namespace

void RegisterTransitionTags(CMainScript& script, CTransitions& transitions, CGraphicSystem& graphics) {
    script.RegisterTag("flip", [&transitions](CMainScript&, CScriptBlock&, bool) {
        transitions.Flip();
        return false;
    });
    script.RegisterTag("trans", [&transitions, &graphics](CMainScript& s, CScriptBlock& b, bool) {
        // A type other than 0, 1 or 2, or no type at all, does nothing and still returns true.
        const std::string* type = b.parameters.Find("type");
        const int32_t time = b.parameters.Integer("time");
        // The callback resumes this script when the tween completes.
        auto resume = [&s] { s.Resume(); };
        if (type && *type == "0") {
            transitions.Flip();
        } else if (type && *type == "1") {
            transitions.StartCrossFade(time, resume);
            s.SetState(TransitionWaitState(s, b));
        } else if (type && *type == "2") {
            const std::string* ruleName = b.parameters.Find("rule");
            // With no rule parameter, rule stays null and goes down the same path as a failed
            // load.
            std::shared_ptr<ISurface> rule = ruleName ? graphics.LoadUncached(*ruleName) : nullptr;
            if (!rule) {
                // Nothing starts and nothing is reported. A clickable wait still ends at the next click;
                // a timed one would never end, so there is none.
                const int32_t state = TransitionWaitState(s, b);
                if (state == kStateClickableWait) {
                    s.SetState(state);
                }
                return true;
            }
            // The rule must match the screen and be 8-bit grey, which is also what ComputeRuleMask
            // requires of the mask's sources.
            if (rule->GetWidth() != graphics.GetScreenWidth() ||
                rule->GetHeight() != graphics.GetScreenHeight() || rule->GetFormat() != kFormatGrey) {
                // The mismatch is reported at level 1 with the script file and the tag's line;
                // nothing starts and no wait is set.
                s.Report(1, "%s(%d): " VORDANE_MSG_RULE_MISMATCH, s.CurrentFileName().c_str(), b.line);
                return true;
            }
            transitions.StartRule(std::move(rule), b.parameters.Integer("vague"), time, resume);
            // The wait is set after the tween is registered, so resume can only come in a later
            // frame.
            s.SetState(TransitionWaitState(s, b));
        }
        return true;
    });
}

} // namespace vordane
