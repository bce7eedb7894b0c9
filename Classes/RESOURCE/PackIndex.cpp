#include "RESOURCE/PackIndex.h"

#include <cstring>

namespace vordane {
namespace {

uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

std::optional<PackVersion> PackVersionFromMagic(std::span<const uint8_t> magic) {
    if (magic.size() < 3 || magic[0] != 'p' || magic[1] != 'f') {
        return std::nullopt;
    }
    switch (magic[2]) {
    case '0':
        return PackVersion::kPf0;
    case '1':
        return PackVersion::kPf1;
    case '2':
        return PackVersion::kPf2;
    default:
        return std::nullopt;
    }
}

const char* PackMagic(PackVersion version) {
    switch (version) {
    case PackVersion::kPf0:
        return "pf0";
    case PackVersion::kPf1:
        return "pf1";
    case PackVersion::kPf2:
        return "pf2";
    }
    return "pf?";
}

void CPackedFile::Serialize(CSerializer& serializer) const {
    serializer.Write(archiveName);
    serializer.Write(static_cast<uint32_t>(offset));
    serializer.Write(size);
}

void CPackedFile::Deserialize(CSerializer& serializer) {
    uint32_t at = static_cast<uint32_t>(offset);
    serializer.Read(archiveName);
    serializer.Read(at);
    serializer.Read(size);
    offset = at;
}

uint64_t PackIndexBodySize(PackVersion version, uint32_t countOrSize) {
    if (version == PackVersion::kPf0) {
        return 4 + static_cast<uint64_t>(countOrSize) * kPf0RecordSize;
    }
    return 4 + static_cast<uint64_t>(countOrSize);
}

PackIndexResult ParsePackIndex(std::span<const uint8_t> body, uint64_t base, PackVersion version,
                               const PackIndexSink& sink) {
    PackIndexResult result;
    if (version == PackVersion::kPf0) {
        if (body.size() < 4) {
            result.failed = true;
            result.truncated = true;
            return result;
        }
        uint32_t count = LoadU32(body.data());
        result.promised = count;
        if (count == 0) {
            result.failed = true;
            return result;
        }
        // Never sized by the count: records are taken while whole ones remain.
        size_t at = 4;
        for (uint32_t i = 0; i < count; ++i) {
            if (body.size() - at < kPf0RecordSize) {
                result.failed = true; // a short record fails the mount; earlier records stay
                result.truncated = true;
                return result;
            }
            const uint8_t* record = body.data() + at;
            // A name filling all 260 bytes without a NUL is taken whole.
            size_t nameLength = strnlen(reinterpret_cast<const char*>(record), kPf0NameSize);
            std::string name(reinterpret_cast<const char*>(record), nameLength);
            uint64_t offset = base + LoadU32(record + kPf0NameSize);
            uint32_t size = LoadU32(record + kPf0NameSize + 4);
            sink(std::move(name), offset, size);
            ++result.delivered;
            at += kPf0RecordSize;
        }
        return result;
    }

    // pf1 and pf2: an index size S, then S bytes of an indexed serialisation (possibly cut short).
    if (body.size() < 4) {
        result.truncated = true;
        return result; // nothing to read: an empty pack, as a zero-filled read would give
    }
    uint64_t indexSize = LoadU32(body.data());
    std::span<const uint8_t> block =
        body.subspan(4, static_cast<size_t>(std::min<uint64_t>(indexSize, body.size() - 4)));
    CSerializer serializer;
    serializer.Load(block.data(), block.size());
    uint32_t count = 0;
    if (!serializer.Read(count)) {
        result.truncated = true;
        return result;
    }
    result.promised = count;
    // The count is not trusted: the loop ends at the first entry whose bytes are missing.
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!serializer.Read(name)) {
            break;
        }
        if (version == PackVersion::kPf1) {
            uint32_t offset = 0;
            uint32_t size = 0;
            if (!serializer.Read(offset) || !serializer.Read(size)) {
                break;
            }
            sink(std::move(name), offset, size);
        } else {
            CPackedFile packed;
            if (!serializer.Read(packed) || serializer.Truncated()) {
                break;
            }
            sink(std::move(name), packed.offset, packed.size); // the stored archive name is ignored
        }
        ++result.delivered;
    }
    result.truncated = serializer.Truncated();
    return result;
}

} // namespace vordane
