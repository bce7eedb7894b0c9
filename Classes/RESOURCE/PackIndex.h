#pragma once

#include "RESOURCE/Serializer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vordane {

// The three on-disk versions of a pack archive, told apart by their 3-byte magic.
enum class PackVersion : int { kPf0 = 0, kPf1 = 1, kPf2 = 2 };

// "pf0", "pf1", "pf2" -> version; nullopt for anything else.
std::optional<PackVersion> PackVersionFromMagic(std::span<const uint8_t> magic);
const char* PackMagic(PackVersion version);

// Where one entry's bytes are: the file on disk (the pack itself or one of its volumes) and the window.
// Serialised as the archive name, the offset and the size, unkeyed and in that order.
class CPackedFile : public ISerializable {
public:
    CPackedFile() = default;
    CPackedFile(std::string archive, uint64_t offsetInArchive, uint32_t bytes)
        : archiveName(std::move(archive)), offset(offsetInArchive), size(bytes) {}

    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;

    std::string archiveName;
    uint64_t offset = 0; // absolute in the archive file
    uint32_t size = 0;
};

// Receives each entry of an index in file order: its name bytes, its absolute offset and its size.
using PackIndexSink = std::function<void(std::string name, uint64_t offset, uint32_t size)>;

// Size of one pf0 entry record: a 260-byte NUL-padded name, then offset and size.
inline constexpr size_t kPf0RecordSize = 268;
inline constexpr size_t kPf0NameSize = 260;

// What ParsePackIndex found: whether the index failed, how many entries it promised and delivered.
struct PackIndexResult {
    bool failed = false;    // a pf0 count of 0, or a short pf0 record (earlier records were delivered)
    uint32_t promised = 0;  // the entry count stored in the index
    uint32_t delivered = 0; // entries handed to the sink
    bool truncated = false; // the index ended before a value it needed
};

// Parses the body of a pack (the bytes after its magic, which may be cut short) whose magic sits at `base`
// in its file. pf0 offsets are relative to `base`; pf1 and pf2 offsets are absolute. Entries go to `sink`
// as they are read; reading stops at the first value whose bytes are missing, keeping what came before.
// Never allocates or loops beyond what the bytes can hold.
PackIndexResult ParsePackIndex(std::span<const uint8_t> body, uint64_t base, PackVersion version,
                               const PackIndexSink& sink);

// How many bytes of body ParsePackIndex can use, given the first four bytes after the magic (the pf0 count
// or the pf1/pf2 index size). Lets a reader fetch exactly the index and no entry data; 64-bit, no wrap.
uint64_t PackIndexBodySize(PackVersion version, uint32_t countOrSize);

} // namespace vordane
