/*
 * Reads a resource file through a window of a POSIX descriptor. Open resolves an engine name under
 * Folder() in the script charset and hands the descriptor to Attach, which sets the window and
 * resets the position. Read copies from a 64 KiB read-ahead buffer or reads large spans straight
 * into the caller's memory, always with pread at offset_ + position_. Seek and Tell work relative
 * to the window. Close and Attach reset all per-file state, and Attach closes first, so
 * reattaching never leaks a descriptor.
 */
#include "RESOURCE/File.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/Posix/Resolver.h"
#include "SCRIPT/DynamicVariables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <strings.h>

namespace vordane {
namespace {

constexpr size_t kReadAhead = 64 * 1024;

} // namespace

// The comparison ignores ASCII case; any other value, the empty string included, gives Shift_JIS.
int ScriptCharset() {
    std::string charset = CDynamicVariables::Instance().String("ini.Charset");
    return strcasecmp(charset.c_str(), "utf-8") == 0 ? kCharsetUtf8 : kCharsetShiftJis;
}

CFile::~CFile() {
    Close();
}

std::unique_ptr<CFile> CFile::Clone(bool copy) const {
    auto clone = std::make_unique<CFile>();
    if (copy) {
        CopyInto(*clone);
    }
    return clone;
}

void CFile::CopyInto(CFile& target) const {
    if (fd_ < 0) {
        return;
    }
    // A separate close-on-exec descriptor means closing either object leaves the other usable, and
    // pread keeps their positions apart; if duplication fails the target stays closed.
    int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        target.Attach(fd, name_, offset_, size_);
        // Set after Attach, because Attach resets the position to 0.
        target.position_ = position_;
    }
}

std::string CFile::Folder() const {
    return folder_.empty() ? CDynamicVariables::Instance().String("GameDataPath") : folder_;
}

bool CFile::Open(const std::string& name) {
    Close();
    int fd = CResolver::OpenRead(Folder(), name, ScriptCharset());
    // True means failure here; Close already ran, so the object stays closed.
    if (fd < 0) {
        return true;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return true;
    }
    // A loose file's window starts at 0 and has the size fstat reported at open time.
    Attach(fd, name, 0, static_cast<uint64_t>(st.st_size));
    return false;
}

std::optional<CFileIdentity> CFile::Identity() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        return std::nullopt;
    }
    CFileIdentity identity;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    // Nanoseconds since the epoch, e.g. 2 s and 5 ns give 2000000005, so a rewritten file compares
    // unequal.
    identity.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.offset = offset_;
    identity.size = size_;
    return identity;
}

void CFile::Attach(int fd, std::string name, uint64_t offset, uint64_t size) {
    Close();
    fd_ = fd;
    name_ = std::move(name);
    offset_ = offset;
    size_ = size;
    position_ = 0;
    // An empty buffer never matches a position, so the stale bufferStart_ is harmless.
    buffer_.clear();
}

size_t CFile::Read(void* buffer, size_t n) {
    if (fd_ < 0 || position_ >= size_) {
        return 0;
    }
    // Clamp to the window, e.g. size 100, position 90, n 50 gives 10.
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - position_));
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        // Serve from the read-ahead buffer when it holds the position.
        if (position_ >= bufferStart_ && position_ < bufferStart_ + buffer_.size()) {
            size_t at = static_cast<size_t>(position_ - bufferStart_);
            size_t take = std::min(n - done, buffer_.size() - at);
            std::copy_n(buffer_.data() + at, take, out + done);
            done += take;
            position_ += take;
            continue;
        }
        size_t want = n - done;
        // Large requests skip the buffer; pread cannot leave the window because n was clamped.
        if (want >= kReadAhead) {
            ssize_t got = pread(fd_, out + done, want, static_cast<off_t>(offset_ + position_));
            // Interrupted reads retry; an error or end of file stops with the bytes already
            // copied.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
            position_ += static_cast<uint64_t>(got);
            continue;
        }
        // A refill never reaches past the window end.
        size_t fill = static_cast<size_t>(std::min<uint64_t>(kReadAhead, size_ - position_));
        buffer_.resize(fill);
        ssize_t got = pread(fd_, buffer_.data(), fill, static_cast<off_t>(offset_ + position_));
        if (got < 0 && errno == EINTR) {
            buffer_.clear();
            continue;
        }
        if (got <= 0) {
            buffer_.clear();
            break;
        }
        // A short read shrinks the buffer to what arrived; the next pass copies from it.
        buffer_.resize(static_cast<size_t>(got));
        bufferStart_ = position_;
    }
    return done;
}

int CFile::Seek(int64_t offset, int origin) {
    if (fd_ < 0) {
        return -1;
    }
    const int64_t size = static_cast<int64_t>(size_);
    const int64_t position = static_cast<int64_t>(position_);
    switch (origin) {
    case 0:
    case 2: {
        int64_t base = origin == 0 ? 0 : size;
        // E.g. origin 2, size 100, offset -150: -150 < -100, so it is refused.
        if (offset < -base) {
            return -1; // before the start: refused, position kept
        }
        // Past the end is allowed, as with fseek; reads there return nothing.
        position_ = static_cast<uint64_t>(base + offset);
        return 0;
    }
    case 1: {
        // Kept: a relative seek that would leave the window succeeds without moving.
        if ((offset < 0 && -offset > position) || (offset > 0 && offset > size - position)) {
            return 0;
        }
        position_ = static_cast<uint64_t>(position + offset);
        return 0;
    }
    default:
        return -1;
    }
}

int64_t CFile::Tell() const {
    // A position past the end, reachable by an absolute seek, reports -1.
    if (fd_ < 0 || position_ > size_) {
        return -1;
    }
    return static_cast<int64_t>(position_);
}

int64_t CFile::GetSize() const {
    return fd_ < 0 ? -1 : static_cast<int64_t>(size_);
}

int CFile::Close() {
    if (fd_ < 0) {
        return -1;
    }
    int result = close(fd_);
    fd_ = -1;
    name_.clear();
    offset_ = 0;
    size_ = 0;
    position_ = 0;
    buffer_.clear();
    // The descriptor is forgotten even when close fails.
    return result == 0 ? 0 : -1;
}

bool CFile::ReadAll(std::string& out) {
    if (fd_ < 0 || Seek(0, 0) != 0) {
        return false;
    }
    out.resize(static_cast<size_t>(size_));
    size_t got = Read(out.data(), out.size());
    out.resize(got);
    // On a short read, e.g. the host file shrank after Open, out keeps the bytes read and false is
    // returned.
    return got == size_;
}

std::unique_ptr<CFile> CFileFactory::Create() const {
    return std::make_unique<CFile>();
}

} // namespace vordane
