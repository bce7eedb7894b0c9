#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vordane {

class CFile;

// A decoder of one sound file into interleaved PCM (8-bit unsigned or 16-bit signed little-endian).
// A file whose base name ends in "_a" continues into the file of the same name ending in "_b".
class ISound {
public:
    virtual ~ISound() = default;
    // Reads the header of `file`, which the sound keeps. Returns true on failure.
    virtual bool Open(std::shared_ptr<CFile> file) = 0;
    // Up to n bytes of PCM, whole frames only; fewer only at the very end. -1 when there is no stream.
    virtual int64_t Read(void* buffer, size_t n) = 0;
    // Back to the first sample of the file open now (the "_b" file once it was reached).
    virtual void Rewind() = 0;
    virtual int32_t GetSampleRate() const = 0;
    virtual int32_t GetBitsPerSample() const = 0;
    virtual int32_t GetChannels() const = 0;
    // The bytes of PCM of the file open now.
    virtual int64_t GetDataSize() const = 0;
};

} // namespace vordane
