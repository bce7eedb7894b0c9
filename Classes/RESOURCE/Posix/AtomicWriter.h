#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vordane {

// The system calls the writer uses, replaceable so that tests can make a write or a flush fail.
struct FileWriteOps {
    ssize_t (*write)(int fd, const void* data, size_t n);
    int (*fsync)(int fd);
};

// The one writer for every file the engine writes (saves, system files, screenshots, downloads). The name
// must stay inside `baseDir`: absolute names, ".." that climbs out and symbolic links are refused. Folders
// named before each "\" are created. The bytes go to a temporary file that is flushed and renamed over the
// old one, so a crash or a full disk never destroys the previous file.
class CAtomicWriter {
public:
    // Returns true on success.
    static bool Write(const std::string& baseDir, std::string_view name, std::string_view bytes, int charset);
    static bool Write(const std::string& baseDir, std::string_view name, std::string_view bytes, int charset,
                      const FileWriteOps& ops);

    // Deletes the regular file `name` below `baseDir` under the same confinement (never a folder, never
    // through a link). Returns true when a file was removed.
    static bool Remove(const std::string& baseDir, std::string_view name, int charset);

    // Whether `name` names a file inside its folder (the check Write makes before touching the disk).
    static bool IsConfinedName(std::string_view name, int charset);
};

} // namespace vordane
