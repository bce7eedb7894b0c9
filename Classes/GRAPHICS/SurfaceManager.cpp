/*
 * Keeps decoded images by name in two states: active_, with a reference count per surface and
 * reverse_ mapping a surface back to its name, and cache_ for released ones, queued in order_ by
 * release time. Load moves an image from cache_ to active_ or decodes it anew, and Release moves
 * it back when its count reaches zero. resident_ counts the bytes of both, so eviction drops from
 * the front of order_ while the total is over the limit. Leases hold a weak pointer to the manager
 * and call Release when reset.
 */
#include "GRAPHICS/SurfaceManager.h"

#include "GRAPHICS/GraphicLoaders.h"
#include "GRAPHICS/SurfaceFactory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vordane {

uint64_t ImageCacheLimit(uint64_t physicalBytes, const std::optional<std::string>& cgroupLimit,
                         uint64_t ceiling) {
    uint64_t total = physicalBytes;
    if (cgroupLimit) {
        std::string text = *cgroupLimit;
        // Trailing newlines and spaces are trimmed, so text that ends in them still parses.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        if (!text.empty() && text != "max") {
            errno = 0;
            char* end = nullptr;
            unsigned long long value = std::strtoull(text.c_str(), &end, 10);
            // strtoull accepts a leading minus and negates the result, so such text is rejected,
            // along with partial numbers and overflow; an unparseable limit leaves physical memory
            // as the total.
            if (errno == 0 && end && *end == '\0' && text[0] != '-') {
                total = std::min<uint64_t>(total, value);
            }
        }
    }
    // Whole MiB halved: 16 GiB physical with a cgroup text of 4294967296 gives 4096 MiB, then 2048
    // MiB; 3 MiB gives 1 MiB.
    uint64_t limit = (total >> 20) / 2 << 20;
    if (ceiling != 0) {
        limit = std::min(limit, ceiling);
    }
    return limit;
}

CSurfaceLease::CSurfaceLease(std::weak_ptr<CSurfaceManager> manager, std::shared_ptr<ISurface> surface)
    : manager_(std::move(manager)), surface_(std::move(surface)) {}

CSurfaceLease::~CSurfaceLease() {
    Reset();
}

CSurfaceLease::CSurfaceLease(CSurfaceLease&& other) noexcept
    : manager_(std::move(other.manager_)), surface_(std::move(other.surface_)) {
    other.surface_.reset();
}

CSurfaceLease& CSurfaceLease::operator=(CSurfaceLease&& other) noexcept {
    if (this != &other) {
        // The lease gives back its own image before it takes the other's.
        Reset();
        manager_ = std::move(other.manager_);
        surface_ = std::move(other.surface_);
        other.surface_.reset();
    }
    return *this;
}

void CSurfaceLease::Reset() {
    if (surface_) {
        // If the manager is already gone, the lease only lets go of its pointer.
        if (auto manager = manager_.lock()) {
            manager->Release(surface_.get());
        }
        surface_.reset();
    }
}

CSurfaceManager::CSurfaceManager(ISurfaceFactory& factory, CGraphicLoaders& loaders, uint64_t limit)
    : factory_(factory), loaders_(loaders), limit_(limit) {}

CSurfaceManager::~CSurfaceManager() = default;

std::shared_ptr<ISurface> CSurfaceManager::Load(const std::string& name) {
    if (auto it = active_.find(name); it != active_.end()) {
        ++references_[it->second.get()];
        return it->second;
    }
    if (auto it = cache_.find(name); it != cache_.end()) {
        // Back in use: no decode, and the resident total already counts it.
        std::shared_ptr<ISurface> surface = it->second;
        cache_.erase(it);
        order_.erase(std::find(order_.begin(), order_.end(), name));
        active_[name] = surface;
        reverse_[surface.get()] = name;
        references_[surface.get()] = 1;
        return surface;
    }
    // Evicting before the decode makes room only among kept images; the new image's bytes are
    // added afterwards, so resident_ may end above the limit while it is active.
    Evict();
    std::shared_ptr<ISurface> surface = factory_.CreateSurface();
    // A nonzero result from the loaders counts as failure; the new surface is then dropped without
    // being recorded.
    if (!surface || loaders_.Load(*surface, name)) {
        return nullptr;
    }
    active_[name] = surface;
    reverse_[surface.get()] = name;
    references_[surface.get()] = 1;
    resident_ += surface->GetByteSize();
    return surface;
}

void CSurfaceManager::Release(const ISurface* surface) {
    auto ref = references_.find(surface);
    // Surfaces detached by DetachEdited have no count left, so their releases end here.
    if (!surface || ref == references_.end()) {
        return;
    }
    if (--ref->second > 0) {
        return;
    }
    references_.erase(ref);
    auto rev = reverse_.find(surface);
    const std::string name = rev->second;
    reverse_.erase(rev);
    auto it = active_.find(name);
    std::shared_ptr<ISurface> kept = it->second;
    active_.erase(it);
    // resident_ still includes this image here; over the limit it is let go instead of kept, and
    // std::min stops the subtraction below zero.
    if (resident_ > limit_) {
        // Over the limit: not kept; the surface goes when its last holder lets go.
        resident_ -= std::min(resident_, kept->GetByteSize());
    } else {
        cache_[name] = std::move(kept);
        order_.push_back(name);
    }
}

void CSurfaceManager::DropCached(const std::string& name) {
    auto it = cache_.find(name);
    if (it == cache_.end()) {
        return;
    }
    resident_ -= std::min(resident_, it->second->GetByteSize());
    cache_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), name));
}

void CSurfaceManager::Evict() {
    while (resident_ > limit_ && !order_.empty()) {
        DropCached(order_.front());
    }
}

void CSurfaceManager::Uncache(const std::string& name) {
    DropCached(name);
}

void CSurfaceManager::ClearCache() {
    while (!order_.empty()) {
        DropCached(order_.front());
    }
}

CSurfaceLease CSurfaceManager::Lease(const std::string& name) {
    std::shared_ptr<ISurface> surface = Load(name);
    if (!surface) {
        return {};
    }
    return CSurfaceLease(weak_from_this(), std::move(surface));
}

void CSurfaceManager::MarkEdited(const ISurface* surface) {
    auto rev = reverse_.find(surface);
    if (!surface || rev == reverse_.end()) {
        return;
    }
    // A weak pointer, so the record does not keep alive an image that every holder has let go.
    edited_[rev->second] = active_.at(rev->second);
}

void CSurfaceManager::DetachEdited() {
    std::map<std::string, std::weak_ptr<ISurface>> edited;
    edited.swap(edited_);
    for (const auto& [name, weak] : edited) {
        std::shared_ptr<ISurface> surface = weak.lock();
        if (!surface) {
            continue;
        }
        // The identity checks skip a name that now refers to a newer decode of the same file.
        if (auto it = cache_.find(name); it != cache_.end() && it->second == surface) {
            DropCached(name);
            continue;
        }
        if (auto it = active_.find(name); it != active_.end() && it->second == surface) {
            // Holders keep their pointers; with its count erased, their later releases are
            // ignored.
            active_.erase(it);
            reverse_.erase(surface.get());
            references_.erase(surface.get());
            resident_ -= std::min(resident_, surface->GetByteSize());
        }
    }
}

uint32_t CSurfaceManager::GetReferenceCount(const ISurface* surface) const {
    auto it = references_.find(surface);
    return it == references_.end() ? 0 : it->second;
}

namespace {

std::string Report(const char* label, const CSurfaceManager::SurfaceMap& map) {
    uint64_t bytes = 0;
    std::string names;
    for (const auto& [name, surface] : map) {
        bytes += surface->GetByteSize();
        names += name;
        names += ", ";
    }
    char number[64];
    // Bytes are shown as MiB with six decimals; names come in map order, each followed by a comma
    // and a space.
    std::snprintf(number, sizeof number, "%f", static_cast<double>(bytes) / 1024.0 / 1024.0);
    return std::string(label) + number + "MB): " + names;
}

} // namespace

std::string CSurfaceManager::ActiveReport() const {
    return Report("Active(", active_);
}

std::string CSurfaceManager::CacheReport() const {
    return Report("Cache (", cache_);
}

} // namespace vordane
