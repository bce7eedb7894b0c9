/*
 * Stores drawn glyph images by key and cuts new glyph rectangles from shared atlases, one per size
 * class, or from surfaces of their own for glyphs larger than an atlas. Allocate charges each new
 * surface to the budget through MakeRoom, which empties both maps together, so a pointer from Find
 * is good only until the next Allocate or Clear.
 */
#include "TEXT/GlyphCache.h"

#include <functional>

namespace vordane {

size_t CGlyphCache::CKeyHash::operator()(const CKey& key) const {
    size_t h = std::hash<std::string>()(key.face);
    auto mix = [&h](uint64_t v) {
        h ^= std::hash<uint64_t>()(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    };
    // The packed fields never overlap: size 24 and code 0x3042 give 0x183042.
    mix(uint64_t{key.size} << 16 | key.code);
    mix(uint64_t{key.color} << 32 | key.shadowColor);
    mix(uint64_t{key.outlineColor} << 32 | key.flags);
    return h;
}

const CFontRenderer::CClippedSurface* CGlyphCache::Find(const CKey& key) const {
    auto it = glyphs_.find(key);
    return it == glyphs_.end() ? nullptr : &it->second;
}

void CGlyphCache::Insert(const CKey& key, const CFontRenderer::CClippedSurface& image) {
    glyphs_[key] = image;
}

void CGlyphCache::Clear() {
    glyphs_.clear();
    atlases_.clear();
    bytes_ = 0;
}

void CGlyphCache::MakeRoom(uint64_t bytes) {
    // A request of 0 bytes never clears; with the default budget exactly 64 atlas surfaces of 1
    // MiB fit.
    if (bytes > 0 && bytes_ + bytes > budget_) {
        Clear();
    }
}

CFontRenderer::CClippedSurface CGlyphCache::Allocate(uint8_t size, int32_t width, int32_t height,
                                                     const std::shared_ptr<ISurfaceFactory>& factory) {
    if (width < 1 || height < 1 || width > kMaxGlyphSide || height > kMaxGlyphSide) {
        return {};
    }
    if (width > kAtlasSide || height > kAtlasSide) {
        // Too large to share an atlas: the glyph gets a surface of its own.
        MakeRoom(uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
        std::shared_ptr<ISurface> surface = factory->CreateSurface();
        // A nonzero Init result is a failure; the budget is charged with the surface's real size
        // only on success.
        if (!surface || surface->Init(width, height, kFormatRgba, 0)) {
            return {};
        }
        bytes_ += surface->GetByteSize();
        return {surface, {0, 0, width, height}};
    }
    // Sizes 0 to 7 share class 0, size 24 falls in class 3, and 255 in class 31.
    const int32_t sizeClass = size / 8;
    auto it = atlases_.find(sizeClass);
    constexpr uint64_t kAtlasBytes = uint64_t{4} * kAtlasSide * kAtlasSide;
    MakeRoom(it == atlases_.end() || it->second->NeedsNewSurface(width, height) ? kAtlasBytes : 0);
    // Looked up again because MakeRoom may have cleared the table and destroyed the atlas the
    // first iterator pointed to.
    it = atlases_.find(sizeClass);
    if (it == atlases_.end()) {
        auto atlas = std::make_unique<CFontRenderer::CAtlas>(factory, kAtlasSide, kAtlasSide);
        bytes_ += atlas->ByteSize();
        it = atlases_.emplace(sizeClass, std::move(atlas)).first;
    }
    CFontRenderer::CAtlas& atlas = *it->second;
    const uint64_t before = atlas.ByteSize();
    CFontRenderer::CClippedSurface image = atlas.Allocate(width, height);
    // Only the change in the atlas's byte size is charged, so reusing space already counted adds
    // nothing.
    bytes_ += atlas.ByteSize() - before;
    return image;
}

} // namespace vordane
