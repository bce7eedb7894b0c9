#include "APPLICATION/EngineContext.h"

#include "APPLICATION/Log.h"
#include "RESOURCE/File.h"
#include "RESOURCE/PackFile.h"
#include "RESOURCE/PackRegistry.h"
#include "SCRIPT/DynamicVariables.h"

namespace vordane {
namespace {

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

ScopedContext::ScopedContext() : context_(std::make_unique<EngineContext>()), previous_(installed) {
    installed = context_.get();
}

ScopedContext::~ScopedContext() {
    installed = previous_;
}

} // namespace vordane
