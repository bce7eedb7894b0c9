#pragma once

#include "GRAPHICS/Surface.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace vordane {

class CGraphicLoaders;
class ISurfaceFactory;
class CSurfaceManager;

// The image cache limit: the smaller of physical memory and the cgroup limit (text of memory.max or
// memory.limit_in_bytes; "max" or nothing means no limit), taken in whole MiB, halved, then capped by
// `ceiling` (0 = no ceiling). An unknown physical size (0) gives 0: nothing is ever kept.
uint64_t ImageCacheLimit(uint64_t physicalBytes, const std::optional<std::string>& cgroupLimit,
                         uint64_t ceiling);

// A held cache entry: releases the image back to the cache when it goes out of scope.
class CSurfaceLease {
public:
    CSurfaceLease() = default;
    CSurfaceLease(std::weak_ptr<CSurfaceManager> manager, std::shared_ptr<ISurface> surface);
    ~CSurfaceLease();
    CSurfaceLease(CSurfaceLease&& other) noexcept;
    CSurfaceLease& operator=(CSurfaceLease&& other) noexcept;
    CSurfaceLease(const CSurfaceLease&) = delete;
    CSurfaceLease& operator=(const CSurfaceLease&) = delete;

    const std::shared_ptr<ISurface>& Get() const { return surface_; }
    ISurface* operator->() const { return surface_.get(); }
    explicit operator bool() const { return surface_ != nullptr; }
    // Gives the image back now.
    void Reset();

private:
    std::weak_ptr<CSurfaceManager> manager_;
    std::shared_ptr<ISurface> surface_;
};

// The image cache: images are shared by name while in use, and released ones are kept, oldest released
// evicted first, while the resident total stays within the limit. Create it with std::make_shared so
// that leases can find it.
class CSurfaceManager : public std::enable_shared_from_this<CSurfaceManager> {
public:
    using SurfaceMap = std::map<std::string, std::shared_ptr<ISurface>>;

    CSurfaceManager(ISurfaceFactory& factory, CGraphicLoaders& loaders, uint64_t limit);
    virtual ~CSurfaceManager();
    CSurfaceManager(const CSurfaceManager&) = delete;
    CSurfaceManager& operator=(const CSurfaceManager&) = delete;

    // The image `name`, decoded once and shared; empty when it is missing or cannot be decoded. Every
    // successful Load needs one Release.
    virtual std::shared_ptr<ISurface> Load(const std::string& name);
    // Gives back one Load of `surface`; unknown surfaces are ignored.
    virtual void Release(const ISurface* surface);
    // Drops a kept image.
    virtual void Uncache(const std::string& name);
    virtual void ClearCache();
    virtual const SurfaceMap& GetActiveMap() const { return active_; }
    virtual const SurfaceMap& GetCacheMap() const { return cache_; }
    // Drops kept images, oldest released first, while the resident total is above the limit.
    virtual void Evict();

    // Load with a handle that releases by itself.
    CSurfaceLease Lease(const std::string& name);

    // Records that the pixels of a loaded image were changed in place (lyedit). Unknown surfaces are
    // ignored.
    void MarkEdited(const ISurface* surface);
    // Detaches every image marked as edited from its name, as Uncache does (its bytes leave the resident
    // total; holders keep their pixels and their releases are ignored), so the next Load decodes the file
    // again. Loading a save calls this before it replays the layer tags, so the restored screen does not
    // depend on which edited images happened to be still cached.
    void DetachEdited();

    uint64_t GetLimit() const { return limit_; }
    uint64_t GetResidentBytes() const { return resident_; }
    // Loads of `surface` not yet released (0 when unknown).
    uint32_t GetReferenceCount(const ISurface* surface) const;
    // The two lines of the memory report ("Active(%fMB): %s", "Cache (%fMB): %s"). Names are data.
    std::string ActiveReport() const;
    std::string CacheReport() const;

private:
    void DropCached(const std::string& name);

    ISurfaceFactory& factory_;
    CGraphicLoaders& loaders_;
    uint64_t limit_;
    uint64_t resident_ = 0;
    SurfaceMap active_;
    std::unordered_map<const ISurface*, std::string> reverse_;
    std::unordered_map<const ISurface*, uint32_t> references_;
    SurfaceMap cache_;
    std::deque<std::string> order_;
    std::map<std::string, std::weak_ptr<ISurface>> edited_;
};

} // namespace vordane
