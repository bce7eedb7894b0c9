#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace vordane {

class CTransformedImage;

// The memory limit for transformed images: a quarter of the image cache limit, at least 64 MiB (a few
// rotated full-screen layers stay cached even when the memory size is unknown, limit 0) and at most
// 512 MiB (about ninety rotated 1280x720 layers; more than any real scene draws at once).
uint64_t TransformedImageLimit(uint64_t imageCacheLimit);

// One memory budget shared by the transformed images of a back end's layers. Every cache kept between
// draws is counted; when a new one does not fit, kept ones are dropped, least recently drawn first, and
// rebuilt from the same sampling grid (the same pixels) when they are drawn again.
//
// The image being rebuilt takes part with the time of its own previous draw: only caches drawn less
// recently than that are dropped for it, otherwise it is the least recently drawn itself, draws once from
// its new cache and drops it. A frame that draws more layers than fit therefore keeps the same layers
// cached from frame to frame and rebuilds only the rest, instead of dropping each cache just before its
// next draw; and an image larger than the whole budget still draws.
class CTransformedImageBudget {
public:
    explicit CTransformedImageBudget(uint64_t limit) : limit_(limit) {}
    CTransformedImageBudget(const CTransformedImageBudget&) = delete;
    CTransformedImageBudget& operator=(const CTransformedImageBudget&) = delete;

    uint64_t GetLimit() const { return limit_; }
    // Bytes and number of the caches kept between draws.
    uint64_t GetKeptBytes() const { return keptBytes_; }
    size_t GetKeptCount() const { return entries_.size(); }

private:
    friend class CTransformedImage;

    struct Entry {
        uint64_t bytes = 0;
        uint64_t drawn = 0;
    };

    // The time of a new draw: larger is more recent, never 0.
    uint64_t NextDraw() { return ++clock_; }
    // A kept cache of `image` was drawn at `time`.
    void Touch(const CTransformedImage* image, uint64_t time);
    // Offers the new cache of `image` (`bytes`, drawn at `time`; its previous draw was at `previous`).
    // Drops caches drawn before `previous`, least recently drawn first, when that makes room; returns
    // false (nothing dropped) when the cache cannot be kept.
    bool Admit(CTransformedImage* image, uint64_t bytes, uint64_t time, uint64_t previous);
    // `image` no longer keeps its cache.
    void Forget(const CTransformedImage* image);

    uint64_t limit_;
    uint64_t keptBytes_ = 0;
    uint64_t clock_ = 0;
    std::unordered_map<const CTransformedImage*, Entry> entries_;
    std::map<uint64_t, CTransformedImage*> byDrawTime_;
};

} // namespace vordane
