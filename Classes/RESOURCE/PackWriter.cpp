/*
 * Builds pack archives in memory in the byte layout that ParsePackIndex and CPackRegistry read
 * back. BuildPack reduces each input to a name and size, has BuildPackHead write the magic, the
 * count or index size and the index with each entry's offset, then appends the data in the same
 * order so those offsets hold. BuildProgramWithPack places such a pack after an "MZ" image and
 * writes the link a reader follows to find it.
 */
#include "RESOURCE/PackWriter.h"

#include <algorithm>
#include <limits>

namespace vordane {
namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// Appends `v` low byte first, the order LoadU32 reads back.
void PutU32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>(v >> shift));
    }
}

// Overwrites four existing bytes in place, so the caller needs at + 4 bytes; the 32-byte program
// minimum covers offset 28.
void SetU32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
}

// The serialised index block of pf1/pf2 with the given data offsets.
std::string IndexBlock(const std::vector<PackLayoutEntry>& entries, PackVersion version,
                       const std::vector<uint64_t>& offsets) {
    CSerializer serializer;
    serializer.Write(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        serializer.Write(entries[i].name);
        if (version == PackVersion::kPf1) {
            serializer.Write(static_cast<uint32_t>(offsets[i]));
            serializer.Write(static_cast<uint32_t>(entries[i].size));
        } else {
            serializer.Write(CPackedFile("", offsets[i], static_cast<uint32_t>(entries[i].size)));
        }
    }
    auto block = serializer.Finish();
    return std::string(reinterpret_cast<const char*>(block->Data()), block->Size());
}

} // namespace

bool BuildPackHead(const std::vector<PackLayoutEntry>& entries, PackVersion version, uint64_t base,
                   std::string& head, std::string& error) {
    if (entries.size() > kMax32) {
        error = "too many entries";
        return true;
    }
    for (const PackLayoutEntry& entry : entries) {
        if (entry.name.find('\0') != std::string::npos) {
            error = "entry name holds a NUL byte";
            return true;
        }
        // The pf0 name field is 260 bytes and must keep at least one NUL, so 259 bytes is the
        // longest name.
        if (version == PackVersion::kPf0 && entry.name.size() >= kPf0NameSize) {
            error = "entry name longer than 259 bytes (pf0 limit): " + entry.name;
            return true;
        }
        if (entry.size > kMax32) {
            error = "entry larger than 4 GiB: " + entry.name;
            return true;
        }
    }

    std::vector<uint64_t> offsets(entries.size());
    // Gives entries consecutive offsets from `dataStart` in the given order and returns the offset
    // just past the last one; e.g. pf0 with sizes 10 and 20 starts at 3 + 4 + 2 * 268 = 543,
    // giving offsets 543 and 553 and an end of 573.
    auto layOut = [&](uint64_t dataStart) {
        uint64_t at = dataStart;
        for (size_t i = 0; i < entries.size(); ++i) {
            offsets[i] = at;
            at += entries[i].size;
        }
        return at;
    };

    head.clear();
    head += PackMagic(version);
    if (version == PackVersion::kPf0) {
        // pf0 offsets are relative to the pack's start.
        uint64_t end = layOut(3 + 4 + kPf0RecordSize * static_cast<uint64_t>(entries.size()));
        // The limit applies to where the data end, so an end of exactly 2^32 still passes.
        if (end > kMax32 + 1) {
            error = "pack larger than 4 GiB";
            return true;
        }
        PutU32(head, static_cast<uint32_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string record(kPf0NameSize, '\0');
            record.replace(0, entries[i].name.size(), entries[i].name);
            head += record;
            PutU32(head, static_cast<uint32_t>(offsets[i]));
            PutU32(head, static_cast<uint32_t>(entries[i].size));
        }
        return false;
    }

    // The block's size does not depend on the offset values (all 4 bytes wide), so one dry run fixes it.
    std::string dry = IndexBlock(entries, version, offsets);
    // Offsets here are absolute, so `base` is added; the dry run used all-zero offsets only to
    // learn the block's size.
    uint64_t end = layOut(base + 3 + 4 + dry.size());
    if (dry.size() > kMax32 || end > kMax32 + 1) {
        error = "pack ends beyond 4 GiB";
        return true;
    }
    std::string block = IndexBlock(entries, version, offsets);
    PutU32(head, static_cast<uint32_t>(block.size()));
    head += block;
    return false;
}

bool BuildPack(const std::vector<PackInput>& entries, PackVersion version, uint64_t base, std::string& out,
               std::string& error) {
    std::vector<PackLayoutEntry> layout;
    layout.reserve(entries.size());
    for (const PackInput& entry : entries) {
        layout.push_back({entry.name, entry.data.size()});
    }
    // The head is written straight into `out`; entry data are appended only once it succeeds.
    if (BuildPackHead(layout, version, base, out, error)) {
        return true;
    }
    for (const PackInput& entry : entries) {
        out += entry.data;
    }
    return false;
}

bool BuildProgramWithPack(std::string program, const std::vector<PackInput>& entries, PackVersion version,
                          MzLink link, std::string& out, std::string& error) {
    if (program.size() < 32 || program.compare(0, 2, "MZ") != 0) {
        error = "the program must start with \"MZ\" and hold at least 32 bytes";
        return true;
    }
    const uint64_t base = program.size();
    if (base > kMax32) {
        error = "program larger than 4 GiB";
        return true;
    }
    std::string pack;
    if (BuildPack(entries, version, base, pack, error)) {
        return true;
    }
    // With kLastFourBytes the header word is zeroed, because the reader turns to the last four
    // bytes only when that word is 0.
    SetU32(program, 28, link == MzLink::kHeaderWord ? static_cast<uint32_t>(base) : 0);
    out = std::move(program);
    out += pack;
    if (link == MzLink::kLastFourBytes) {
        PutU32(out, static_cast<uint32_t>(base));
    }
    return false;
}

std::string MinimalProgram(size_t size) {
    // At least 32 bytes, so the header word at 28 exists and BuildProgramWithPack accepts the
    // image.
    std::string program(std::max<size_t>(size, 32), '\0');
    program[0] = 'M';
    program[1] = 'Z';
    return program;
}

} // namespace vordane
