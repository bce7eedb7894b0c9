#pragma once

#include "RESOURCE/PackWriter.h"
#include "RESOURCE/Posix/RegularFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vordane::test {

// Byte helpers for fixtures written straight from the format tables.
inline std::string U32(uint32_t v) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>(v >> shift));
    }
    return out;
}

inline std::string Str(const std::string& s) {
    return U32(static_cast<uint32_t>(s.size())) + s;
}

inline std::string Pf0Record(const std::string& name, uint32_t offset, uint32_t size) {
    std::string record(260, '\0');
    record.replace(0, std::min<size_t>(name.size(), 260), name.substr(0, 260));
    return record + U32(offset) + U32(size);
}

// A pack built by the shared writer; fails the test when the writer refuses.
inline std::string MakePack(const std::vector<PackInput>& entries, PackVersion version, uint64_t base = 0) {
    std::string out, error;
    EXPECT_FALSE(BuildPack(entries, version, base, out, error)) << error;
    return out;
}

// The bytes an entry's window covers, read straight from its archive file.
inline std::string EntryBytes(const CPackedFile& packed) {
    CRegularFile file;
    if (file.Open(packed.archiveName)) {
        return "<archive missing>";
    }
    std::string out(packed.size, '\0');
    out.resize(file.ReadAt(packed.offset, out.data(), out.size()));
    return out;
}

} // namespace vordane::test
