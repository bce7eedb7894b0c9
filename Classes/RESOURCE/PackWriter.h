#pragma once

#include "RESOURCE/PackIndex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vordane {

// Writers of pack archives, shared by vordane-pack and the tests. Entry names are stored exactly as given
// (parts separated by "\"); entry data follow the index back to back, in the order given.

struct PackLayoutEntry {
    std::string name;
    uint64_t size = 0;
};

struct PackInput {
    std::string name;
    std::string data;
};

// How a pack appended to an "MZ" program announces its start.
enum class MzLink { kHeaderWord, kLastFourBytes };

// The header and index of a pack whose magic will sit at file offset `base` (pf1 and pf2 store absolute
// offsets). The entry data must follow the returned bytes. Returns true on failure, with `error` set: a
// name with a NUL byte, a pf0 name longer than 259 bytes, or offsets and sizes beyond 32 bits.
bool BuildPackHead(const std::vector<PackLayoutEntry>& entries, PackVersion version, uint64_t base,
                   std::string& head, std::string& error);

// A whole pack in memory. Returns true on failure, with `error` set.
bool BuildPack(const std::vector<PackInput>& entries, PackVersion version, uint64_t base, std::string& out,
               std::string& error);

// `program` (which must start with "MZ" and hold at least 32 bytes) followed by a pack, linked through the
// header word at offset 28 or through the last 4 bytes of the file. Returns true on failure.
bool BuildProgramWithPack(std::string program, const std::vector<PackInput>& entries, PackVersion version,
                          MzLink link, std::string& out, std::string& error);

// A small stand-in program image: "MZ" and zero bytes.
std::string MinimalProgram(size_t size = 64);

} // namespace vordane
