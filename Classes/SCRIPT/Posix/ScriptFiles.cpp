/*
 * Answers script file queries through the engine's file factory. Exists and Open build a CFile and
 * treat a nonzero Open result as failure, and Open wraps the file in a reader that forwards each
 * read to it. LastWriteTime instead resolves the name inside the save folder with the resolver and
 * charset, and reports the stat modification time in seconds.
 */
#include "SCRIPT/Posix/ScriptFiles.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/File.h"
#include "RESOURCE/Posix/Resolver.h"

#include <sys/stat.h>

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
    // A null factory result or a nonzero Open result both mean the resource is absent.
    if (!file || file->Open(name)) {
        return nullptr;
    }
    return file;
}

} // namespace

bool CResolverScriptFiles::Exists(const std::string& name, bool saveFolder) {
    std::unique_ptr<CFile> file = EngineContext::Instance().FileFactory().Create();
    if (!file) {
        return false;
    }
    // From the save folder, loose files and relatively named packs are looked for there; the root pack,
    // named by its full path, still takes part.
    if (saveFolder) {
        file->SetFolder(saveDir_);
    }
    return !file->Open(name);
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
    // A name that does not resolve and a failing stat both give no value, so callers cannot tell
    // them apart.
    struct stat st {};
    if (!path || stat(path->c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(st.st_mtime);
}

} // namespace vordane
