/*
 * Keeps written bytes as a deque of heap chunks and reads from one shared memory block. Write
 * first fills the spare room of the last chunk, then allocates a new chunk of at least kMinChunk
 * bytes. Prepended bytes and chunks moved in by Append get no room, so later writes always land
 * after them. Flatten copies the chunks in order into one owned block, drops the chunks and
 * rewinds the cursor; SetReadBlock points at caller memory instead. Read, Skip and ReadPointer all
 * check against Remaining, so a cursor set past the end makes them fail.
 */
#include "RESOURCE/BinaryStream.h"

#include <algorithm>
#include <cstring>

namespace vordane {

CBinaryStream::CMemoryInfo::CMemoryInfo(std::vector<uint8_t> owned)
    : storage_(std::move(owned)), data_(storage_.data()), size_(storage_.size()), owned_(true) {}

CBinaryStream::CMemoryInfo::CMemoryInfo(const uint8_t* data, size_t size)
    : data_(data), size_(size), owned_(false) {}

void CBinaryStream::Write(const void* bytes, size_t n, bool prepend) {
    if (n == 0) {
        return;
    }
    const auto* src = static_cast<const uint8_t*>(bytes);
    length_ += n;
    if (prepend) {
        Chunk chunk;
        chunk.data = std::make_unique<uint8_t[]>(n);
        std::memcpy(chunk.data.get(), src, n);
        chunk.fill = n;
        chunks_.push_front(std::move(chunk));
        return;
    }
    if (!chunks_.empty() && chunks_.back().room > 0) {
        Chunk& last = chunks_.back();
        size_t part = std::min(n, last.room);
        std::memcpy(last.data.get() + last.fill, src, part);
        last.fill += part;
        last.room -= part;
        src += part;
        n -= part;
    }
    if (n > 0) {
        Chunk chunk;
        // Writing 10 bytes with no spare room allocates 256 bytes and leaves 246 of room; a
        // 1000-byte write allocates exactly 1000 bytes and leaves none.
        size_t capacity = std::max(n, kMinChunk);
        chunk.data = std::make_unique<uint8_t[]>(capacity);
        std::memcpy(chunk.data.get(), src, n);
        chunk.fill = n;
        chunk.room = capacity - n;
        chunks_.push_back(std::move(chunk));
    }
}

void CBinaryStream::Append(CBinaryStream& other, bool prepend) {
    if (&other == this) {
        return;
    }
    if (prepend) {
        // The appended chunks go first; the last chunk of this stream keeps its room.
        for (auto it = other.chunks_.rbegin(); it != other.chunks_.rend(); ++it) {
            it->room = 0;
            chunks_.push_front(std::move(*it));
        }
    } else {
        if (!chunks_.empty()) {
            chunks_.back().room = 0; // later writes must go after the moved chunks
        }
        for (Chunk& chunk : other.chunks_) {
            chunks_.push_back(std::move(chunk));
        }
    }
    length_ += other.length_;
    other.chunks_.clear();
    other.length_ = 0;
}

std::shared_ptr<const CBinaryStream::CMemoryInfo> CBinaryStream::Flatten() {
    std::vector<uint8_t> bytes;
    bytes.reserve(length_);
    for (const Chunk& chunk : chunks_) {
        bytes.insert(bytes.end(), chunk.data.get(), chunk.data.get() + chunk.fill);
    }
    chunks_.clear();
    length_ = bytes.size();
    readBlock_ = std::make_shared<CMemoryInfo>(std::move(bytes));
    position_ = 0;
    return readBlock_;
}

void CBinaryStream::SetReadBlock(const void* data, size_t n) {
    chunks_.clear();
    length_ = 0;
    position_ = 0;
    readBlock_ = std::make_shared<CMemoryInfo>(static_cast<const uint8_t*>(data), n);
}

size_t CBinaryStream::Remaining() const {
    size_t size = readBlock_ ? readBlock_->Size() : 0;
    // With a 100-byte block, position 40 gives 60 and position 150 gives 0.
    return position_ <= size ? size - position_ : 0;
}

const uint8_t* CBinaryStream::ReadPointer() const {
    return Remaining() > 0 ? readBlock_->Data() + position_ : nullptr;
}

bool CBinaryStream::Read(void* buffer, size_t n) {
    // Written as a subtraction so that a position far past the end can never wrap around.
    if (n > Remaining()) {
        return false;
    }
    // When n is 0, readBlock_ may be null because no block has been set, so it must not be
    // dereferenced.
    if (n > 0) {
        std::memcpy(buffer, readBlock_->Data() + position_, n);
    }
    position_ += n;
    return true;
}

bool CBinaryStream::Skip(size_t n) {
    if (n > Remaining()) {
        return false;
    }
    position_ += n;
    return true;
}

void CBinaryStream::Clear() {
    chunks_.clear();
    readBlock_.reset();
    length_ = 0;
    position_ = 0;
}

} // namespace vordane
