#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vordane {

// An open regular file read at explicit offsets (the pack registry's view of archives). Move-only; closes
// its descriptor when destroyed.
class CRegularFile {
public:
    CRegularFile() = default;
    ~CRegularFile();
    CRegularFile(CRegularFile&& other) noexcept;
    CRegularFile& operator=(CRegularFile&& other) noexcept;
    CRegularFile(const CRegularFile&) = delete;
    CRegularFile& operator=(const CRegularFile&) = delete;

    // Opens an on-disk path when it is a regular file. Returns true on failure.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    uint64_t Size() const { return size_; }
    // Reads up to n bytes at `offset`; returns how many were read (fewer at the end of the file).
    size_t ReadAt(uint64_t offset, void* buffer, size_t n) const;
    // Hands the descriptor over to the caller.
    int Release();

private:
    void Close();

    int fd_ = -1;
    uint64_t size_ = 0;
};

// The names in an on-disk folder (no "." and ".."), sorted; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& path);

// The absolute form of an on-disk path with symlinks and ".." resolved, or nullopt when it does not exist.
std::optional<std::string> CanonicalPath(const std::string& path);

} // namespace vordane
