#pragma once

#include "GRAPHICS/GraphicLoader.h"

#include <map>
#include <string>

namespace vordane {

// PNG loader and writer. Loads 8-bit grey (format 0), RGB (format 1, fourth byte 0xFF) and RGBA (format 2)
// in B, G, R order; every other kind is refused. libpng errors end the decode through its own jump
// buffer, never through C++ exceptions.
class CPng : public IGraphicLoader {
public:
    using TextMap = std::map<std::string, std::string>;

    void GetExtensions(std::vector<std::string>& extensions) const override;
    // With a null surface only the header and text chunks are read.
    bool LoadFromFile(ISurface* surface, CFile& file) override;
    // Encodes `surface` (no row filters, zlib `level`, one uncompressed text chunk per entry) and appends
    // the bytes to `out`. Returns true on failure.
    virtual bool SavePng(const ISurface& surface, std::string& out, int level, const TextMap& texts);
    virtual bool Save(const ISurface& surface, std::string& out, int level);

    // The text chunks of the last PNG read.
    const TextMap& GetTexts() const { return texts_; }
    // Read the whole file into memory before decoding (otherwise decoding streams from the file).
    void SetReadInMemory(bool inMemory) { inMemory_ = inMemory; }

private:
    TextMap texts_;
    bool inMemory_ = false;
};

} // namespace vordane
