#pragma once

#include "GRAPHICS/Surface.h"

#include <string>
#include <vector>

namespace vordane {

class CFile;

// Decodes one kind of image file into a surface.
class IGraphicLoader {
public:
    virtual ~IGraphicLoader() = default;
    // Clears `extensions` and fills it with the file extensions the loader claims, in order.
    virtual void GetExtensions(std::vector<std::string>& extensions) const = 0;
    // Decodes the open file into `surface` (Init to the image's size and format). Returns true on failure.
    virtual bool LoadFromFile(ISurface* surface, CFile& file) = 0;
};

} // namespace vordane
