#pragma once

#include "GRAPHICS/PixelRect.h"
#include "GRAPHICS/Surface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vordane {

// One blend of a source area into the window's back buffer: what the software back end records of a
// frame instead of drawing at once. Two blits with the same source (the same surface at the same
// generation), area, source corner, mode, opacity and colour key write the same pixels over the same
// picture.
struct CBlit {
    std::shared_ptr<const ISurface> source; // kept until the frame is drawn
    uint64_t generation = 0;
    CPixelRect area; // in the target, inside it
    int32_t sx = 0;  // source pixel of the area's top-left corner
    int32_t sy = 0;
    int mode = 0;
    int opacity = 255;
    uint32_t colourKey = 0;
    bool opaque = false; // writes without reading what is under it

    // Same source pixels blended the same way into the same area.
    bool SameAs(const CBlit& other) const;
    // Blends the part of the blit that falls inside `clip`.
    void Run(ISurface& target, const CPixelRect& clip) const;
};

// Blends the source pixels from (sx, sy) on into `area` of `target`, the part inside both surfaces: at
// once, or, while `target` is the back buffer of a frame being recorded, appended to that frame's blits.
void Blit(ISurface& target, std::shared_ptr<const ISurface> source, const CPixelRect& area, int32_t sx,
          int32_t sy, int mode, int opacity, uint32_t colourKey);

// Records the blits into `target` in `blits` until EndBlitRecord, so that the frame can be drawn only
// where it differs from the previous one. Main thread only; one record at a time.
void BeginBlitRecord(ISurface& target, std::vector<CBlit>& blits);
void EndBlitRecord();
// True once a blit went into `target` without being recorded since the last call (which clears it): the
// picture then holds pixels no record knows of.
bool TakeUnrecordedBlit(const ISurface& target);

// A set of disjoint rectangles inside a screen: the part of the picture to draw again and present.
// Overlapping rectangles are merged into their bounding box, and past a few rectangles everything is,
// so that drawing inside each rectangle in turn never blends a pixel twice.
class CDamageRegion {
public:
    void SetScreen(int32_t width, int32_t height);
    void Clear() { rects_.clear(); }
    void Add(const CPixelRect& rect);
    void AddAll() { Add({0, 0, width_, height_}); }
    const std::vector<CPixelRect>& Rects() const { return rects_; }
    // The number of pixels inside.
    uint64_t Area() const;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<CPixelRect> rects_;
};

// Adds to `damage` every area where the blits of `now` and of `before` differ: the pixels outside it meet
// the same blits in the same order in both frames. Blits found in both in the same order are matched; the
// areas of the others are damage. A blit whose source took one generation step since damages only the
// source's last change (ISurface::GetLastChange), moved into its area.
void AddChangedBlits(const std::vector<CBlit>& before, const std::vector<CBlit>& now, CDamageRegion& damage);

// True when drawing the blits over their own result gives that result again: an opaque blit covering
// the whole target comes before any blit that reads the target, or none reads it.
bool BlitsRepeatable(const std::vector<CBlit>& blits, int32_t width, int32_t height);

} // namespace vordane
