#include "SCRIPT/Posix/ScriptFiles.h"

#include "RESOURCE/Posix/Resolver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vordane {
namespace {

class CDescriptorReader : public IFileReader {
public:
    explicit CDescriptorReader(int fd) : fd_(fd) {}
    ~CDescriptorReader() override { close(fd_); }
    CDescriptorReader(const CDescriptorReader&) = delete;
    CDescriptorReader& operator=(const CDescriptorReader&) = delete;

    size_t Read(void* buffer, size_t n) override {
        for (;;) {
            const ssize_t got = read(fd_, buffer, n);
            if (got >= 0) {
                return static_cast<size_t>(got);
            }
            if (errno != EINTR) {
                return 0;
            }
        }
    }

private:
    int fd_;
};

} // namespace

bool CResolverScriptFiles::Exists(const std::string& name, bool saveFolder) {
    return CResolver::FindFile(saveFolder ? saveDir_ : gameDir_, name, charset_).has_value();
}

std::unique_ptr<IFileReader> CResolverScriptFiles::Open(const std::string& name) {
    const int fd = CResolver::OpenRead(gameDir_, name, charset_);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<CDescriptorReader>(fd);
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
