#include "SCRIPT/Posix/ScriptFiles.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/File.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/Posix/Resolver.h"
#include "SCRIPT/DynamicVariables.h"

#include <sys/stat.h>

#include <algorithm>

namespace vordane {
namespace {

class CResourceReader : public IFileReader {
public:
    explicit CResourceReader(std::unique_ptr<CFile> file) : file_(std::move(file)) {}
    size_t Read(void* buffer, size_t n) override { return file_->Read(buffer, n); }

private:
    std::unique_ptr<CFile> file_;
};

std::unique_ptr<CFile> OpenResource(const std::string& name) {
    std::unique_ptr<CFile> file = EngineContext::Instance().FileFactory().Create();
    if (!file || file->Open(name)) {
        return nullptr;
    }
    return file;
}

} // namespace

bool CResolverScriptFiles::InRootPack(const std::string& name) const {
    CPackRegistry& registry = EngineContext::Instance().PackRegistry();
    std::string root = registry.RootPackPath();
    if (root.empty()) {
        return false;
    }
    if (root.front() != '/') {
        root = CDynamicVariables::Instance().String("GameDataPath") + "/" + root;
    }
    if (registry.Mount(root, false)) {
        return false;
    }
    const CPackRegistry::EntryTable* table = registry.Find(root);
    std::string key = name;
    std::replace(key.begin(), key.end(), '/', '\\');
    return table && table->find(key) != table->end();
}

bool CResolverScriptFiles::Exists(const std::string& name, bool saveFolder) {
    if (!saveFolder) {
        return OpenResource(name) != nullptr;
    }
    return CResolver::FindFile(saveDir_, name, charset_).has_value() || InRootPack(name);
}

std::unique_ptr<IFileReader> CResolverScriptFiles::Open(const std::string& name) {
    std::unique_ptr<CFile> file = OpenResource(name);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<CResourceReader>(std::move(file));
}

std::optional<int64_t> CResolverScriptFiles::LastWriteTime(const std::string& name) {
    std::optional<std::string> path = CResolver::FindFile(saveDir_, name, charset_);
    struct stat st {};
    if (!path || stat(path->c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(st.st_mtime);
}

} // namespace vordane
