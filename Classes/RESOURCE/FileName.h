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

// An engine path ("\" separators) as a host path ("/" separators).
std::string ToNativePath(std::string_view enginePath, int charset);
// A host path ("/" separators) in engine form ("\" separators).
std::string FromNativePath(std::string_view nativePath);

} // namespace vordane
