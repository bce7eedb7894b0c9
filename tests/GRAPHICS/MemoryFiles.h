/*
 * Provides CFile and CFileFactory implementations over a shared CMemoryStore, so loaders can run
 * on byte strings. All files from one factory share the store. Open logs the requested name in
 * opens whether or not it exists, then points the file at the stored string without copying it.
 * Read, Seek and Tell move a position through that string. OpenMemoryFile puts one buffer under a
 * fixed name and returns a file already opened on it.
 */
#pragma once

// An in-memory file factory for loader tests and fuzz targets: name -> bytes, and a log of every name
// that was tried.

#include "RESOURCE/File.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vordane {

struct CMemoryStore {
    std::map<std::string, std::string> files;
    std::vector<std::string> opens;
};

class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(std::shared_ptr<CMemoryStore> store) : store_(std::move(store)) {}

    // Without copy, the clone shares the store but starts closed. With copy, it also points at the
    // same stored string, at the same position.
    std::unique_ptr<CFile> Clone(bool copy) const override {
        auto clone = std::make_unique<CMemoryFile>(store_);
        if (copy) {
            clone->data_ = data_;
            clone->open_ = open_;
            clone->position_ = position_;
        }
        return clone;
    }
    // Returns false when the name is found and true when it is missing. The position is reset to 0
    // either way.
    bool Open(const std::string& name) override {
        store_->opens.push_back(name);
        auto it = store_->files.find(name);
        open_ = it != store_->files.end();
        // data_ points into the store's map, so that entry must not be erased or reassigned while
        // the file is open.
        data_ = open_ ? &it->second : nullptr;
        position_ = 0;
        return !open_;
    }
    size_t Read(void* buffer, size_t n) override {
        // A closed file, or a position at or past the end, yields 0. Otherwise n is capped to the
        // bytes remaining.
        if (!open_ || position_ >= data_->size()) {
            return 0;
        }
        n = std::min(n, data_->size() - position_);
        std::memcpy(buffer, data_->data() + position_, n);
        position_ += n;
        return n;
    }
    int Seek(int64_t offset, int origin) override {
        if (!open_) {
            return -1;
        }
        const int64_t size = static_cast<int64_t>(data_->size());
        const int64_t position = static_cast<int64_t>(position_);
        // Origin 0 measures from the start and origin 2 from the end. A target before byte 0
        // returns -1; offset -5 from origin 0 is one example. A target past the end is accepted,
        // and later reads then return 0.
        if (origin == 0 || origin == 2) {
            int64_t base = origin == 0 ? 0 : size;
            if (offset < -base) {
                return -1;
            }
            position_ = static_cast<size_t>(base + offset);
            return 0;
        }
        if (origin == 1) {
            if ((offset < 0 && -offset > position) || (offset > 0 && offset > size - position)) {
                return 0;
            }
            position_ = static_cast<size_t>(position + offset);
            return 0;
        }
        return -1;
    }
    int64_t Tell() const override { return open_ ? static_cast<int64_t>(position_) : -1; }
    int64_t GetSize() const override { return open_ ? static_cast<int64_t>(data_->size()) : -1; }
    // Returns -1 when the file was not open, including on a second Close.
    int Close() override {
        bool was = open_;
        open_ = false;
        data_ = nullptr;
        return was ? 0 : -1;
    }

private:
    std::shared_ptr<CMemoryStore> store_;
    const std::string* data_ = nullptr;
    bool open_ = false;
    size_t position_ = 0;
};

class CMemoryFileFactory : public CFileFactory {
public:
    explicit CMemoryFileFactory(std::shared_ptr<CMemoryStore> store) : store_(std::move(store)) {}
    std::unique_ptr<CFile> Create() const override { return std::make_unique<CMemoryFile>(store_); }

private:
    std::shared_ptr<CMemoryStore> store_;
};

// A file over one buffer, for decoders fed directly.
inline std::unique_ptr<CFile> OpenMemoryFile(const std::string& bytes) {
    auto store = std::make_shared<CMemoryStore>();
    store->files["f"] = bytes;
    auto file = std::make_unique<CMemoryFile>(store);
    file->Open("f");
    return file;
}

} // namespace vordane
