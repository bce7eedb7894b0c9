#pragma once

#include <string>
#include <string_view>

namespace vordane {

// Splits an engine path ("\" separated) into folder, base name and extension. The path is normalised
// when the object is made: "." parts are dropped and ".." removes the part before it.
class CFileName {
public:
    explicit CFileName(std::string_view path, int charset = 0);
    virtual ~CFileName() = default;

    const std::string& FullPath() const { return path_; }
    std::string Directory() const;
    std::string DirectoryWithSeparator() const;
    std::string BaseName() const;
    std::string PathWithoutExtension() const;
    std::string Extension() const;

    // The normalisation on its own, with any one-byte separator.
    static std::string Normalize(std::string_view path, char separator, int charset);

private:
    // Offset of the last separator, or npos; lead-byte aware.
    size_t LastSeparator() const;

    std::string separator_ = "\\";
    int charset_;
    std::string path_;
};

// The host folder that SAVEPATH names below the game folder. `gameFolder` is a host path: UTF-8 bytes
// split only at "/", never scanned as script text. `savePath` is script text in `charset`; it is converted
// to UTF-8 first, then "\" and "/" separate its parts. "." parts are dropped, ".." removes the part
// before it and never climbs above "/". No trailing separator.
std::string SaveFolderBelow(const std::string& gameFolder, std::string_view savePath, int charset);

} // namespace vordane
