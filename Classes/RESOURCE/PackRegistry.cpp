#include "RESOURCE/PackRegistry.h"

#include "RESOURCE/Posix/RegularFile.h"

#include <algorithm>
#include <array>

namespace vordane {
namespace {

uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string FoldAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

} // namespace

std::vector<std::string> FindPackVolumes(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string foldedBase = FoldAscii(base);
    // One listing stands for the thousand probes; per number the exact spelling wins, then byte order.
    std::array<std::string, 1000> chosen;
    for (const std::string& name : ListFolder(folder)) {
        if (name.size() != base.size() + 4 || name[base.size()] != '.') {
            continue;
        }
        const char* digits = name.data() + base.size() + 1;
        if (!std::all_of(digits, digits + 3, [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        bool exact = name.compare(0, base.size(), base) == 0;
        if (!exact && FoldAscii(name.substr(0, base.size())) != foldedBase) {
            continue;
        }
        int number = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
        std::string& slot = chosen[static_cast<size_t>(number)];
        if (slot.empty() || (exact && slot.compare(0, base.size(), base) != 0)) {
            slot = name;
        }
    }
    std::vector<std::string> volumes;
    std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const std::string& name : chosen) {
        if (!name.empty()) {
            volumes.push_back(prefix + name);
        }
    }
    return volumes;
}

void CPackRegistry::Report(const std::string& archive, const std::string& problem) const {
    if (reporter_) {
        reporter_(archive, problem);
    }
}

// Reads the header and index of an open archive into `table`. Returns true on failure; entries read before
// a failure stay in the table.
bool CPackRegistry::ReadPack(const CRegularFile& file, const std::string& path, EntryTable& table) {
    const uint64_t fileSize = file.Size();
    uint8_t magic[3];
    if (file.ReadAt(0, magic, 3) != 3) {
        Report(path, "file too short for a pack header");
        return true;
    }
    uint64_t base = 0;
    if (magic[0] == 'M' && magic[1] == 'Z') {
        // A pack appended to a program: its start is the header word at 28, or else the last 4 bytes.
        // Followed once only: a start that points at another "MZ" fails on the magic below.
        uint8_t word[4];
        if (fileSize < 32 || file.ReadAt(28, word, 4) != 4) {
            Report(path, "\"MZ\" file too short to hold a pack start");
            return true;
        }
        base = LoadU32(word);
        if (base == 0) {
            file.ReadAt(fileSize - 4, word, 4);
            base = LoadU32(word);
        }
        if (file.ReadAt(base, magic, 3) != 3) {
            Report(path, "pack start " + std::to_string(base) + " of the \"MZ\" file lies past its end");
            return true;
        }
    }
    std::optional<PackVersion> version = PackVersionFromMagic(magic);
    if (!version) {
        Report(path, "no pack magic (\"pf0\", \"pf1\" or \"pf2\") at offset " + std::to_string(base));
        return true;
    }
    // Only the index is read: its size comes from the file, so it is capped by the bytes that exist.
    uint8_t head[4] = {0, 0, 0, 0};
    file.ReadAt(base + 3, head, 4);
    const uint64_t wanted = PackIndexBodySize(*version, LoadU32(head));
    const uint64_t want = std::min(wanted, fileSize - (base + 3));
    if (want < wanted) {
        Report(path, "index of " + std::to_string(wanted) + " bytes runs past the end of the file");
    }
    std::vector<uint8_t> body(static_cast<size_t>(want));
    body.resize(file.ReadAt(base + 3, body.data(), body.size()));

    const bool laterWins = *version == PackVersion::kPf0;
    PackIndexResult result =
        ParsePackIndex(body, base, *version, [&](std::string name, uint64_t offset, uint32_t size) {
            // An entry running past the end of its file is cut to the bytes that exist.
            if (offset > fileSize || size > fileSize - offset) {
                Report(path, "entry \"" + name + "\" at " + std::to_string(offset) + " size " +
                                 std::to_string(size) + " runs past the end of the file (" +
                                 std::to_string(fileSize) + " bytes)");
                offset = std::min(offset, fileSize);
                size = static_cast<uint32_t>(fileSize - offset);
            }
            CPackedFile packed(path, offset, size);
            if (laterWins) {
                table.insert_or_assign(std::move(name), std::move(packed));
            } else {
                table.emplace(std::move(name), std::move(packed));
            }
        });
    if (result.truncated || result.delivered < result.promised) {
        Report(path, "index is cut short: it promises " + std::to_string(result.promised) +
                         " entries and holds " + std::to_string(result.delivered));
    } else if (result.failed) {
        Report(path, "index holds no entries (count 0)");
    }
    return result.failed;
}

bool CPackRegistry::Mount(const std::string& path, bool volume) {
    if (packs_.count(path) != 0) {
        return false;
    }
    CRegularFile file;
    if (file.Open(path)) {
        Report(path, "cannot open as a regular file");
        return true; // nothing is registered for a file that does not open
    }
    // Registered from here on, whatever the index holds, so a bad pack is never opened again.
    EntryTable& table = packs_[path];
    if (ReadPack(file, path, table)) {
        return true;
    }
    if (!volume) {
        MergeVolumes(path, table);
    }
    return false;
}

void CPackRegistry::MergeVolumes(const std::string& path, EntryTable& table) {
    for (const std::string& volumePath : FindPackVolumes(path)) {
        if (volumePath == path || Mount(volumePath, true)) {
            continue;
        }
        // Volume entries replace the pack's and keep the volume's file as their archive.
        for (const auto& [name, packed] : packs_.at(volumePath)) {
            table.insert_or_assign(name, packed);
        }
    }
}

const CPackRegistry::EntryTable* CPackRegistry::Find(const std::string& path) const {
    auto it = packs_.find(path);
    return it == packs_.end() ? nullptr : &it->second;
}

bool CPackRegistry::ListEntries(const std::string& path, std::vector<std::string>& names) {
    if (Mount(path, false)) {
        return true;
    }
    names.clear();
    for (const auto& entry : packs_.at(path)) {
        names.push_back(entry.first);
    }
    std::sort(names.begin(), names.end());
    return false;
}

} // namespace vordane
