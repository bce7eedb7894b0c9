/*
 * Implements the engine context as a set of lazily created members, plus one file-local pointer
 * naming the installed context. Instance falls back to a function-local static default.
 * ScopedContext swaps the pointer in its constructor and puts the previous value back in its
 * destructor, so installations must end in the reverse order of their start. Each getter creates
 * its member on first call. The Set and Destroy calls replace or drop a member, after which the
 * next getter call builds a new default.
 */
#include "APPLICATION/EngineContext.h"

#include "APPLICATION/Clock.h"
#include "APPLICATION/Input.h"
#include "APPLICATION/Log.h"
#include "APPLICATION/Sdl/SdlClock.h"
#include "DISPLAY/TweenRegistry.h"
#include "RESOURCE/File.h"
#include "RESOURCE/PackFile.h"
#include "RESOURCE/PackRegistry.h"
#include "SCRIPT/DynamicVariables.h"
#include "TEXT/GlyphCache.h"

namespace vordane {
namespace {

// Null until Instance first runs or a ScopedContext installs a context. When a ScopedContext that
// had nothing before it ends, this returns to null, and the next Instance call points it at the
// process default again.
EngineContext* installed = nullptr;

} // namespace

EngineContext::EngineContext() = default;
EngineContext::~EngineContext() = default;

EngineContext& EngineContext::Instance() {
    if (!installed) {
        // The process default lives until exit; the entry destroys its members in order before that.
        static EngineContext processDefault;
        installed = &processDefault;
    }
    return *installed;
}

CDynamicVariables& EngineContext::DynamicVariables() {
    if (!dynamicVariables_) {
        dynamicVariables_ = std::make_unique<CDynamicVariables>();
    }
    return *dynamicVariables_;
}

void EngineContext::DestroyDynamicVariables() {
    dynamicVariables_.reset();
}

CFileFactory& EngineContext::FileFactory() {
    if (!fileFactory_) {
        // Resource names resolve as loose files first, then through the pack registry.
        fileFactory_ = std::make_unique<CVdsPackFileFactory>();
    }
    return *fileFactory_;
}

void EngineContext::SetFileFactory(std::unique_ptr<CFileFactory> factory) {
    fileFactory_ = std::move(factory);
}

CLog& EngineContext::Log() {
    if (!log_) {
        log_ = std::make_unique<CLog>();
    }
    return *log_;
}

CPackRegistry& EngineContext::PackRegistry() {
    if (!packRegistry_) {
        packRegistry_ = std::make_unique<CPackRegistry>();
    }
    return *packRegistry_;
}

void EngineContext::DestroyPackRegistry() {
    packRegistry_.reset();
}

ITimer& EngineContext::Timer() {
    if (!timer_) {
        timer_ = std::make_unique<CSdlClock>();
    }
    return *timer_;
}

void EngineContext::SetTimer(std::unique_ptr<ITimer> timer) {
    timer_ = std::move(timer);
}

void EngineContext::DestroyTimer() {
    timer_.reset();
}

CTweenRegistry& EngineContext::TweenRegistry() {
    if (!tweenRegistry_) {
        tweenRegistry_ = std::make_unique<CTweenRegistry>();
    }
    return *tweenRegistry_;
}

void EngineContext::DestroyTweenRegistry() {
    // Moved out first: a tween's destructor that looks the registry up finds a fresh one, not this one.
    std::unique_ptr<CTweenRegistry> registry = std::move(tweenRegistry_);
    registry.reset();
}

CInput& EngineContext::Input() {
    if (!input_) {
        input_ = std::make_unique<CInput>();
    }
    return *input_;
}

void EngineContext::SetInput(std::unique_ptr<CInput> input) {
    input_ = std::move(input);
}

void EngineContext::DestroyInput() {
    input_.reset();
}

// Returned as the owning pointer so that renderers can keep a share of the cache beyond a single
// call.
const std::shared_ptr<CGlyphCache>& EngineContext::GlyphCache() {
    if (!glyphCache_) {
        glyphCache_ = std::make_shared<CGlyphCache>();
    }
    return glyphCache_;
}

// previous_ reads installed before the body overwrites it, because context_ and previous_ are
// declared and so initialised in that order.
ScopedContext::ScopedContext() : context_(std::make_unique<EngineContext>()), previous_(installed) {
    installed = context_.get();
}

// The pointer is restored before context_ is destroyed, so code run by the members' destructors
// already sees the previous context through Instance.
ScopedContext::~ScopedContext() {
    installed = previous_;
}

} // namespace vordane
