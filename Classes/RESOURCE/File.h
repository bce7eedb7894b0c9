#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vordane {

// What an open resource file is, whatever name opened it: the host file that holds its bytes (device,
// inode, modification time) and its window there. Names that reach the same bytes give equal identities.
struct CFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    auto operator<=>(const CFileIdentity&) const = default;
};

// A read-only resource file: a POSIX descriptor plus a window [offset, offset + size) of it. A loose file's
// window is the whole file; a pack entry's window is the entry. Reads never leave the window, positions are
// relative to it, and each object keeps its own position (reads use pread), so clones are independent.
class CFile {
public:
    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // A new object of the same class; with `copy`, it also takes a duplicate of the descriptor, the name,
    // the window and the position.
    virtual std::unique_ptr<CFile> Clone(bool copy) const;

    // Opens an engine name (separator "\" or "/") relative to the game folder. Returns true on failure,
    // and the object is then closed.
    virtual bool Open(const std::string& name);
    // Makes later opens relative to `folder` (a host path) instead of the game folder; empty goes back.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }

    // Up to n bytes from the current position, never past the end of the window; 0 when closed.
    virtual size_t Read(void* buffer, size_t n);
    // origin 0 begin, 1 current, 2 end. Returns 0 or -1; see File.cpp for the rule.
    virtual int Seek(int64_t offset, int origin);
    virtual int64_t Tell() const;
    virtual int64_t GetSize() const;
    // 0 after closing an open file, -1 when nothing was open.
    virtual int Close();
    const std::string& GetName() const { return name_; }
    bool IsOpen() const { return fd_ >= 0; }
    // None when closed or when the host file cannot be queried.
    std::optional<CFileIdentity> Identity() const;

    // Reads the whole window from the start. Returns false when closed or when a read fails.
    bool ReadAll(std::string& out);

protected:
    // Takes ownership of `fd` (an open regular file) and sets the window to [offset, offset + size).
    void Attach(int fd, std::string name, uint64_t offset, uint64_t size);
    uint64_t WindowOffset() const { return offset_; }
    // The folder names are opened relative to: the one given to SetFolder, else the game folder.
    std::string Folder() const;
    // Gives `target` a duplicate of the descriptor, the name, the window and the position (nothing when
    // this file is closed); what Clone(true) does for every derived class.
    void CopyInto(CFile& target) const;

private:
    std::string folder_;
    int fd_ = -1;
    std::string name_;
    uint64_t offset_ = 0;
    uint64_t size_ = 0;
    uint64_t position_ = 0; // relative to the window
    // Loaders read a few bytes at a time: a small read-ahead buffer of the window's bytes.
    std::string buffer_;
    uint64_t bufferStart_ = 0;
};

// The script character set chosen by `ini.Charset` (UTF-8 for "utf-8" in any case, else Shift_JIS).
int ScriptCharset();

// Makes the file objects every loader uses; one is installed in the engine context at start-up.
class CFileFactory {
public:
    virtual ~CFileFactory() = default;
    virtual std::unique_ptr<CFile> Create() const;
};

} // namespace vordane
