#include "SOUND/Wave.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/File.h"

#include <algorithm>
#include <cstring>

namespace vordane {
namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool ReadAt(CFile& file, int64_t offset, void* buffer, size_t n) {
    return file.Seek(offset, 0) == 0 && file.Tell() == offset && file.Read(buffer, n) == n;
}

// Whether the four bytes at `offset` look like a chunk id (printable ASCII).
bool PlausibleId(CFile& file, int64_t offset) {
    uint8_t id[4];
    if (offset + 4 > file.GetSize() || !ReadAt(file, offset, id, 4)) {
        return false;
    }
    return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// Where the chunk after one whose body starts at `body` with `size` bytes begins: after its pad byte,
// unless only the unpadded place holds a chunk id (writers that leave the pad out).
int64_t NextChunk(CFile& file, int64_t body, uint32_t size) {
    const int64_t end = body + int64_t{size};
    if ((size & 1) != 0 && !PlausibleId(file, end + 1) && PlausibleId(file, end)) {
        return end;
    }
    return end + (size & 1);
}

// Walks the chunks from `at` to the one named `id`; its size and body offset. Sizes are taken in 64 bits
// and a chunk that ends past the file ends the walk, so a hostile size can neither loop nor misparse.
bool FindChunk(CFile& file, int64_t at, const char* id, uint32_t& size, int64_t& body) {
    const int64_t fileSize = file.GetSize();
    for (;;) {
        uint8_t header[8];
        if (at + 8 > fileSize || !ReadAt(file, at, header, 8)) {
            return false;
        }
        size = Le32(header + 4);
        body = at + 8;
        if (std::memcmp(header, id, 4) == 0) {
            return true;
        }
        at = NextChunk(file, body, size);
        if (at > fileSize) {
            return false;
        }
    }
}

} // namespace

bool CWave::Parse(const std::shared_ptr<CFile>& file, CState& out) {
    if (!file || !file->IsOpen()) {
        return false;
    }
    uint8_t riff[12];
    if (!ReadAt(*file, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return false;
    }
    uint32_t size = 0;
    int64_t body = 0;
    uint8_t fmt[16];
    if (!FindChunk(*file, 12, "fmt ", size, body) || size < 16 || !ReadAt(*file, body, fmt, 16)) {
        return false;
    }
    const uint16_t tag = Le16(fmt);
    const uint16_t channels = Le16(fmt + 2);
    const uint32_t rate = Le32(fmt + 4);
    const uint32_t average = Le32(fmt + 8);
    const uint16_t align = Le16(fmt + 12);
    const uint16_t bits = Le16(fmt + 14);
    // Only 8 and 16 bits: other depths pass the consistency checks (0 makes frames of no bytes).
    if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
        uint64_t{average} != uint64_t{channels} * rate * (bits / 8) || align != channels * (bits / 8)) {
        return false;
    }
    const int64_t afterFormat = NextChunk(*file, body, size);
    if (afterFormat > file->GetSize() || !FindChunk(*file, afterFormat, "data", size, body)) {
        return false;
    }
    // The data ends with the file, in whole frames.
    int64_t data = std::min<int64_t>(size, file->GetSize() - body);
    data -= data % align;
    out.file = file;
    out.open = true;
    out.rate = static_cast<int32_t>(std::min<uint32_t>(rate, INT32_MAX));
    out.bits = bits;
    out.channels = channels;
    out.dataSize = data;
    out.dataStart = body;
    out.position = 0;
    return file->Seek(body, 0) == 0;
}

bool CWave::Open(std::shared_ptr<CFile> file) {
    CState state;
    if (!Parse(file, state)) {
        state_ = CState();
        return true;
    }
    state_ = std::move(state);
    frameBytes_ = int64_t{state_.channels} * (state_.bits / 8);
    return false;
}

int64_t CWave::Read(void* buffer, size_t n) {
    if (!state_.open) {
        return 0;
    }
    const int64_t wanted = static_cast<int64_t>(n) - static_cast<int64_t>(n) % frameBytes_;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < wanted) {
        const int64_t part = std::min(wanted - total, state_.dataSize - state_.position);
        if (part > 0) {
            if (state_.file->Seek(state_.dataStart + state_.position, 0) != 0) {
                break;
            }
            const int64_t got =
                static_cast<int64_t>(state_.file->Read(out + total, static_cast<size_t>(part)));
            state_.position += got;
            total += got;
            if (got < part) {
                break; // the file could not give what its size promised
            }
        }
        if (state_.position >= state_.dataSize && (total >= wanted || !ContinueIntoB())) {
            break;
        }
    }
    // Whole frames of the first file's format, also after a chained file of another format.
    return total - total % frameBytes_;
}

void CWave::Rewind() {
    if (state_.open) {
        state_.position = 0;
        state_.file->Seek(state_.dataStart, 0);
    }
}

bool CWave::ContinueIntoB() {
    const std::string next = ChainedSoundName(state_.file->GetName(), ScriptCharset());
    if (next.empty()) {
        return false;
    }
    std::shared_ptr<CFile> file = state_.file->Clone(false);
    if (file->Open(next)) {
        return false;
    }
    CState chained;
    if (!Parse(file, chained)) {
        // The "_a" file stays, at its end: the stream ends (a looping player starts it again).
        return false;
    }
    state_ = std::move(chained);
    return true;
}

std::string ChainedSoundName(const std::string& name, int charset) {
    // The extension starts at the last "." after the last separator; the base must end in "_a" where "_"
    // is a character of its own, not the trail byte of a double-byte one.
    const char* const begin = name.data();
    const char* const end = begin + name.size();
    size_t baseEnd = name.size();
    for (const char* p = begin; p < end; p += CharLen(p, end, charset)) {
        if (*p == '/' || *p == '\\') {
            baseEnd = name.size();
        } else if (*p == '.') {
            baseEnd = static_cast<size_t>(p - begin);
        }
    }
    if (baseEnd < 2 || name[baseEnd - 1] != 'a') {
        return {};
    }
    for (const char* p = begin; p < begin + baseEnd; p += CharLen(p, end, charset)) {
        if (static_cast<size_t>(p - begin) == baseEnd - 2) {
            if (*p != '_') {
                break;
            }
            std::string next = name;
            next[baseEnd - 1] = 'b';
            return next;
        }
    }
    return {};
}

} // namespace vordane
