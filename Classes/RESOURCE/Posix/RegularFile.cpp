#include "RESOURCE/Posix/RegularFile.h"

#include "RESOURCE/Posix/Resolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vordane {

// Every constructor leaves the descriptor at -1 or owns it, so closing here never closes a
// descriptor this object did not open.
CRegularFile::~CRegularFile() {
    Close();
}

// The source is left closed with size 0, so its destructor closes nothing.
CRegularFile::CRegularFile(CRegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
    other.size_ = 0;
}

CRegularFile& CRegularFile::operator=(CRegularFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

// Failure is reported as true. The size is read once here, so ReadAt never sees the file grow or
// shrink afterwards.
bool CRegularFile::Open(const std::string& path) {
    Close();
    int fd = CResolver::OpenRegularFile(path);
    if (fd < 0) {
        return true;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return true;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    return false;
}

size_t CRegularFile::ReadAt(uint64_t offset, void* buffer, size_t n) const {
    if (fd_ < 0 || offset >= size_) {
        return 0;
    }
    // Clamped to the bytes left: with size 100, offset 90 and n 50, only 10 are read.
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        // An interrupted read is retried; end of file (0) or any other error stops the loop and
        // the partial count is returned.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

// After this the caller must close the descriptor; the object is left closed.
int CRegularFile::Release() {
    int fd = fd_;
    fd_ = -1;
    size_ = 0;
    return fd;
}

void CRegularFile::Close() {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = -1;
    size_ = 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        return names;
    }
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    closedir(dir);
    // readdir gives no order, so the names are sorted by bytes.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> CanonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        return std::nullopt;
    }
    std::string out = resolved;
    free(resolved);
    return out;
}

} // namespace vordane
