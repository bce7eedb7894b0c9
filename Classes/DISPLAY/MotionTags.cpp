#include "DISPLAY/MotionTags.h"

#include "APPLICATION/EngineContext.h"
#include "DISPLAY/AnimationLayer.h"
#include "DISPLAY/DisplayObject.h"
#include "DISPLAY/Easing.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/LayerMessages.h"
#include "DISPLAY/LayerScene.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/LayerTags.h"
#include "DISPLAY/Tween.h"
#include "DISPLAY/TweenLog.h"
#include "DISPLAY/VdsLayer.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/MainScript.h"

#include <utility>

// 指定されたアニメーションが見つかりません。
#define VORDANE_MSG_ANIMATION_NOT_FOUND                                                                      \
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x41\x83\x6a\x83\x81\x81\x5b\x83\x56\x83\x87\x83\x93\x82"   \
    "\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42"

namespace vordane {

// What a tween tag animates: a node of the tree, the root, or a message layer (by name).
struct CMotionTags::Target {
    std::shared_ptr<IDisplayObject> node;
    bool root = false;
    std::string messageName;
    IDisplayObject* message = nullptr;
};

CMotionTags::CMotionTags(CMainScript& script, ILayerScene& scene, CLayerTagLog& log)
    : script_(script), scene_(scene), log_(log) {}

void CMotionTags::ReportNotFound(CMainScript& script, const CScriptBlock& block, const std::string& id) {
    script.Report(2, "%s(%d): [%s id=\"%s\"] " VORDANE_MSG_LAYER_NOT_FOUND, script.CurrentFileName().c_str(),
                  block.line, block.command.c_str(), id.c_str());
}

// Ids deeper than the tree allows are answered as missing layers, as the layer tags do.
bool CMotionTags::TooDeep(CMainScript& script, const CScriptBlock& block, const std::string& id) {
    if (CProgressiveDisplayObjectSet::CountPathComponents(id) <=
        CProgressiveDisplayObjectSet::kMaxPathComponents) {
        return false;
    }
    ReportNotFound(script, block, id);
    return true;
}

bool CMotionTags::FindTarget(const std::string& id, Target& target) {
    if ((target.node = scene_.Root().GetChild(id))) {
        return true;
    }
    if (id == "!") {
        target.root = true;
        return true;
    }
    if (!id.empty() && id[0] == '~') {
        target.messageName = id.substr(1);
        target.message = scene_.FindMessageLayer(target.messageName);
        return target.message != nullptr;
    }
    return false;
}

TTween<int>::Setter CMotionTags::MakeSetter(const Target& target, Method method) {
    if (target.node) {
        return WeakSetter<int>(std::weak_ptr<IDisplayObject>(target.node), method);
    }
    std::weak_ptr<CMotionTags> self = weak_from_this();
    if (target.root) {
        // The root lives as long as the scene; it stops the tweens recorded on it when it goes.
        return [self, method](int value) {
            std::shared_ptr<CMotionTags> tags = self.lock();
            if (!tags) {
                return false;
            }
            IDisplayObject& root = tags->scene_.Root();
            (root.*method)(value);
            return true;
        };
    }
    // Message layers are recreated by initialisation without their tweens being stopped: the layer is
    // looked up by name each time, and a different (or no) layer under that name ends the tween.
    return [self, method, name = target.messageName, layer = target.message](int value) {
        std::shared_ptr<CMotionTags> tags = self.lock();
        if (!tags) {
            return false;
        }
        IDisplayObject* current = tags->scene_.FindMessageLayer(name);
        if (current == nullptr || current != layer) {
            return false;
        }
        (current->*method)(value);
        return true;
    };
}

void CMotionTags::RecordTween(const Target& target, CTweenRegistry::Key key) {
    if (target.node) {
        if (auto* node = dynamic_cast<CVdsLayer*>(target.node.get())) {
            node->AddTween(key);
        }
    } else if (target.root) {
        scene_.Root().AddTween(key);
    } else {
        // Ended tweens are forgotten here, so a long-lived message layer's record stays small.
        std::set<CTweenRegistry::Key>& keys = messageTweens_[target.messageName];
        const CTweenRegistry& registry = EngineContext::Instance().TweenRegistry();
        for (auto it = keys.begin(); it != keys.end();) {
            it = registry.IsRunning(*it) ? std::next(it) : keys.erase(it);
        }
        keys.insert(key);
    }
}

const std::set<CTweenRegistry::Key>* CMotionTags::MessageLayerTweens(const std::string& name) const {
    auto it = messageTweens_.find(name);
    return it == messageTweens_.end() ? nullptr : &it->second;
}

uint64_t CMotionTags::EnterWaitToken() {
    activeWait_ = ++waitCounter_;
    return activeWait_;
}

// Ends the tween wait owned by `token`, once. A stale token (a wait that ended some other way and was
// replaced) does nothing, and nor does a wait other than the tween wait (a timed [wait] has a deadline).
void CMotionTags::EndWait(uint64_t token) {
    if (token == 0 || token != activeWait_) {
        return;
    }
    activeWait_ = 0;
    if (script_.GetState() == kStateTimedWait && script_.Caret().deadline == 0) {
        script_.Resume();
    }
}

bool CMotionTags::Lytween(CMainScript& script, CScriptBlock& block, bool replaying) {
    const std::string id = block.parameters.Text("id");
    if (TooDeep(script, block, id)) {
        return false;
    }
    Target target;
    if (!FindTarget(id, target)) {
        ReportNotFound(script, block, id);
        return false;
    }
    const std::string param = block.parameters.Text("param");
    Method method = nullptr;
    bool percent = false;
    if (param == "left") {
        method = &IDisplayObject::SetLeft;
    } else if (param == "top") {
        method = &IDisplayObject::SetTop;
    } else if (param == "alpha") {
        method = &IDisplayObject::SetAlpha;
    } else if (param == "xscale") {
        method = &IDisplayObject::SetXScale;
        percent = true;
    } else if (param == "yscale") {
        method = &IDisplayObject::SetYScale;
        percent = true;
    } else if (param == "rotate") {
        method = &IDisplayObject::SetRotate;
    } else {
        return false; // any other property: nothing is created and nothing is reported
    }
    int32_t from = block.parameters.Integer("from");
    int32_t to = block.parameters.Integer("to");
    if (percent) {
        from = PercentToFixed(from);
        to = PercentToFixed(to);
    }
    TTween<int>::Setter setter = MakeSetter(target, method);
    if (!group_) {
        setter(from);
    }
    auto tween = std::make_unique<TTween<int>>(std::move(setter), from, to, block.parameters.Integer("msec"),
                                               block.parameters.Integer("delay"));
    tween->SetEase(EaseFromName(block.parameters.Text("ease")));
    const TweenRuns runs = ReadTweenRuns(block.parameters);
    tween->SetRepeat(runs.repeat);
    tween->SetYoyo(runs.yoyo);

    // An endless tween never completes, and a tween wait cannot be interrupted: it waits for nothing.
    const bool endless = runs.repeat < 0 || runs.yoyo < 0;
    const bool sync = block.parameters.Flag("sync");
    bool wait = false;
    std::weak_ptr<CMotionTags> self = weak_from_this();
    if (sync && !endless) {
        // Inside a group the wait starts at /tweenset, when the group runs.
        uint64_t token;
        if (group_) {
            if (groupWait_ == 0) {
                groupWait_ = EnterWaitToken();
            }
            token = groupWait_;
        } else {
            token = EnterWaitToken();
            wait = true;
        }
        // A stop (the layer deleted, or replaced) ends the wait too, so the script never hangs.
        tween->SetCompletionAction([self, token] {
            if (std::shared_ptr<CMotionTags> tags = self.lock()) {
                tags->EndWait(token);
            }
        });
        // A stop comes from a layer being destroyed, possibly inside a tree operation: the script
        // resumes from the interpreter's deferred actions, outside it.
        tween->SetStopAction([self, token] {
            if (std::shared_ptr<CMotionTags> tags = self.lock()) {
                tags->script_.Defer([self, token] {
                    if (std::shared_ptr<CMotionTags> again = self.lock()) {
                        again->EndWait(token);
                    }
                });
            }
        });
    } else if (!sync && block.parameters.Flag("delete")) {
        // As lydel, but the log keeps the layer: loading shows it at its logged final state.
        tween->SetCompletionAction([self, id] {
            if (std::shared_ptr<CMotionTags> tags = self.lock()) {
                DeleteLayers(tags->script_, tags->scene_, tags->log_, id, false);
            }
        });
    }

    if (group_) {
        group_->Append(std::move(tween));
        groupIds_.push_back(id);
    } else {
        const CTweenRegistry::Key key = EngineContext::Instance().TweenRegistry().Register(std::move(tween));
        RecordTween(target, key);
    }
    if (!replaying) {
        log_.Append(id, TweenLogEntry(block));
    }
    if (wait) {
        script.SetState(kStateTimedWait);
        return true;
    }
    return false;
}

bool CMotionTags::Lytweendel(CMainScript& script, CScriptBlock& block, bool replaying) {
    const std::string id = block.parameters.Text("id");
    if (TooDeep(script, block, id)) {
        return false;
    }
    // Held for the whole call: a completion may delete this very node (a `delete` tween).
    std::shared_ptr<CVdsLayer> node = scene_.Root().GetNode(id);
    if (node) {
        node->CompleteTweens();
    } else if (id == "!") {
        scene_.Root().CompleteTweens();
    } else if (!id.empty() && id[0] == '~') {
        std::set<CTweenRegistry::Key> keys;
        auto it = messageTweens_.find(id.substr(1));
        if (it != messageTweens_.end()) {
            keys.swap(it->second);
            messageTweens_.erase(it);
        }
        CTweenRegistry& registry = EngineContext::Instance().TweenRegistry();
        for (CTweenRegistry::Key key : keys) {
            registry.Complete(key);
        }
    } else {
        return false;
    }
    if (!replaying) {
        log_.AppendIfPresent(id, block);
    }
    return false;
}

bool CMotionTags::Tweenset(CMainScript&, CScriptBlock&, bool) {
    if (!group_) {
        group_ = std::make_unique<CTweenQueue>();
        groupIds_.clear();
        groupWait_ = 0;
    }
    return false;
}

bool CMotionTags::EndTweenset(CMainScript& script, CScriptBlock&, bool) {
    if (!group_) {
        return false;
    }
    std::unique_ptr<CTweenQueue> group = std::move(group_);
    std::vector<std::string> ids;
    ids.swap(groupIds_);
    const uint64_t wait = groupWait_;
    groupWait_ = 0;
    const CTweenRegistry::Key key = EngineContext::Instance().TweenRegistry().Register(std::move(group));
    CVdsLayer& root = scene_.Root();
    for (const std::string& id : ids) {
        if (std::shared_ptr<CVdsLayer> node = root.GetNode(id)) {
            node->AddTween(key);
        } else if (id == "!") {
            root.AddTween(key);
        }
    }
    // Only a wait that is still the current one is entered (nothing else took the wait meanwhile).
    if (wait != 0 && wait == activeWait_) {
        script.SetState(kStateTimedWait);
        return true;
    }
    return false;
}

void CMotionTags::ResetScriptState() {
    group_.reset();
    groupIds_.clear();
    groupWait_ = 0;
    activeWait_ = 0;
    // Layer tweens stop with their layers; the message layers are made anew, so theirs stop here.
    std::map<std::string, std::set<CTweenRegistry::Key>> messageTweens;
    messageTweens.swap(messageTweens_);
    CTweenRegistry& registry = EngineContext::Instance().TweenRegistry();
    for (const auto& [name, keys] : messageTweens) {
        for (CTweenRegistry::Key key : keys) {
            registry.Stop(key);
        }
    }
}

bool CMotionTags::Anime(CMainScript& script, CScriptBlock& block, bool replaying) {
    const std::string id = block.parameters.Text("id");
    const std::string mode = block.parameters.Text("mode");
    if (TooDeep(script, block, id)) {
        return false;
    }
    std::shared_ptr<ILayer> frame;
    if (mode != "end") {
        const std::string file = block.parameters.Text("file");
        CImageRef image = scene_.Images().Lease(file);
        if (!image) {
            script.Report(1, "%s(%d): [%s file=\"%s\"] " VORDANE_MSG_FILE_NOT_LOADED,
                          script.CurrentFileName().c_str(), block.line, block.command.c_str(), file.c_str());
            return false;
        }
        CImageRef mask;
        if (const std::string* maskName = block.parameters.Find("mask")) {
            mask = scene_.Images().Lease(*maskName);
            if (!mask) {
                script.Report(1, "%s(%d): [%s mask=\"%s\"] " VORDANE_MSG_FILE_NOT_LOADED,
                              script.CurrentFileName().c_str(), block.line, block.command.c_str(),
                              maskName->c_str());
                return false; // the image lease goes back to the cache here
            }
        }
        frame = scene_.LayerFactory().CreateLayer();
        if (!frame) {
            return false;
        }
        const int32_t width = image->GetWidth();
        const int32_t height = image->GetHeight();
        frame->SetSurface(std::move(image));
        if (mask) {
            frame->SetMask(std::move(mask));
        }
        frame->SetAnchorX(width / 2);
        frame->SetAnchorY(height / 2);
        ApplyDisplayProperties(*frame, block.parameters);
    }

    // Whatever is found has its back page made private, even when it is no animation.
    std::shared_ptr<CAnimationLayer> animation;
    if (std::shared_ptr<IDisplayObject> found = scene_.Root().GetChild(id)) {
        if (auto* set = dynamic_cast<CProgressiveDisplayObjectSet*>(found.get())) {
            animation = std::dynamic_pointer_cast<CAnimationLayer>(set->EditBack());
        } else {
            animation = std::dynamic_pointer_cast<CAnimationLayer>(found);
        }
    }
    if (mode != "init" && !animation) {
        script.Report(1, "%s(%d): [%s id=\"%s\"] " VORDANE_MSG_ANIMATION_NOT_FOUND,
                      script.CurrentFileName().c_str(), block.line, block.command.c_str(), id.c_str());
        return false;
    }
    if (mode == "init") {
        animation.reset();
        auto created = std::make_shared<CAnimationLayer>();
        created->Init(frame);
        DeleteLayers(script, scene_, log_, id, !replaying);
        scene_.Root().SetChild(id, std::make_shared<CVdsLayer>(std::shared_ptr<IDisplayObject>(created)));
    } else if (mode == "add") {
        animation->AddFrame(frame, block.parameters.Integer("time"));
    } else if (mode == "end") {
        animation->AddFrame(nullptr, block.parameters.Integer("time"));
    }
    if (!replaying) {
        if (mode == "init") {
            log_.Replace(id, block);
        } else {
            log_.Append(id, block);
        }
    }
    return false;
}

std::shared_ptr<CMotionTags> RegisterMotionTags(CMainScript& script, ILayerScene& scene, CLayerTagLog& log) {
    auto tags = std::make_shared<CMotionTags>(script, scene, log);
    auto bind = [&script, &tags](const char* name,
                                 bool (CMotionTags::*method)(CMainScript&, CScriptBlock&, bool)) {
        script.RegisterTag(name, [tags, method](CMainScript& s, CScriptBlock& b, bool r) {
            return ((*tags).*method)(s, b, r);
        });
    };
    bind("lytween", &CMotionTags::Lytween);
    bind("lytweendel", &CMotionTags::Lytweendel);
    bind("tweenset", &CMotionTags::Tweenset);
    bind("/tweenset", &CMotionTags::EndTweenset);
    bind("anime", &CMotionTags::Anime);
    return tags;
}

} // namespace vordane
