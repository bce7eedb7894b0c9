#include "RESOURCE/PackFile.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/Posix/RegularFile.h"
#include "RESOURCE/Posix/Resolver.h"

#include <algorithm>

namespace vordane {

std::vector<std::string> SplitPackName(const std::string& name, int charset) {
    std::vector<std::string> parts(1);
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        size_t n = CharLen(p, end, charset);
        if (n == 1 && *p == '\\') {
            parts.emplace_back();
        } else {
            parts.back().append(p, n);
        }
        p += n;
    }
    return parts;
}

CPackRegistry& CPackFile::Registry() const {
    return registry_ ? *registry_ : EngineContext::Instance().PackRegistry();
}

std::unique_ptr<CFile> CPackFile::Clone(bool copy) const {
    auto clone = std::make_unique<CPackFile>(registry_);
    if (copy) {
        CopyInto(*clone);
    }
    return clone;
}

std::unique_ptr<CFile> CVdsPackFile::Clone(bool copy) const {
    auto clone = std::make_unique<CVdsPackFile>(RegistryPointer());
    if (copy) {
        CopyInto(*clone);
    }
    return clone;
}

std::unique_ptr<CFile> CVdsPackFileFactory::Create() const {
    return std::make_unique<CVdsPackFile>(registry_);
}

std::optional<std::string> CPackFile::PackPath(const std::string& packName) const {
    if (packName.empty()) {
        return std::nullopt;
    }
    if (packName[0] == '/') {
        return CanonicalPath(packName);
    }
    // Only regular files count, so a folder named like a pack never stands for one.
    return CResolver::FindFile(Folder(), packName, ScriptCharset());
}

bool CPackFile::OpenEntry(const CPackRegistry& registry, const std::string& packPath, const std::string& key,
                          const std::string& name) {
    const CPackRegistry::EntryTable* table = registry.Find(packPath);
    if (!table) {
        return true;
    }
    auto it = table->find(key);
    if (it == table->end()) {
        return true;
    }
    CRegularFile archive;
    if (archive.Open(it->second.archiveName)) {
        return true;
    }
    Attach(archive.Release(), name, it->second.offset, it->second.size);
    Seek(0, 0);
    return false;
}

bool CPackFile::Open(const std::string& name) {
    Close();
    std::string n = name;
    std::replace(n.begin(), n.end(), '/', '\\');

    // 1. A loose file shadows every pack entry.
    if (!CFile::Open(n)) {
        return false;
    }
    CPackRegistry& registry = Registry();

    // 2. The root pack, by the whole name.
    if (!registry.RootPackPath().empty()) {
        std::optional<std::string> root = PackPath(registry.RootPackPath());
        if (root && !registry.Mount(*root, false) && !OpenEntry(registry, *root, n, n)) {
            return false;
        }
    }

    // 3. Packs named by a leading part of the name ("bg" or "bg.pfs" for "bg\a.png"), shorter prefixes first:
    // first among the packs already mounted, then mounting on demand.
    std::vector<std::string> parts = SplitPackName(n, ScriptCharset());
    struct Candidate {
        std::optional<std::string> plain;
        std::optional<std::string> pfs;
        std::string rest;
    };
    std::vector<Candidate> candidates;
    std::string prefix;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i == 0 ? "" : "\\") + parts[i];
        std::string rest;
        for (size_t j = i + 1; j < parts.size(); ++j) {
            rest += (j == i + 1 ? "" : "\\") + parts[j];
        }
        candidates.push_back({PackPath(prefix), PackPath(prefix + ".pfs"), std::move(rest)});
    }
    for (bool mountOnDemand : {false, true}) {
        for (const Candidate& c : candidates) {
            for (const auto* path : {&c.plain, &c.pfs}) {
                if (!*path) {
                    continue;
                }
                if (mountOnDemand) {
                    // Its result is not what counts: a truncated pack fails to mount but keeps the entries
                    // it read, and is used like the registered pack it is now, on this lookup and later ones.
                    registry.Mount(**path, false);
                }
                // A registered pack with no entries (a file that is not a pack) never hides "prefix.pfs".
                const CPackRegistry::EntryTable* table = registry.Find(**path);
                if (!table || table->empty()) {
                    continue;
                }
                if (!OpenEntry(registry, **path, c.rest, n)) {
                    return false;
                }
                break; // this prefix's pack lacks the entry: try the next prefix
            }
        }
    }
    return true;
}

bool CPackFile::Mount(const std::string& packName, bool volume) {
    std::optional<std::string> path = PackPath(packName);
    if (!path) {
        return true;
    }
    return Registry().Mount(*path, volume);
}

bool CPackFile::ListEntries(const std::string& packName, std::vector<std::string>& names) {
    std::optional<std::string> path = PackPath(packName);
    if (!path) {
        return true;
    }
    return Registry().ListEntries(*path, names);
}

} // namespace vordane
