// PNG decoding from hostile bytes, streamed and from memory; a decoded image must survive a save and
// reload unchanged.

#include "GRAPHICS/Png.h"
#include "GRAPHICS/Surface.h"

#include "GRAPHICS/MemoryFiles.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vordane;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CPng png;
    {
        auto file = OpenMemoryFile(bytes);
        png.LoadFromFile(nullptr, *file);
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
