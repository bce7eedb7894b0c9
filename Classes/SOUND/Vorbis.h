#pragma once

#include "SOUND/Sound.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vordane {

// The bytes libvorbisfile reads through its callbacks: a cursor that never leaves [0, size], whatever a
// crafted stream asks for.
struct CVorbisMemory {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t cursor = 0;

    // Like fread: copies whole items of `itemSize` bytes, never past the end; the number of items copied.
    size_t Read(void* out, size_t itemSize, size_t count);
    // whence SEEK_SET, SEEK_CUR or SEEK_END; -1 (and no move) for a target outside [0, size].
    int Seek(int64_t offset, int whence);
    int64_t Tell() const { return static_cast<int64_t>(cursor); }
};

// An Ogg Vorbis file, read into memory once and decoded from there into 16-bit signed little-endian PCM.
class CVorbis : public ISound {
public:
    CVorbis();
    ~CVorbis() override;
    CVorbis(const CVorbis&) = delete;
    CVorbis& operator=(const CVorbis&) = delete;

    bool Open(std::shared_ptr<CFile> file) override;
    int64_t Read(void* buffer, size_t n) override;
    void Rewind() override;
    int32_t GetSampleRate() const override;
    int32_t GetBitsPerSample() const override { return 16; }
    int32_t GetChannels() const override;
    // Samples × channels × 2 as the stream's last granule position claims: reported, never allocated from.
    int64_t GetDataSize() const override;

    // Compressed files above this size are refused: the whole file is held in memory.
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

private:
    struct CStream;
    // Reads `file` and opens a stream on its bytes; null when it is not an Ogg Vorbis file this engine
    // plays (too large, not Vorbis, or a link of more than two channels).
    static std::unique_ptr<CStream> Load(const std::shared_ptr<CFile>& file);
    // At the end of an "_a" file, opens the "_b" file; true when reading goes on there.
    bool ContinueIntoB();
    // Decodes into `out` (at least one frame of the stream's link), as ov_read does; 0 at the end.
    int64_t Decode(uint8_t* out, size_t n);

    std::unique_ptr<CStream> stream_;
    // The frame size of the file first opened, which every read keeps to, also past a chained file.
    int64_t frameBytes_ = 2;
    // Decoded bytes that did not fit the last read (a frame of a link wider than what was left).
    uint8_t carry_[4] = {};
    size_t carryAt_ = 0;
    size_t carryEnd_ = 0;
};

} // namespace vordane
