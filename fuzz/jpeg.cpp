// JPEG decoding from hostile bytes: the first two bytes give the length of the main stream (little-endian),
// the rest after it is the alpha plane. The main stream is also decoded alone and through the file loader.

#include "GRAPHICS/Jpg.h"
#include "GRAPHICS/Surface.h"

#include "GRAPHICS/MemoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vordane;
    if (size < 2) {
        return 0;
    }
    size_t split = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
    data += 2;
    size -= 2;
    if (split > size) {
        split = size;
    }
    CJpg jpg;
    CSurface surface;
    jpg.DecodeJpeg(&surface, data, split, nullptr, 0);
    if (split < size) {
        CSurface withAlpha;
        jpg.DecodeJpeg(&withAlpha, data, split, data + split, size - split);
    }
    CSurface fromFile;
    auto file = OpenMemoryFile(std::string(reinterpret_cast<const char*>(data), split));
    jpg.LoadFromFile(&fromFile, *file);
    return 0;
}
