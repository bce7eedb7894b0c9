// PNG decoding from hostile bytes, streamed and from memory; a decoded image must survive a save and
// reload unchanged.

#include "GRAPHICS/Png.h"
#include "GRAPHICS/Surface.h"

#include "GRAPHICS/MemoryFiles.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

// Mutated bytes almost never keep valid chunk CRCs, and libpng stops at the first bad one; so the CRC of
// every complete chunk is recomputed, letting mutations reach the code behind the check.
void FixChunkCrcs(std::string& bytes) {
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        auto* p = reinterpret_cast<uint8_t*>(bytes.data()) + at;
        const size_t length = size_t{p[0]} << 24 | size_t{p[1]} << 16 | size_t{p[2]} << 8 | p[3];
        if (length > bytes.size() - at - 12) {
            break;
        }
        const uLong crc = crc32(0, p + 4, static_cast<uInt>(length + 4));
        uint8_t* c = p + 8 + length;
        c[0] = static_cast<uint8_t>(crc >> 24);
        c[1] = static_cast<uint8_t>(crc >> 16);
        c[2] = static_cast<uint8_t>(crc >> 8);
        c[3] = static_cast<uint8_t>(crc);
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vordane;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) {
        FixChunkCrcs(bytes); // half the inputs keep their bytes exactly, the other half get valid CRCs
    }
    CPng png;
    {
        auto file = OpenMemoryFile(bytes);
        png.LoadFromFile(nullptr, *file);
    }
    // Images up to the engine's limit (512 MiB) are legal, but decoding one under the sanitizers takes longer
    // than the fuzzer's timeout; such headers only go through the metadata read above.
    if (size >= 24) {
        const uint64_t width =
            uint64_t{data[16]} << 24 | uint64_t{data[17]} << 16 | uint64_t{data[18]} << 8 | data[19];
        const uint64_t height =
            uint64_t{data[20]} << 24 | uint64_t{data[21]} << 16 | uint64_t{data[22]} << 8 | data[23];
        if (width * height > (uint64_t{1} << 22)) {
            return 0;
        }
    }
    for (bool inMemory : {false, true}) {
        png.SetReadInMemory(inMemory);
        CSurface surface;
        auto file = OpenMemoryFile(bytes);
        if (png.LoadFromFile(&surface, *file)) {
            continue;
        }
        std::string saved;
        if (surface.GetWidth() == 0 || png.Save(surface, saved, 1)) {
            continue;
        }
        CSurface back;
        auto again = OpenMemoryFile(saved);
        if (png.LoadFromFile(&back, *again) || back.GetFormat() != surface.GetFormat() ||
            back.GetWidth() != surface.GetWidth() || back.GetHeight() != surface.GetHeight()) {
            std::abort();
        }
        for (int32_t y = 0; y < surface.GetHeight(); ++y) {
            if (std::memcmp(back.GetRow(y), surface.GetRow(y), static_cast<size_t>(surface.GetPitch())) !=
                0) {
                std::abort();
            }
        }
    }
    return 0;
}
