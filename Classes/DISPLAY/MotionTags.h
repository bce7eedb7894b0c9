#pragma once

#include "DISPLAY/TweenQueue.h"
#include "DISPLAY/TweenRegistry.h"
#include "SCRIPT/ScriptServices.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vordane {

class CMainScript;
class CScriptBlock;
class ILayerScene;
class CLayerTagLog;
class IDisplayObject;

// The tween and animation tags: lytween, lytweendel, tweenset, /tweenset and anime (animedel is the
// lydel handler of the layer tags). Tweens reach their layers through weak pointers (a message layer by
// its name, checked to be the same object each frame), so a tween never writes to a layer that is gone.
// A script wait entered by a `sync` tween carries a token: only the completion (or stop) of the tween
// that owns the current wait resumes the script.
class CMotionTags : public std::enable_shared_from_this<CMotionTags>, public IScriptState {
public:
    CMotionTags(CMainScript& script, ILayerScene& scene, CLayerTagLog& log);
    CMotionTags(const CMotionTags&) = delete;
    CMotionTags& operator=(const CMotionTags&) = delete;

    bool Lytween(CMainScript& script, CScriptBlock& block, bool replaying);
    bool Lytweendel(CMainScript& script, CScriptBlock& block, bool replaying);
    bool Tweenset(CMainScript& script, CScriptBlock& block, bool replaying);
    bool EndTweenset(CMainScript& script, CScriptBlock& block, bool replaying);
    bool Anime(CMainScript& script, CScriptBlock& block, bool replaying);

    // IScriptState: drops a tween group that was opened and never closed, with its tweens, so an unclosed
    // group cannot swallow every later tween; stops the message layers' tweens; and forgets the tween
    // wait, so a tween stopped with its layer cannot end a later wait.
    void ResetScriptState() override;
    bool IsGroupOpen() const { return group_ != nullptr; }
    // The running tweens recorded for a message layer ("~name" ids), by name.
    const std::set<CTweenRegistry::Key>* MessageLayerTweens(const std::string& name) const;

private:
    struct Target;
    using Method = void (IDisplayObject::*)(int32_t);

    bool FindTarget(const std::string& id, Target& target);
    typename TTween<int>::Setter MakeSetter(const Target& target, Method method);
    void RecordTween(const Target& target, CTweenRegistry::Key key);
    uint64_t EnterWaitToken();
    void EndWait(uint64_t token);
    bool TooDeep(CMainScript& script, const CScriptBlock& block, const std::string& id);
    void ReportNotFound(CMainScript& script, const CScriptBlock& block, const std::string& id);

    CMainScript& script_;
    ILayerScene& scene_;
    CLayerTagLog& log_;
    // The open tweenset group, the ids used inside it and the wait a `sync` member asked for (0: none).
    std::unique_ptr<CTweenQueue> group_;
    std::vector<std::string> groupIds_;
    uint64_t groupWait_ = 0;
    // The token of the wait a tween owns now (0: none) and the counter tokens come from.
    uint64_t activeWait_ = 0;
    uint64_t waitCounter_ = 0;
    std::map<std::string, std::set<CTweenRegistry::Key>> messageTweens_;
};

// Registers lytween, lytweendel, tweenset, /tweenset and anime. The scene and the log must outlive the
// interpreter's use of the tags. The returned object is the tags' state, for tests and diagnostics.
std::shared_ptr<CMotionTags> RegisterMotionTags(CMainScript& script, ILayerScene& scene, CLayerTagLog& log);

} // namespace vordane
