#pragma once

#include "GRAPHICS/Surface.h"
#include "GRAPHICS/SurfaceManager.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace vordane {

// What an image layer holds as its image or mask: either a surface of its own (a render target, the bar
// surface) or a lease on an image-cache entry. Copies share the lease, so one Load stays in use while any
// copy lives (a page clone, a layer clone) and is released exactly once when the last copy goes.
class CImageRef {
public:
    CImageRef() = default;
    CImageRef(std::nullptr_t) {}
    // A surface that does not come from the image cache.
    template <class S, std::enable_if_t<std::is_convertible_v<S*, ISurface*>, int> = 0>
    CImageRef(std::shared_ptr<S> surface) : surface_(std::move(surface)) {}
    // Takes over a cache lease; an empty lease gives an empty reference.
    CImageRef(CSurfaceLease&& lease) {
        if (lease) {
            surface_ = lease.Get();
            lease_ = std::make_shared<CSurfaceLease>(std::move(lease));
        }
    }

    const std::shared_ptr<ISurface>& Get() const { return surface_; }
    ISurface* operator->() const { return surface_.get(); }
    explicit operator bool() const { return surface_ != nullptr; }
    // True when the image is held through the image cache.
    bool IsLease() const { return lease_ != nullptr; }
    // How many references share the lease (0 for a plain surface).
    long LeaseShares() const { return lease_ ? lease_.use_count() : 0; }
    // Identifies the lease (one per Load); null for a plain surface.
    const void* LeaseId() const { return lease_.get(); }
    void Reset() {
        surface_.reset();
        lease_.reset();
    }

private:
    std::shared_ptr<ISurface> surface_;
    std::shared_ptr<CSurfaceLease> lease_;
};

} // namespace vordane
