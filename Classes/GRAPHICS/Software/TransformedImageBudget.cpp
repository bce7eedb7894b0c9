/*
 * Tracks each kept cache twice: bytes and last draw per image in entries_, and image per draw time
 * in byDrawTime_. This lets Admit walk and drop from the least recently drawn, while Touch, Admit
 * and Forget keep both maps and keptBytes_ in step.
 */
#include "GRAPHICS/Software/TransformedImageBudget.h"

#include "GRAPHICS/Software/TransformedImage.h"

#include <algorithm>

namespace vordane {

uint64_t TransformedImageLimit(uint64_t imageCacheLimit) {
    // For example, an image cache limit of 8 GiB gives 2 GiB, which the clamp cuts to 512 MiB.
    return std::clamp<uint64_t>(imageCacheLimit / 4, 64ull << 20, 512ull << 20);
}

void CTransformedImageBudget::Touch(const CTransformedImage* image, uint64_t time) {
    auto found = entries_.find(image);
    if (found == entries_.end()) {
        return;
    }
    // Extracting and re-inserting the node moves the image to its new draw time without allocating
    // a new node.
    auto node = byDrawTime_.extract(found->second.drawn);
    node.key() = time;
    byDrawTime_.insert(std::move(node));
    found->second.drawn = time;
}

bool CTransformedImageBudget::Admit(CTransformedImage* image, uint64_t bytes, uint64_t time,
                                    uint64_t previous) {
    // Taking the image's old entry off first keeps a re-admitted image from being counted twice.
    Forget(image);
    if (bytes > limit_) {
        return false;
    }
    // First see whether dropping the caches drawn before `previous` makes enough room, then drop them.
    uint64_t room = limit_ - keptBytes_;
    for (auto it = byDrawTime_.begin(); room < bytes && it != byDrawTime_.end() && it->first < previous;
         ++it) {
        room += entries_.at(it->second).bytes;
    }
    if (room < bytes) {
        return false;
    }
    while (limit_ - keptBytes_ < bytes) {
        byDrawTime_.begin()->second->DropCache();
    }
    entries_[image] = {bytes, time};
    byDrawTime_[time] = image;
    keptBytes_ += bytes;
    return true;
}

void CTransformedImageBudget::Forget(const CTransformedImage* image) {
    auto found = entries_.find(image);
    if (found == entries_.end()) {
        return;
    }
    byDrawTime_.erase(found->second.drawn);
    keptBytes_ -= found->second.bytes;
    entries_.erase(found);
}

} // namespace vordane
