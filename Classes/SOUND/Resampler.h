#pragma once

#include <cstddef>
#include <cstdint>

namespace vordane {

// Converts one source's PCM to the mixer's format: interleaved 16-bit signed samples with the source's
// channels (1 or 2) at its rate in, interleaved stereo float at the output rate out. A mono source is heard
// at full level on both sides. 8-bit sources are turned into 16-bit ((x - 128) << 8) before they get here.
class IResampler {
public:
    virtual ~IResampler() = default;
    // Takes `frames` source frames from `in` (none when `frames` is 0) and writes at most `capacity` output
    // frames to `out`; what does not fit stays inside and comes out first at the next call. Returns the
    // output frames written.
    virtual size_t Convert(const int16_t* in, size_t frames, float* out, size_t capacity) = 0;
};

} // namespace vordane
