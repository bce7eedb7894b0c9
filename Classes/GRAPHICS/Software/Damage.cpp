#include "GRAPHICS/Software/Damage.h"

#include "GRAPHICS/Software/Blend.h"

#include <algorithm>

namespace vordane {
namespace {

ISurface* recordTarget = nullptr;
std::vector<CBlit>* recordBlits = nullptr;
const ISurface* unrecordedTarget = nullptr; // the target of the last record, watched between records
bool unrecorded = false;

// Past this many rectangles the region becomes their bounding box.
constexpr size_t kMaxRects = 16;

bool Overlap(const CPixelRect& a, const CPixelRect& b) {
    return !CPixelRect::Intersect(a, b).Empty();
}

CPixelRect Bounds(const CPixelRect& a, const CPixelRect& b) {
    const int64_t l = std::min(a.left, b.left);
    const int64_t t = std::min(a.top, b.top);
    const int64_t r = std::max(a.Right(), b.Right());
    const int64_t btm = std::max(a.Bottom(), b.Bottom());
    return {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
            static_cast<int32_t>(btm - t)};
}

// The same source surface blended the same way into the same area, whatever its generation.
bool SameBlend(const CBlit& a, const CBlit& b) {
    return a.source == b.source && a.area == b.area && a.sx == b.sx && a.sy == b.sy && a.mode == b.mode &&
           a.opacity == b.opacity && a.colourKey == b.colourKey;
}

// The same blit but for one generation step of its source, whose change is then known (a step that left
// the surface without pixels is not: what it showed is gone).
bool EditedOnce(const CBlit& before, const CBlit& now) {
    if (now.generation != before.generation + 1 || !now.source || !now.source->GetRow(0)) {
        return false;
    }
    return SameBlend(before, now);
}

} // namespace

bool CBlit::SameAs(const CBlit& other) const {
    return generation == other.generation && SameBlend(*this, other);
}

void CBlit::Run(ISurface& target, const CPixelRect& clip) const {
    const CPixelRect part = CPixelRect::Intersect(area, clip);
    if (part.Empty() || !source) {
        return;
    }
    BlendSurface(target, part.left, part.top, *source, sx + (part.left - area.left),
                 sy + (part.top - area.top), part.width, part.height, mode, opacity, colourKey);
}

void Blit(ISurface& target, std::shared_ptr<const ISurface> source, const CPixelRect& area, int32_t sx,
          int32_t sy, int mode, int opacity, uint32_t colourKey) {
    if (!source || area.Empty()) {
        return;
    }
    if (&target != recordTarget) {
        unrecorded = unrecorded || &target == unrecordedTarget;
        BlendSurface(target, area.left, area.top, *source, sx, sy, area.width, area.height, mode, opacity,
                     colourKey);
        return;
    }
    // The record holds the pixels the blit writes: the area inside the target and the source.
    const CPixelRect written = CPixelRect::Intersect(
        CPixelRect::Intersect(area, {0, 0, target.GetWidth(), target.GetHeight()}),
        {static_cast<int32_t>(int64_t{area.left} - sx), static_cast<int32_t>(int64_t{area.top} - sy),
         source->GetWidth(), source->GetHeight()});
    if (written.Empty()) {
        return;
    }
    CBlit blit;
    blit.generation = source->GetGeneration();
    blit.opaque = mode == kLayerNormal && opacity == 255 && source->GetFormat() == kFormatRgb;
    blit.source = std::move(source);
    blit.area = written;
    blit.sx = sx + (written.left - area.left);
    blit.sy = sy + (written.top - area.top);
    blit.mode = mode;
    blit.opacity = opacity;
    blit.colourKey = colourKey;
    recordBlits->push_back(std::move(blit));
}

void BeginBlitRecord(ISurface& target, std::vector<CBlit>& blits) {
    recordTarget = &target;
    recordBlits = &blits;
    if (unrecordedTarget != &target) {
        unrecordedTarget = &target;
        unrecorded = false;
    }
}

void EndBlitRecord() {
    recordTarget = nullptr;
    recordBlits = nullptr;
}

bool TakeUnrecordedBlit(const ISurface& target) {
    const bool taken = unrecorded && unrecordedTarget == &target;
    if (unrecordedTarget == &target) {
        unrecorded = false;
    }
    return taken;
}

void CDamageRegion::SetScreen(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    rects_.clear();
}

void CDamageRegion::Add(const CPixelRect& rect) {
    CPixelRect r = CPixelRect::Intersect(rect, {0, 0, width_, height_});
    if (r.Empty()) {
        return;
    }
    // Merging may make the box overlap rectangles it missed before: start over until none does.
    for (size_t i = 0; i < rects_.size();) {
        if (Overlap(rects_[i], r)) {
            r = Bounds(rects_[i], r);
            rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    rects_.push_back(r);
    if (rects_.size() > kMaxRects) {
        CPixelRect all = rects_.front();
        for (const CPixelRect& each : rects_) {
            all = Bounds(all, each);
        }
        rects_.assign(1, all);
    }
}

uint64_t CDamageRegion::Area() const {
    uint64_t area = 0;
    for (const CPixelRect& r : rects_) {
        area += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
    }
    return area;
}

void AddChangedBlits(const std::vector<CBlit>& before, const std::vector<CBlit>& now, CDamageRegion& damage) {
    // An order-keeping match: each blit of `now` is looked for among the blits of `before` after the last
    // one matched; the blits of `before` passed over on the way are unmatched. A blit whose source was
    // edited once since (a glyph written into a text image) matches too, and damages only the edited part.
    size_t next = 0;
    for (const CBlit& blit : now) {
        size_t k = next;
        bool edited = false;
        for (; k < before.size(); ++k) {
            if (before[k].SameAs(blit)) {
                break;
            }
            if (EditedOnce(before[k], blit)) {
                edited = true;
                break;
            }
        }
        if (k == before.size()) {
            damage.Add(blit.area);
            continue;
        }
        if (edited) {
            const CPixelRect change = blit.source->GetLastChange();
            damage.Add(
                CPixelRect::Intersect({static_cast<int32_t>(int64_t{change.left} + blit.area.left - blit.sx),
                                       static_cast<int32_t>(int64_t{change.top} + blit.area.top - blit.sy),
                                       change.width, change.height},
                                      blit.area));
        }
        for (; next < k; ++next) {
            damage.Add(before[next].area);
        }
        next = k + 1;
    }
    for (; next < before.size(); ++next) {
        damage.Add(before[next].area);
    }
}

bool BlitsRepeatable(const std::vector<CBlit>& blits, int32_t width, int32_t height) {
    const CPixelRect whole{0, 0, width, height};
    for (const CBlit& blit : blits) {
        if (blit.opaque && blit.area.Contains(whole)) {
            return true;
        }
        if (!blit.opaque) {
            return false;
        }
    }
    return true;
}

} // namespace vordane
