#pragma once

#include "RESOURCE/PackIndex.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vordane {

class CRegularFile;

// Every mounted pack archive, keyed by its absolute on-disk path, with its entry table. A pack stays
// registered once its file has been opened, even when its index turned out bad, and is never re-read.
// One instance lives in the engine context; tests create their own.
class CPackRegistry {
public:
    using EntryTable = std::unordered_map<std::string, CPackedFile>;

    // Registers the archive at the absolute on-disk `path` (a plain pack, a pack appended to an "MZ" program,
    // and, unless `volume`, its split volumes "<path>.000" to "<path>.999"). Returns true on failure.
    bool Mount(const std::string& path, bool volume);
    // The entry table of a registered pack, or null.
    const EntryTable* Find(const std::string& path) const;
    // Mounts `path` and fills `names` with its entry names in ascending byte order. Returns true on failure.
    bool ListEntries(const std::string& path, std::vector<std::string>& names);

    // Receives a description of each fault found while mounting (bad header, cut index, an entry running
    // past its file), with the archive's path. The engine mounts silently; the pack tool reports.
    using Reporter = std::function<void(const std::string& archive, const std::string& problem)>;
    void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }

    // The root pack chosen at start-up (an absolute path; empty when there is none).
    const std::string& RootPackPath() const { return rootPackPath_; }
    void SetRootPackPath(std::string path) { rootPackPath_ = std::move(path); }

private:
    void MergeVolumes(const std::string& path, EntryTable& table);
    bool ReadPack(const CRegularFile& file, const std::string& path, EntryTable& table);
    void Report(const std::string& archive, const std::string& problem) const;

    std::unordered_map<std::string, EntryTable> packs_;
    std::string rootPackPath_;
    Reporter reporter_;
};

// The split volumes of the pack at `path` that exist as files, in volume-number order: for each number
// 000-999 the folder entry spelled "<name>.NNN", matched case-insensitively (exact spelling first).
std::vector<std::string> FindPackVolumes(const std::string& path);

} // namespace vordane
