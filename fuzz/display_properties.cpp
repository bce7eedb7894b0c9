// Random parameter maps applied to display objects: no value from a script may overflow, convert a
// float out of range or index outside anything, through the setters, the passes or the hit mapping.

#include "DISPLAY/DisplayObject.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vordane;

// Content of a fixed size whose width and height follow the clip, like an image layer.
class CFuzzObject : public CDisplayObject {
public:
    int32_t GetWidth() const override { return GetClip().IsSet() ? GetClip().GetWidth() : 64; }
    int32_t GetHeight() const override { return GetClip().IsSet() ? GetClip().GetHeight() : 48; }
    void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override {
        CMatrix2D inverse = world;
        bool valid = inverse.Invert();
        sink += flags + static_cast<int>(alpha > 1.0f);
        for (int32_t y : {-1, 0, 31, 2147483647}) {
            if (auto hit = HitContentPixel(*this, inverse, valid, y, -y)) {
                sink += hit->GetX() ^ hit->GetY();
            }
        }
        for (auto& child : children) {
            child->Draw(world, alpha);
        }
    }
    void OnUpdate(const CMatrix2D& world, float alpha, int32_t) override {
        for (auto& child : children) {
            child->Update(world, alpha);
        }
    }
    std::vector<std::shared_ptr<CFuzzObject>> children;
    int64_t sink = 0;
};

const char* const kKeys[] = {"left",   "top",      "alpha",    "anchorx", "anchory", "rotate",   "xscale",
                             "yscale", "reversex", "reversey", "visible", "clip",    "layermode"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parent = std::make_shared<CFuzzObject>();
    auto child = std::make_shared<CFuzzObject>();
    parent->children.push_back(child);
    size_t pos = 0;
    // Records: one byte picks target and key, one byte the value length, then the value bytes.
    while (pos + 2 <= size) {
        uint8_t pick = data[pos];
        size_t length = data[pos + 1] % 24;
        pos += 2;
        if (length > size - pos) {
            length = size - pos;
        }
        std::map<std::string, std::string> parameters;
        parameters[kKeys[pick % 13]] = std::string(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        ApplyDisplayProperties((pick & 0x80) ? *parent : *child, parameters);
        if (pick & 0x40) {
            parent->Update(CMatrix2D(), 255.0f);
            parent->Draw(CMatrix2D(), 255.0f);
        }
    }
    parent->Update(CMatrix2D(), 255.0f);
    parent->Draw(CMatrix2D(), 255.0f);
    auto copy = child->Clone(true);
    (void)copy->GetRight();
    (void)copy->GetBottom();
    (void)parent->GetRight();
    (void)CompareChildNames(std::string(reinterpret_cast<const char*>(data), size / 2),
                            std::string(reinterpret_cast<const char*>(data) + size / 2, size - size / 2));
    return 0;
}
