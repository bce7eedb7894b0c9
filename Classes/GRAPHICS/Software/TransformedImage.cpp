#include "GRAPHICS/Software/TransformedImage.h"

#include "GRAPHICS/ScreenRevision.h"
#include "GRAPHICS/Software/Blend.h"
#include "GRAPHICS/Software/Damage.h"
#include "GRAPHICS/SurfaceLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace vordane {
namespace {

// Screen rectangles are clipped to the coordinate window -(2^30 - 1) ... 2^30 - 1, far larger than any
// render target, so that a width or height always fits an int32.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;
// 16.16 values are held in 64 bits (no wrap for tiny scales or far source points) and bounded so that
// start + (column + row) x step, for cache coordinates below 2^31, stays below 2^63. A step is at most
// 2^14 source pixels per screen pixel, the largest image side.
constexpr double kStartLimit = static_cast<double>(int64_t{1} << 60);
constexpr double kStepLimit = static_cast<double>(int64_t{1} << 30);

// The inclusive pixel span of transformed centres lo..hi, as first pixel and count: truncated toward zero,
// as the rule says (-9.5 becomes -9), computed in 64 bits and clipped to the coordinate window. Sets
// `clipped` when the window cut it.
std::pair<int32_t, int32_t> ScreenSpan(float lo, float hi, bool& clipped) {
    constexpr double kBeyond = 2.0 * static_cast<double>(kCoordinateLimit);
    const auto trunc = [&](float v) {
        return static_cast<int64_t>(std::clamp(static_cast<double>(v), -kBeyond, kBeyond));
    };
    const int64_t first = trunc(lo);
    const int64_t last = trunc(hi);
    const int64_t clippedFirst = std::clamp(first, 1 - kCoordinateLimit, kCoordinateLimit - 1);
    const int64_t clippedLast = std::clamp(last, clippedFirst, kCoordinateLimit - 1);
    clipped = clipped || clippedFirst != first || clippedLast != last;
    return {static_cast<int32_t>(clippedFirst), static_cast<int32_t>(clippedLast - clippedFirst + 1)};
}

int64_t Fixed(float v, double limit) {
    double d = std::clamp(static_cast<double>(v) * 65536.0, -limit, limit);
    return static_cast<int64_t>(d);
}

uint8_t MaskValue(const ISurface& mask, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= mask.GetWidth() || y >= mask.GetHeight()) {
        return 0;
    }
    const uint8_t* row = mask.GetRow(static_cast<int32_t>(y));
    if (!row) {
        return 0;
    }
    return mask.GetBytesPerPixel() == 1 ? row[x] : row[static_cast<size_t>(x) * 4 + 3];
}

} // namespace

CTransformedImage::CTransformedImage(std::shared_ptr<CTransformedImageBudget> budget)
    : budget_(std::move(budget)) {}

CTransformedImage::~CTransformedImage() {
    DropCache();
}

void CTransformedImage::Reset() {
    DropCache();
    image_.reset();
    mask_.reset();
    prepared_ = false;
    empty_ = true;
    direct_ = false;
    screen_ = {};
}

void CTransformedImage::DropCache() {
    cache_.reset();
    built_ = {};
    if (budget_) {
        budget_->Forget(this);
    }
}

void CTransformedImage::Prepare(std::shared_ptr<const ISurface> image, std::shared_ptr<const ISurface> mask,
                                const CPixelRect* clip, const CAffine& world, const CAffine& inverse,
                                bool matrixChanged, bool contentChanged) {
    // Pixels edited in place (a new generation) need a rebuild just as a new image does.
    const bool generationChanged = image != image_ || mask != mask_ ||
                                   (image && image->GetGeneration() != imageGeneration_) ||
                                   (mask && mask->GetGeneration() != maskGeneration_);
    if (prepared_ && !matrixChanged && !contentChanged && !generationChanged) {
        return;
    }
    image_ = std::move(image);
    mask_ = std::move(mask);
    imageGeneration_ = image_ ? image_->GetGeneration() : 0;
    maskGeneration_ = mask_ ? mask_->GetGeneration() : 0;
    bool rebuild = !prepared_ || contentChanged || generationChanged;
    prepared_ = true;
    if (!image_) {
        empty_ = true;
        return;
    }

    const int64_t w = clip ? clip->width : image_->GetWidth();
    const int64_t h = clip ? clip->height : image_->GetHeight();
    if (w <= 0 || h <= 0) {
        empty_ = true;
        screen_ = {};
        return;
    }
    // The screen rectangle bounds the transformed pixel centres.
    const float px[4] = {0.5f, static_cast<float>(w) - 0.5f, 0.5f, static_cast<float>(w) - 0.5f};
    const float py[4] = {0.5f, 0.5f, static_cast<float>(h) - 0.5f, static_cast<float>(h) - 0.5f};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = world.a * px[i] + world.b * py[i] + world.tx;
        const float y = world.c * px[i] + world.d * py[i] + world.ty;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            empty_ = true;
            screen_ = {};
            return;
        }
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    bool clipped = false;
    const auto [left, width] = ScreenSpan(minX, maxX, clipped);
    const auto [top, height] = ScreenSpan(minY, maxY, clipped);
    screen_ = {left, top, width, height};
    // A grid laid on a clipped rectangle does not follow a move, nor does a clipped rectangle follow the
    // grid: it is laid again.
    rebuild = rebuild || clipped || screenClipped_;
    if (!rebuild) {
        return; // only the position changed: the cache keeps its grid
    }

    empty_ = false;
    screenClipped_ = clipped;
    const bool useMask = mask_ && image_->GetFormat() != kFormatGrey;
    DropCache();
    if (!world.HasLinearPart() && !clip && !useMask) {
        direct_ = true;
        return;
    }
    direct_ = false;
    smoothing_ = world.HasLinearPart();
    const CPixelRect whole{0, 0, image_->GetWidth(), image_->GetHeight()};
    bounds_ = clip ? CPixelRect::Intersect(*clip, whole) : whole;
    if (bounds_.Empty()) {
        empty_ = true;
        return;
    }
    cacheFormat_ = useMask ? kFormatRgba : image_->GetFormat();
    virtualWidth_ = screen_.width;
    virtualHeight_ = screen_.height;
    const float fl = static_cast<float>(screen_.left);
    const float ft = static_cast<float>(screen_.top);
    float sx = inverse.a * fl + inverse.b * ft + inverse.tx;
    float sy = inverse.c * fl + inverse.d * ft + inverse.ty;
    if (clip) {
        sx += static_cast<float>(clip->left);
        sy += static_cast<float>(clip->top);
    }
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        empty_ = true;
        return;
    }
    startX_ = Fixed(sx, kStartLimit);
    startY_ = Fixed(sy, kStartLimit);
    stepXx_ = Fixed(inverse.a, kStepLimit);
    stepXy_ = Fixed(inverse.c, kStepLimit);
    stepYx_ = Fixed(inverse.b, kStepLimit);
    stepYy_ = Fixed(inverse.d, kStepLimit);
}

CPixelRect CTransformedImage::GetCacheArea() const {
    if (!cache_) {
        return {};
    }
    return {built_.left + screen_.left, built_.top + screen_.top, built_.width, built_.height};
}

void CTransformedImage::Build(const CPixelRect& area) {
    DropCache();
    cache_ = std::make_shared<CSurface>();
    if (cache_->Init(area.width, area.height, cacheFormat_, 0)) {
        cache_.reset();
        return;
    }
    ++builds_;
    built_ = area;
    if (!smoothing_ && stepXx_ == 65536 && stepXy_ == 0 && stepYx_ == 0 && stepYy_ == 65536) {
        BuildTranslated(area);
        return;
    }
    const ISurface& image = *image_;
    const bool maskOnAlpha = mask_ && image.GetFormat() != kFormatGrey;
    const bool imageHasAlpha = image.GetFormat() == kFormatRgba;
    const int bpp = image.GetBytesPerPixel();
    const int colourBytes = maskOnAlpha ? 3 : bpp;
    const int64_t right = bounds_.Right();
    const int64_t bottom = bounds_.Bottom();
    // Row addresses are looked up once per build, not per texel.
    std::vector<const uint8_t*> rows(static_cast<size_t>(image.GetHeight()));
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        rows[static_cast<size_t>(y)] = image.GetRow(y);
    }
    auto maskAt = [&](int64_t x, int64_t y) { return maskOnAlpha ? MaskValue(*mask_, x, y) : 0; };
    const int outBpp = cache_->GetBytesPerPixel();

    cache_->Lock();
    // The colour byte count as a constant, so the per-texel loops unroll.
    auto buildRows = [&](auto colourByteCount) {
        constexpr int kBytes = decltype(colourByteCount)::value;
        constexpr int kBpp = kBytes == 1 ? 1 : 4; // grey images have one byte, all others four
        for (int32_t j = 0; j < area.height; ++j) {
            uint8_t* out = cache_->GetRow(j);
            const int64_t cy = int64_t{area.top} + j;
            int64_t sx = startX_ + int64_t{area.left} * stepXx_ + cy * stepYx_;
            int64_t sy = startY_ + int64_t{area.left} * stepXy_ + cy * stepYy_;
            for (int32_t i = 0; i < area.width; ++i, sx += stepXx_, sy += stepXy_, out += outBpp) {
                const int64_t ix = sx >> 16;
                const int64_t iy = sy >> 16;
                if (ix < bounds_.left || ix >= right || iy < bounds_.top || iy >= bottom) {
                    continue; // outside the source: transparent (fresh cache pixels are zero)
                }
                const uint8_t* r0 = rows[static_cast<size_t>(iy)] + ix * kBpp;
                if (smoothing_ && ix + 1 < right && iy + 1 < bottom) {
                    const uint8_t* r1 = rows[static_cast<size_t>(iy + 1)] + ix * kBpp;
                    const int fx = static_cast<int>((sx >> 8) & 255);
                    const int fy = static_cast<int>((sy >> 8) & 255);
                    const int w00 = ((255 - fx) * (256 - fy) >> 8) + 1;
                    const int w10 = (fx * (256 - fy) >> 8) + 1;
                    const int w01 = ((255 - fx) * (fy + 1) >> 8) + 1;
                    const int w11 = (fx * (fy + 1) >> 8) + 1;
                    auto filter = [&](int t00, int t10, int t01, int t11) {
                        return (t00 * w00 >> 8) + (t10 * w10 >> 8) + (t01 * w01 >> 8) + (t11 * w11 >> 8);
                    };
                    for (int k = 0; k < kBytes; ++k) {
                        out[k] = static_cast<uint8_t>(filter(r0[k], r0[kBpp + k], r1[k], r1[kBpp + k]));
                    }
                    if (maskOnAlpha) {
                        const int a =
                            imageHasAlpha ? filter(r0[3], r0[7], r1[3], r1[7]) : filter(255, 255, 255, 255);
                        const int m = filter(maskAt(ix, iy), maskAt(ix + 1, iy), maskAt(ix, iy + 1),
                                             maskAt(ix + 1, iy + 1));
                        out[3] = static_cast<uint8_t>(a * (m + 1) >> 8);
                    }
                } else {
                    for (int k = 0; k < kBytes; ++k) {
                        out[k] = r0[k];
                    }
                    if (maskOnAlpha) {
                        const int a = imageHasAlpha ? r0[3] : 255;
                        out[3] = static_cast<uint8_t>(a * (maskAt(ix, iy) + 1) >> 8);
                    }
                }
            }
        }
    };
    switch (colourBytes) {
    case 4:
        buildRows(std::integral_constant<int, 4>{});
        break;
    case 3:
        buildRows(std::integral_constant<int, 3>{});
        break;
    default:
        buildRows(std::integral_constant<int, 1>{});
        break;
    }
    cache_->Unlock();
}

void CTransformedImage::BuildTranslated(const CPixelRect& area) {
    const ISurface& image = *image_;
    const bool maskOnAlpha = mask_ && image.GetFormat() != kFormatGrey;
    const bool imageHasAlpha = image.GetFormat() == kFormatRgba;
    const int bpp = image.GetBytesPerPixel();
    const int outBpp = cache_->GetBytesPerPixel();
    const int64_t x0 = (startX_ >> 16) + area.left; // source column of the area's first pixel
    const int64_t first = std::clamp<int64_t>(bounds_.left - x0, 0, area.width);
    const int64_t last = std::clamp<int64_t>(bounds_.Right() - x0, first, area.width);
    const int maskBpp = mask_ ? mask_->GetBytesPerPixel() : 1;
    const int maskOffset = maskBpp == 1 ? 0 : 3;
    cache_->Lock();
    for (int32_t j = 0; j < area.height && first < last; ++j) {
        const int64_t iy = (startY_ >> 16) + area.top + j;
        if (iy < bounds_.top || iy >= bounds_.Bottom()) {
            continue; // outside the source: transparent (fresh cache pixels are zero)
        }
        const uint8_t* in = image.GetRow(static_cast<int32_t>(iy)) + (x0 + first) * bpp;
        uint8_t* out = cache_->GetRow(j) + first * outBpp;
        const int64_t count = last - first;
        if (!maskOnAlpha) {
            if (outBpp == bpp) {
                std::memcpy(out, in, static_cast<size_t>(count * bpp));
            } else {
                for (int64_t i = 0; i < count; ++i) {
                    std::memcpy(out + i * outBpp, in + i * bpp, static_cast<size_t>(bpp));
                }
            }
            continue;
        }
        const uint8_t* maskRow = iy < mask_->GetHeight() ? mask_->GetRow(static_cast<int32_t>(iy)) : nullptr;
        const int64_t maskWidth = mask_->GetWidth();
        for (int64_t i = 0; i < count; ++i, in += bpp, out += 4) {
            const int64_t mx = x0 + first + i;
            const int m = maskRow && mx < maskWidth ? maskRow[mx * maskBpp + maskOffset] : 0;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = static_cast<uint8_t>((imageHasAlpha ? in[3] : 255) * (m + 1) >> 8);
        }
    }
    cache_->Unlock();
}

void CTransformedImage::Draw(ISurface& target, int mode, double opacity, uint32_t colourKey) {
    if (!prepared_ || empty_ || !image_ || target.GetBytesPerPixel() != 4) {
        return;
    }
    const int a = BlendOpacity(opacity);
    const CPixelRect bounds{0, 0, target.GetWidth(), target.GetHeight()};
    const CPixelRect area = CPixelRect::Intersect(screen_, bounds);
    if (area.Empty()) {
        return;
    }
    // Only the opaque copy (normal mode, format 1, no mask, full opacity) writes without reading what is
    // under it; drawn untransformed over the whole target it replaces the previous picture.
    const bool opaqueCopy = mode == kLayerNormal && a == 255 && !mask_ && image_->GetFormat() == kFormatRgb;
    NoteBlit(target, !opaqueCopy, opaqueCopy && direct_ && screen_.Contains(bounds));
    if (direct_) {
        // The image is the cache; the blend keeps reads inside it.
        Blit(target, image_, area, area.left - screen_.left, area.top - screen_.top, mode, a, colourKey);
        return;
    }
    // Cache coordinates of the visible part; the screen rectangle may have moved, the grid stays.
    const CPixelRect need =
        CPixelRect::Intersect({area.left - screen_.left, area.top - screen_.top, area.width, area.height},
                              {0, 0, virtualWidth_, virtualHeight_});
    if (need.Empty()) {
        return;
    }
    const uint64_t previousDraw = lastDrawn_;
    lastDrawn_ = budget_ ? budget_->NextDraw() : 0;
    bool keep = true;
    if (!cache_ || !built_.Contains(need)) {
        // Build the whole cache when it is small next to the target, else only what is visible.
        const CPixelRect whole{0, 0, virtualWidth_, virtualHeight_};
        const uint64_t wholePixels =
            static_cast<uint64_t>(virtualWidth_) * static_cast<uint64_t>(virtualHeight_);
        const uint64_t targetPixels =
            static_cast<uint64_t>(target.GetWidth()) * static_cast<uint64_t>(target.GetHeight());
        const bool small = wholePixels <= std::max<uint64_t>(2 * targetPixels, 1u << 20) &&
                           CheckedImageBytes(virtualWidth_, virtualHeight_, 4).has_value();
        Build(small ? whole : need);
        if (!cache_) {
            return;
        }
        // A layer never drawn before competes as the most recently drawn.
        keep = !budget_ || budget_->Admit(this, cache_->GetByteSize(), lastDrawn_,
                                          previousDraw != 0 ? previousDraw : lastDrawn_);
    } else if (budget_) {
        budget_->Touch(this, lastDrawn_);
    }
    Blit(target, cache_, {need.left + screen_.left, need.top + screen_.top, need.width, need.height},
         need.left - built_.left, need.top - built_.top, mode, a, colourKey);
    if (!keep) {
        DropCache(); // over the budget: drawn once, built again next time
    }
}

LayerImageMaker MakeTransformedImages(std::shared_ptr<CTransformedImageBudget> budget) {
    return [budget = std::move(budget)] { return std::make_unique<CTransformedImage>(budget); };
}

} // namespace vordane
