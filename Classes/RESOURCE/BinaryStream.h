#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace vordane {

// The byte container under the serialiser: a chain of write chunks that never move once written, and a
// read cursor over one memory block. Reads are all-or-nothing: a read that does not fit copies nothing.
class CBinaryStream {
public:
    // One memory block: either owned bytes or a view of memory the caller keeps alive.
    class CMemoryInfo {
    public:
        explicit CMemoryInfo(std::vector<uint8_t> owned);
        CMemoryInfo(const uint8_t* data, size_t size);
        virtual ~CMemoryInfo() = default;

        const uint8_t* Data() const { return data_; }
        size_t Size() const { return size_; }
        bool Owned() const { return owned_; }
        std::span<const uint8_t> Bytes() const { return {data_, size_}; }

    private:
        std::vector<uint8_t> storage_;
        const uint8_t* data_;
        size_t size_;
        bool owned_;
    };

    CBinaryStream() = default;
    virtual ~CBinaryStream() = default;
    CBinaryStream(const CBinaryStream&) = delete;
    CBinaryStream& operator=(const CBinaryStream&) = delete;

    // Appends n bytes, or with `prepend` puts them in a new chunk before all others.
    void Write(const void* bytes, size_t n, bool prepend = false);
    // Moves every chunk of `other` to the end (or the front) of this stream and empties `other`.
    void Append(CBinaryStream& other, bool prepend = false);
    // One owned block with all chunks in order; it becomes the read block. Empty streams give an empty block.
    std::shared_ptr<const CMemoryInfo> Flatten();
    // Discards everything and reads from `data`, which must outlive the reads.
    void SetReadBlock(const void* data, size_t n);
    // Copies n bytes and advances when they are all there; otherwise copies nothing and returns false.
    bool Read(void* buffer, size_t n);
    // Advances over n bytes when they are all there.
    bool Skip(size_t n);
    // Empties the stream (write chunks and read block).
    void Clear();

    // Bytes written so far.
    size_t GetLength() const { return length_; }
    // The read position; may be set anywhere, reads past the end then fail.
    size_t GetPosition() const { return position_; }
    void SetPosition(size_t position) { position_ = position; }
    // Bytes between the read position and the end of the read block (0 when the position is past it).
    size_t Remaining() const;
    // The read block's first unread byte (valid for Remaining() bytes).
    const uint8_t* ReadPointer() const;

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        size_t fill = 0;
        size_t room = 0;
    };
    static constexpr size_t kMinChunk = 256;

    std::deque<Chunk> chunks_;
    std::shared_ptr<const CMemoryInfo> readBlock_;
    size_t length_ = 0;
    size_t position_ = 0;
};

} // namespace vordane
