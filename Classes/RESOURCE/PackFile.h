#pragma once

#include "RESOURCE/File.h"
#include "RESOURCE/PackIndex.h"

#include <optional>
#include <string>
#include <vector>

namespace vordane {

class CPackRegistry;

// A resource file that is either a loose file of the game folder or an entry of a pack archive, with all
// positions relative to the entry. Open resolves a name as a loose file first, then in the root pack, then
// in packs named by the name's leading folders (first those already mounted, then mounting on demand).
// Loose files and packs named relatively are looked for in the folder SetFolder chose, if any.
class CPackFile : public CFile {
public:
    using CPackedFile = vordane::CPackedFile;

    // `registry` null means the engine context's registry.
    explicit CPackFile(CPackRegistry* registry = nullptr) : registry_(registry) {}

    std::unique_ptr<CFile> Clone(bool copy) const override;
    bool Open(const std::string& name) override;

    // Fills `names` with the entry names of the pack `packName`, sorted. Returns true on failure.
    virtual bool ListEntries(const std::string& packName, std::vector<std::string>& names);
    // Registers the pack `packName` (an engine name below the game folder or an absolute on-disk path),
    // with its split volumes unless `volume`. Returns true on failure.
    virtual bool Mount(const std::string& packName, bool volume);
    virtual bool MountPack(const std::string& packName) { return Mount(packName, false); }

protected:
    CPackRegistry& Registry() const;
    CPackRegistry* RegistryPointer() const { return registry_; }

private:
    // The absolute on-disk path a pack name stands for, when it is a regular file.
    std::optional<std::string> PackPath(const std::string& packName) const;
    // Opens entry `key` of `table` under the name `name`. Returns true when there is no such entry.
    bool OpenEntry(const CPackRegistry& registry, const std::string& packPath, const std::string& key,
                   const std::string& name);

    CPackRegistry* registry_;
};

// The file class the engine creates everywhere.
class CVdsPackFile : public CPackFile {
public:
    using CPackFile::CPackFile;
    std::unique_ptr<CFile> Clone(bool copy) const override;
};

// The one file factory of the engine: every resource read goes Create, Open, Read.
class CVdsPackFileFactory : public CFileFactory {
public:
    explicit CVdsPackFileFactory(CPackRegistry* registry = nullptr) : registry_(registry) {}
    std::unique_ptr<CFile> Create() const override;

private:
    CPackRegistry* registry_;
};

// Splits an engine name at its real "\" separators (a trail byte 0x5C is not one), keeping empty parts.
std::vector<std::string> SplitPackName(const std::string& name, int charset);

} // namespace vordane
