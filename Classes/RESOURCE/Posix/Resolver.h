#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

// The one resolver from engine names to files on disk. Engine names use "\" (or "/") as separator and are
// split only at real separators (a Shift_JIS trail byte 0x5C is not one). Each component is matched
// against the folder's listing: exact bytes first, then ASCII letters folded, then the same for the
// component's UTF-8 spelling. "." is dropped and ".." goes to the parent folder. Only regular files count.
class CResolver {
public:
    // Splits an engine name into its components (separators "\" and "/"), lead-byte aware.
    static std::vector<std::string> SplitName(std::string_view name, int charset);

    // The rest of `name` below `folder` (both engine names), joined with "\", when the components of `name`
    // begin with those of `folder`, ASCII letters compared without case as on disk; nullopt when they do
    // not or when nothing is left. An empty `folder` is a prefix of every relative name.
    static std::optional<std::string> BelowFolder(std::string_view name, std::string_view folder,
                                                  int charset);

    // Absolute on-disk path of the regular file `name` below `baseDir`, or nullopt.
    static std::optional<std::string> FindFile(const std::string& baseDir, std::string_view name,
                                               int charset);

    // Opens the regular file `name` below `baseDir` read-only with close-on-exec; -1 when there is none.
    static int OpenRead(const std::string& baseDir, std::string_view name, int charset);

    // Opens an on-disk path read-only if it is a regular file; -1 otherwise. Never blocks on a FIFO.
    static int OpenRegularFile(const std::string& path);

    // Finds the entry of folder `dirFd` that matches `component` (exact, then case-folded, then the same
    // for its UTF-8 spelling), of the wanted kind. Returns the on-disk name.
    static std::optional<std::string> MatchEntry(int dirFd, const std::string& component, int charset,
                                                 bool wantDirectory);
};

} // namespace vordane
