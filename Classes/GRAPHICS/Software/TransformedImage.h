#pragma once

#include "GRAPHICS/LayerImage.h"
#include "GRAPHICS/PixelRect.h"
#include "GRAPHICS/Software/TransformedImageBudget.h"
#include "GRAPHICS/Surface.h"

#include <cstdint>
#include <memory>

namespace vordane {

// A software image layer's drawing state: the image resampled through the layer's world matrix (the
// transformed-image cache), the screen rectangle it covers, and the blit into the render target.
//
// The cache is defined over the whole screen rectangle as it was when the content last changed, but only
// the part that falls inside the render target is ever built (a layer zoomed to a million pixels costs no
// more than the screen); when a later move needs pixels outside the built part, that part is built from
// the same sampling grid, so the result is as if the whole cache had been kept.
//
// With a budget, the cache counts against it while it is kept between draws; the budget may drop it, and
// the next draw builds it again from the same grid.
class CTransformedImage : public ILayerImage {
public:
    explicit CTransformedImage(std::shared_ptr<CTransformedImageBudget> budget = nullptr);
    ~CTransformedImage() override;
    CTransformedImage(const CTransformedImage&) = delete;
    CTransformedImage& operator=(const CTransformedImage&) = delete;

    // Forgets the image, the mask and the cache (the budget stays): the next Prepare starts afresh.
    void Reset() override;

    // Brings the state up to date before a draw. `matrixChanged`: the world matrix (and its inverse) were
    // just recomputed; `contentChanged`: scale, rotation, mirroring, clip, image or mask changed. A change
    // of the image's or mask's generation (pixels edited in place) also counts as a content change.
    // `clip`: the source rectangle inside the image, or null for the whole image; a clip of zero size shows
    // nothing, and clip pixels outside the image are transparent. The mask (format 0, or the fourth byte of
    // a 4-byte surface) scales the image's alpha; it is ignored for grey images, which draw only in
    // colour-key mode.
    void Prepare(std::shared_ptr<const ISurface> image, std::shared_ptr<const ISurface> mask,
                 const CPixelRect* clip, const CAffine& world, const CAffine& inverse, bool matrixChanged,
                 bool contentChanged) override;

    // Blends into `target` (4 bytes per pixel) with the layer mode, opacity and colour key, and notes the
    // blit in the record of the frame being drawn (whether it reads the pixels under it). Into the back
    // buffer of a frame being recorded, the blit is recorded and drawn at the end of the frame (Damage.h).
    void Draw(ISurface& target, int mode, double opacity, uint32_t colourKey) override;

    // The screen rectangle: inclusive corners as integers, given as corner and size.
    const CPixelRect& GetScreenRect() const override { return screen_; }
    // True when the image is blitted as it is (a pure translation without clip or mask).
    bool UsesImageDirectly() const { return direct_; }
    // The built part of the cache (null while none) and where it lies in screen pixels.
    const ISurface* GetCacheSurface() const { return cache_.get(); }
    CPixelRect GetCacheArea() const;
    // How many times cache pixels were built (for tests of the rebuild rules).
    uint64_t GetBuildCount() const { return builds_; }

private:
    friend class CTransformedImageBudget;

    // Frees the cache and takes it off the budget.
    void DropCache();
    void Build(const CPixelRect& area);
    void BuildTranslated(const CPixelRect& area);

    std::shared_ptr<const ISurface> image_;
    std::shared_ptr<const ISurface> mask_;
    uint64_t imageGeneration_ = 0;
    uint64_t maskGeneration_ = 0;
    bool prepared_ = false;
    bool empty_ = true;          // nothing to draw
    bool direct_ = false;        // the image itself is the cache
    CPixelRect screen_;          // screen rectangle
    bool screenClipped_ = false; // the grid's rectangle was cut by the coordinate window

    // The sampling grid of the whole cache, fixed when the content last changed.
    int32_t cacheFormat_ = kFormatRgba;
    bool smoothing_ = true;
    int32_t virtualWidth_ = 0;
    int32_t virtualHeight_ = 0;
    int64_t startX_ = 0; // 16.16 source point of cache pixel (0, 0), 64-bit
    int64_t startY_ = 0;
    int64_t stepXx_ = 0, stepXy_ = 0; // per cache column
    int64_t stepYx_ = 0, stepYy_ = 0; // per cache row
    CPixelRect bounds_;               // readable source pixels: clip intersected with the image

    std::shared_ptr<CSurface> cache_; // shared with the blits of a frame not drawn yet
    CPixelRect built_;                // the built part, in cache coordinates
    uint64_t builds_ = 0;
    std::shared_ptr<CTransformedImageBudget> budget_;
    uint64_t lastDrawn_ = 0; // the budget's time of the last draw from the cache (0: never)
};

// Layer images of the software back end, sharing `budget` (none: no limit).
LayerImageMaker MakeTransformedImages(std::shared_ptr<CTransformedImageBudget> budget = nullptr);

} // namespace vordane
