#pragma once

#include "GRAPHICS/GraphicLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vordane {

// JPEG loader on libjpeg: 3-component images become format 1 (or 2 with an alpha plane taken from a
// second, grey JPEG of the same size), 1-component images format 0. Decoding favours speed (fast integer
// DCT, no fancy upsampling) and writes straight into surface rows. libjpeg errors end the decode through
// a jump buffer, never through C++ exceptions.
class CJpg : public IGraphicLoader {
public:
    CJpg() = default;
    ~CJpg() override = default;

    void GetExtensions(std::vector<std::string>& extensions) const override;
    bool LoadFromFile(ISurface* surface, CFile& file) override;
    // Decodes `data` (and the alpha plane `alpha`, when given) into `surface`. Returns true on failure.
    virtual bool DecodeJpeg(ISurface* surface, const uint8_t* data, size_t length, const uint8_t* alpha,
                            size_t alphaLength);

    // The bytes the alpha scratch buffer holds now (it grows and is reused, never shrunk).
    size_t GetScratchCapacity() const { return scratchCapacity_; }

private:
    std::unique_ptr<uint8_t[]> scratch_;
    size_t scratchCapacity_ = 0;
};

} // namespace vordane
