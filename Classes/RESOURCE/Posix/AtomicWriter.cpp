/*
 * Saves and deletes files named by engine save names, confined to a base folder. SplitConfined
 * breaks the name into components, refusing absolute names and any ".." that would climb out;
 * OpenParentFolder then walks them by descriptor from the base folder without following links,
 * creating folders only when asked. Write puts the bytes in a fresh hidden temp file beside the
 * target, flushes it and renames it over the target, so the target is either the old file or the
 * whole new one. Unlike the pack code, these functions return true on success.
 */
#include "RESOURCE/Posix/AtomicWriter.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/Posix/Resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

namespace vordane {
namespace {

struct Component {
    std::string name;
    bool mayCreate; // a folder named before a "\" is created when missing
};

// Splits a save name into its components. "." is dropped, ".." removes the previous component; nothing
// may climb above the folder, and absolute names are refused.
std::optional<std::vector<Component>> SplitConfined(std::string_view name, int charset) {
    // Refuses a leading separator and a drive-letter form such as "C:x", so every accepted name
    // starts inside the folder.
    if (name.empty() || name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':')) {
        return std::nullopt;
    }
    std::vector<Component> parts;
    std::string current;
    // Ends the component gathered so far: empty parts and "." vanish, and ".." pops one, failing
    // when nothing is left, so "a\\..\\b" gives {b} while "..\\b" is refused.
    auto flush = [&](bool createsFolder) -> bool {
        if (current == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else if (!current.empty() && current != ".") {
            parts.push_back({current, createsFolder});
        }
        current.clear();
        return true;
    };
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        // Stepping a whole character at a time keeps a multibyte character's trail byte equal to
        // '\\' from splitting the name.
        size_t n = CharLen(p, end, charset);
        if (n == 1 && (*p == '\\' || *p == '/')) {
            // Only a folder closed by "\" may be created later; one closed by "/" must already
            // exist.
            if (!flush(*p == '\\')) {
                return std::nullopt;
            }
        } else if (n == 1 && *p == '\0') {
            return std::nullopt;
        } else {
            current.append(p, n);
        }
        p += n;
    }
    // A trailing separator, "." or ".." leaves no file name to write.
    if (current.empty() || current == "." || current == "..") {
        return std::nullopt; // the name must end in a file name
    }
    if (!flush(false)) {
        return std::nullopt;
    }
    return parts;
}

bool WriteAll(const FileWriteOps& ops, int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ops.write(fd, p, left);
        // An interrupted write is retried; a short write advances and continues, while 0 or an
        // error fails.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Opens the folder that holds the last component, walking without following links. With `create`,
// folders named before a "\\" are made when missing. Returns -1 on failure.
int OpenParentFolder(const std::string& baseDir, const std::vector<Component>& parts, int charset, bool create) {
    int dirFd = open(baseDir.empty() ? "." : baseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return -1;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const Component& part = parts[i];
        // Uses the on-disk spelling MatchEntry finds, else the name as given; O_NOFOLLOW refuses a
        // link standing in for a folder.
        std::string onDisk = CResolver::MatchEntry(dirFd, part.name, charset, true).value_or(part.name);
        int next = openat(dirFd, onDisk.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder is created only after a plain "missing" error, then reopened with the same
        // no-follow flags.
        if (next < 0 && errno == ENOENT && create && part.mayCreate && mkdirat(dirFd, onDisk.c_str(), 0755) == 0) {
            next = openat(dirFd, onDisk.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // The previous folder is closed at every step, so a failure leaves no descriptor open.
        close(dirFd);
        if (next < 0) {
            return -1;
        }
        dirFd = next;
    }
    return dirFd;
}

// The real system calls; the other Write overload accepts substitute ops.
const FileWriteOps kSystemOps{[](int fd, const void* data, size_t n) { return ::write(fd, data, n); },
                              [](int fd) { return ::fsync(fd); }};

} // namespace

bool CAtomicWriter::IsConfinedName(std::string_view name, int charset) {
    return SplitConfined(name, charset).has_value();
}

bool CAtomicWriter::Write(const std::string& baseDir, std::string_view name, std::string_view bytes,
                          int charset) {
    return Write(baseDir, name, bytes, charset, kSystemOps);
}

bool CAtomicWriter::Write(const std::string& baseDir, std::string_view name, std::string_view bytes, int charset,
                          const FileWriteOps& ops) {
    std::optional<std::vector<Component>> parts = SplitConfined(name, charset);
    if (!parts) {
        return false;
    }
    int dirFd = OpenParentFolder(baseDir, *parts, charset, true);
    if (dirFd < 0) {
        return false;
    }
    const std::string& fileName = parts->back().name;
    std::string target = CResolver::MatchEntry(dirFd, fileName, charset, false).value_or(fileName);
    struct stat st;
    if (fstatat(dirFd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        close(dirFd);
        return false; // never replace a folder, a link or a device
    }
    std::string temp;
    int fd = -1;
    // O_EXCL never reuses an existing file; a name clash moves on to the next attempt, and any
    // other error stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%d.%d.tmp", static_cast<int>(getpid()), attempt);
        temp = "." + target + suffix;
        fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        close(dirFd);
        return false;
    }
    bool ok = WriteAll(ops, fd, bytes) && ops.fsync(fd) == 0;
    // close runs even after a failed write so the descriptor is released, and a failing close also
    // fails the save.
    ok = close(fd) == 0 && ok;
    if (ok) {
        // renameat within one folder replaces the target in a single step.
        ok = renameat(dirFd, temp.c_str(), dirFd, target.c_str()) == 0;
    }
    if (!ok) {
        unlinkat(dirFd, temp.c_str(), 0);
    } else {
        // Flushing the folder makes the rename itself durable.
        fsync(dirFd);
    }
    close(dirFd);
    return ok;
}

bool CAtomicWriter::Remove(const std::string& baseDir, std::string_view name, int charset) {
    std::optional<std::vector<Component>> parts = SplitConfined(name, charset);
    if (!parts) {
        return false;
    }
    int dirFd = OpenParentFolder(baseDir, *parts, charset, false);
    if (dirFd < 0) {
        return false;
    }
    std::optional<std::string> target = CResolver::MatchEntry(dirFd, parts->back().name, charset, false);
    struct stat st;
    // Removes only an existing regular file that matches; no folder is created on the way.
    bool ok = target && fstatat(dirFd, target->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
              unlinkat(dirFd, target->c_str(), 0) == 0;
    close(dirFd);
    return ok;
}

} // namespace vordane
