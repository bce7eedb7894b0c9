/*
 * Turns engine names into descriptors and paths by walking open folder descriptors from the base
 * folder, one component at a time with openat, instead of building one path string. SplitName cuts
 * the name at real separators, WalkToParent opens each folder component through MatchEntry, and
 * FindFile and OpenRead match the last component as a regular file in the folder reached.
 * MatchEntry probes each spelling with fstatat before it lists the folder and compares with ASCII
 * letters folded. Each descriptor opened on the way is closed before returning, on success and on
 * failure.
 */
#include "RESOURCE/Posix/Resolver.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vordane {
namespace {

// Folds single-byte ASCII letters to lower case; multi-byte characters are copied as they are, so the
// trail of a Shift_JIS character (83 41) is never folded.
std::string FoldCase(std::string_view s, int charset) {
    std::string out;
    out.reserve(s.size());
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        // CharLen gives the byte length of the character at p, so only a whole one-byte character
        // is ever folded.
        size_t n = CharLen(p, end, charset);
        if (n == 1 && *p >= 'A' && *p <= 'Z') {
            out.push_back(static_cast<char>(*p - 'A' + 'a'));
        } else {
            out.append(p, n);
        }
        p += n;
    }
    return out;
}

bool IsKind(int dirFd, const char* name, bool wantDirectory) {
    struct stat st;
    // Flags 0 follows symbolic links, so a link to an entry of the wanted kind counts; a missing
    // entry is simply not of the kind.
    if (fstatat(dirFd, name, &st, 0) != 0) {
        return false;
    }
    return wantDirectory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// Spellings of a component to look for on disk, in order of preference.
// A Shift_JIS name is also looked for in its UTF-8 spelling, which is how unpacked games usually look.
std::vector<std::pair<std::string, int>> Spellings(const std::string& component, int charset) {
    // The pair's int is the charset used to fold that spelling later; the component as given
    // always comes first.
    std::vector<std::pair<std::string, int>> out{{component, charset}};
    if (charset == kCharsetShiftJis) {
        std::string utf8 = ToUtf8(component, kCharsetShiftJis);
        // A name that does not convert cleanly has no UTF-8 spelling.
        if (utf8 != component && utf8.find('?') == std::string::npos) {
            out.emplace_back(std::move(utf8), kCharsetUtf8);
        }
    }
    return out;
}

int OpenDirectory(int dirFd, const char* name) {
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Walks every component but the last from `baseDir`; returns the folder's descriptor and the last
// component, or -1.
int WalkToParent(const std::string& baseDir, std::string_view name, int charset, std::string& last) {
    std::vector<std::string> parts = CResolver::SplitName(name, charset);
    if (parts.empty()) {
        return -1;
    }
    int dirFd = open(baseDir.empty() ? "." : baseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return -1;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::optional<std::string> entry;
        // ".." is opened as it is on the current folder rather than matched against the listing.
        if (parts[i] == "..") {
            entry = "..";
        } else {
            entry = CResolver::MatchEntry(dirFd, parts[i], charset, true);
        }
        int next = entry ? OpenDirectory(dirFd, entry->c_str()) : -1;
        // The old folder is closed before the check, so nothing stays open when a component is
        // missing; e.g. "data\bg\a.png" walks "data" then "bg" and leaves "a.png" in last.
        close(dirFd);
        if (next < 0) {
            return -1;
        }
        dirFd = next;
    }
    last = parts.back();
    // A last component of ".." is refused here, before any caller tries to match it.
    if (last == "..") {
        close(dirFd);
        return -1;
    }
    return dirFd;
}

} // namespace

std::vector<std::string> CResolver::SplitName(std::string_view name, int charset) {
    std::vector<std::string> parts;
    // A leading separator or a drive letter never names a file below the game folder.
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        return {};
    }
    // A second byte ':' is taken as a drive letter, as in "C:save".
    if (name.size() >= 2 && name[1] == ':') {
        return {};
    }
    std::string current;
    const char* p = name.data();
    const char* end = p + name.size();
    // Empty components and "." are dropped: "a\.\b" and "a//b/" both split into "a" and "b"; an
    // empty name gives no parts.
    auto flush = [&] {
        if (!current.empty() && current != ".") {
            parts.push_back(current);
        }
        current.clear();
    };
    while (p < end) {
        size_t n = CharLen(p, end, charset);
        if (n == 1 && (*p == '\\' || *p == '/')) {
            flush();
        } else {
            current.append(p, n);
        }
        p += n;
    }
    flush();
    return parts;
}

std::optional<std::string> CResolver::BelowFolder(std::string_view name, std::string_view folder,
                                                  int charset) {
    std::vector<std::string> parts = SplitName(name, charset);
    std::vector<std::string> prefix = SplitName(folder, charset);
    // The name needs at least one component beyond the folder, so a name equal to the folder gives
    // nullopt.
    if (parts.size() <= prefix.size()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (FoldCase(parts[i], charset) != FoldCase(prefix[i], charset)) {
            return std::nullopt;
        }
    }
    std::string rest;
    for (size_t i = prefix.size(); i < parts.size(); ++i) {
        // Rejoined with "\" whatever separator the name used; e.g. "Data/BG/x.png" below "data"
        // gives "BG\x.png".
        rest += (i == prefix.size() ? "" : "\\") + parts[i];
    }
    return rest;
}

std::optional<std::string> CResolver::MatchEntry(int dirFd, const std::string& component, int charset,
                                                 bool wantDirectory) {
    // A NUL byte would cut the name short when it is passed to the system as a C string.
    if (component.empty() || component.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    auto spellings = Spellings(component, charset);
    // The exact spellings need no listing.
    for (const auto& [spelling, kind] : spellings) {
        if (IsKind(dirFd, spelling.c_str(), wantDirectory)) {
            return spelling;
        }
    }
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and dirFd stays open for the caller.
    int listFd = dup(dirFd);
    if (listFd < 0) {
        return std::nullopt;
    }
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        names.emplace_back(e->d_name);
    }
    closedir(dir);
    // Sorting makes the pick repeatable when entries fold alike: with "A.TXT" and "a.txt" on disk
    // and "a.TxT" asked for, "A.TXT" wins because upper-case letters sort first.
    std::sort(names.begin(), names.end());
    std::optional<std::string> found;
    // Each spelling is tried against the whole listing before the next, the on-disk names folded
    // in that spelling's charset.
    for (const auto& [spelling, kind] : spellings) {
        std::string wanted = FoldCase(spelling, kind);
        for (const std::string& candidate : names) {
            if (FoldCase(candidate, kind) == wanted && IsKind(dirFd, candidate.c_str(), wantDirectory)) {
                found = candidate;
                break;
            }
        }
        if (found) {
            break;
        }
    }
    return found;
}

std::optional<std::string> CResolver::FindFile(const std::string& baseDir, std::string_view name,
                                               int charset) {
    std::string last;
    int dirFd = WalkToParent(baseDir, name, charset, last);
    if (dirFd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> entry = MatchEntry(dirFd, last, charset, false);
    std::optional<std::string> path;
    if (entry) {
        // The folder's path is read back from the procfs link of its descriptor; if readlink gives
        // nothing, nullopt is returned even though an entry matched.
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        char dirPath[4096];
        ssize_t len = readlink(link, dirPath, sizeof dirPath - 1);
        if (len > 0) {
            path = std::string(dirPath, static_cast<size_t>(len)) + "/" + *entry;
        }
    }
    close(dirFd);
    return path;
}

int CResolver::OpenRead(const std::string& baseDir, std::string_view name, int charset) {
    std::string last;
    int dirFd = WalkToParent(baseDir, name, charset, last);
    if (dirFd < 0) {
        return -1;
    }
    std::optional<std::string> entry = MatchEntry(dirFd, last, charset, false);
    int fd = -1;
    if (entry) {
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOCTTY keeps a terminal
        // from becoming the controlling terminal.
        fd = openat(dirFd, entry->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    close(dirFd);
    if (fd >= 0) {
        struct stat st;
        // The entry may have changed between the match and the open: check again on the descriptor.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return -1;
        }
        // Once the descriptor is known to be a regular file, blocking mode is restored for
        // ordinary reads.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

int CResolver::OpenRegularFile(const std::string& path) {
    // Opened directly by path with no folder walk or name matching; the same FIFO and type checks
    // as OpenRead follow.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace vordane
