#pragma once

#include "TEXT/FontRenderer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace vordane {

// The process-wide glyph images and the atlases they are packed into: every distinct glyph is drawn once
// and then only blitted. Atlases are shared by size class (size / 8). All atlas memory counts against
// one budget; when a new surface would pass it, the cache and the atlas table are emptied and glyphs are
// drawn again on demand (images already handed out keep their surfaces through their shared pointers).
class CGlyphCache {
public:
    static constexpr int32_t kAtlasSide = 512;
    // A glyph image larger than this on either side is not made at all.
    static constexpr int32_t kMaxGlyphSide = 1024;
    static constexpr uint64_t kDefaultBudget = 64ull * 1024 * 1024;

    // Everything that changes a glyph's pixels: the face, size and code, the three colours and the
    // style flags of CFontRenderer (bold to pre-rendered).
    struct CKey {
        std::string face;
        uint8_t size = 0;
        uint16_t code = 0;
        uint32_t color = 0;
        uint32_t shadowColor = 0;
        uint32_t outlineColor = 0;
        uint32_t flags = 0;
        bool operator==(const CKey&) const = default;
    };

    explicit CGlyphCache(uint64_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}
    CGlyphCache(const CGlyphCache&) = delete;
    CGlyphCache& operator=(const CGlyphCache&) = delete;

    // The cached image of `key`, or null.
    const CFontRenderer::CClippedSurface* Find(const CKey& key) const;
    void Insert(const CKey& key, const CFontRenderer::CClippedSurface& image);

    // A fresh, cleared width x height rectangle for a glyph of pixel size `size`: from the atlas of its
    // size class, or on a surface of its own when it is larger than an atlas. Empty when a side is below
    // 1 or above kMaxGlyphSide, or no surface can be made. `factory` makes the surfaces of an atlas
    // created by this call.
    CFontRenderer::CClippedSurface Allocate(uint8_t size, int32_t width, int32_t height,
                                            const std::shared_ptr<ISurfaceFactory>& factory);

    // Bytes of every atlas surface (and own glyph surface) made since the last clear.
    uint64_t AtlasBytes() const { return bytes_; }
    uint64_t Budget() const { return budget_; }
    size_t GlyphCount() const { return glyphs_.size(); }
    size_t AtlasCount() const { return atlases_.size(); }
    // Forgets every glyph and atlas.
    void Clear();

private:
    struct CKeyHash {
        size_t operator()(const CKey& key) const;
    };

    // Empties everything when `bytes` more would pass the budget.
    void MakeRoom(uint64_t bytes);

    uint64_t budget_;
    uint64_t bytes_ = 0;
    std::unordered_map<CKey, CFontRenderer::CClippedSurface, CKeyHash> glyphs_;
    std::unordered_map<int32_t, std::unique_ptr<CFontRenderer::CAtlas>> atlases_;
};

} // namespace vordane
