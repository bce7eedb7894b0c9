#include "SOUND/Vorbis.h"

#include "RESOURCE/File.h"
#include "SOUND/Wave.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace vordane {

// One file's bytes and the decoder state over them. It does not move: the decoder keeps a pointer to
// `memory`.
struct CVorbis::CStream {
    std::shared_ptr<CFile> file;
    std::string bytes;
    CVorbisMemory memory;
    OggVorbis_File vf{};
    bool open = false;  // vf holds a stream to clear
    bool ended = false; // the end, an error or too many holes: nothing more comes until a rewind
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t dataSize = 0;

    CStream() = default;
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    ~CStream() {
        if (open) {
            ov_clear(&vf);
        }
    }
    // Opens the decoder again on the first byte. False when the bytes are not an Ogg Vorbis stream.
    bool Reopen();
};

namespace {

// Gaps in the page sequence that are skipped in a row before the stream counts as broken.
constexpr int kMaxHoles = 64;

size_t ReadCallback(void* out, size_t itemSize, size_t count, void* source) {
    return static_cast<CVorbisMemory*>(source)->Read(out, itemSize, count);
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    return static_cast<CVorbisMemory*>(source)->Seek(offset, whence);
}

long TellCallback(void* source) {
    return static_cast<long>(static_cast<CVorbisMemory*>(source)->Tell());
}

// Closing does nothing: the stream owns the bytes.
const ov_callbacks kCallbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};

} // namespace

size_t CVorbisMemory::Read(void* out, size_t itemSize, size_t count) {
    if (itemSize == 0 || cursor >= size) {
        return 0;
    }
    const size_t items = std::min(count, (size - cursor) / itemSize);
    if (items > 0) {
        std::memcpy(out, data + cursor, items * itemSize);
        cursor += items * itemSize;
    }
    return items;
}

int CVorbisMemory::Seek(int64_t offset, int whence) {
    int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = static_cast<int64_t>(cursor);
        break;
    case SEEK_END:
        base = static_cast<int64_t>(size);
        break;
    default:
        return -1;
    }
    // base + offset within [0, size], tested without forming the sum.
    if (offset < -base || offset > static_cast<int64_t>(size) - base) {
        return -1;
    }
    cursor = static_cast<size_t>(base + offset);
    return 0;
}

bool CVorbis::CStream::Reopen() {
    if (open) {
        ov_clear(&vf);
        open = false;
    }
    memory.cursor = 0;
    ended = false;
    open = ov_open_callbacks(&memory, &vf, nullptr, 0, kCallbacks) == 0;
    return open;
}

CVorbis::CVorbis() = default;
CVorbis::~CVorbis() = default;

std::unique_ptr<CVorbis::CStream> CVorbis::Load(const std::shared_ptr<CFile>& file) {
    if (!file || !file->IsOpen() || file->GetSize() > kMaxFileBytes) {
        return nullptr;
    }
    auto stream = std::make_unique<CStream>();
    if (!file->ReadAll(stream->bytes)) {
        return nullptr;
    }
    stream->memory.data = reinterpret_cast<const uint8_t*>(stream->bytes.data());
    stream->memory.size = stream->bytes.size();
    if (!stream->Reopen()) {
        return nullptr;
    }
    // One or two channels in every link, not only the first: later links are played on in its format.
    const long links = ov_streams(&stream->vf);
    for (long i = 0; i < links; ++i) {
        const vorbis_info* info = ov_info(&stream->vf, static_cast<int>(i));
        if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 || info->rate > INT32_MAX) {
            return nullptr;
        }
    }
    const vorbis_info* info = ov_info(&stream->vf, -1);
    if (!info) {
        return nullptr;
    }
    stream->rate = static_cast<int32_t>(info->rate);
    stream->channels = info->channels;
    // The length comes from the last granule position, which a file can set to anything: it is only
    // reported, in 64 bits.
    const int64_t frame = int64_t{stream->channels} * 2;
    const int64_t samples = std::max<int64_t>(ov_pcm_total(&stream->vf, -1), 0);
    stream->dataSize = samples > INT64_MAX / frame ? INT64_MAX / frame * frame : samples * frame;
    stream->file = file;
    return stream;
}

bool CVorbis::Open(std::shared_ptr<CFile> file) {
    stream_.reset();
    carryAt_ = carryEnd_ = 0;
    stream_ = Load(file);
    if (!stream_) {
        return true;
    }
    frameBytes_ = int64_t{stream_->channels} * 2;
    return false;
}

int64_t CVorbis::Decode(uint8_t* out, size_t n) {
    CStream& stream = *stream_;
    int holes = 0;
    while (!stream.ended) {
        int link = 0;
        const long got = ov_read(&stream.vf, reinterpret_cast<char*>(out),
                                 static_cast<int>(std::min<size_t>(n, INT_MAX)), 0, 2, 1, &link);
        if (got > 0) {
            return got;
        }
        // A hole is a lost page: decoding goes on after it. Any other error ends the stream, as its end does.
        if (got != OV_HOLE || ++holes > kMaxHoles) {
            stream.ended = true;
        }
    }
    return 0;
}

int64_t CVorbis::Read(void* buffer, size_t n) {
    if (!stream_) {
        return -1;
    }
    const int64_t wanted = static_cast<int64_t>(n) - static_cast<int64_t>(n) % frameBytes_;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < wanted) {
        const size_t room = static_cast<size_t>(wanted - total);
        if (carryAt_ < carryEnd_) {
            const size_t take = std::min(room, carryEnd_ - carryAt_);
            std::memcpy(out + total, carry_ + carryAt_, take);
            carryAt_ += take;
            total += static_cast<int64_t>(take);
            continue;
        }
        int64_t got = 0;
        if (room < sizeof carry_) {
            // Less room than a frame of a stereo link: decode a frame aside and hand out what fits.
            got = Decode(carry_, sizeof carry_);
            carryAt_ = 0;
            carryEnd_ = static_cast<size_t>(got);
        } else {
            got = Decode(out + total, room);
            total += got;
        }
        if (got == 0 && !ContinueIntoB()) {
            break;
        }
    }
    // Whole frames of the first file's format, also after a link or a chained file of another format.
    return total - total % frameBytes_;
}

void CVorbis::Rewind() {
    if (!stream_) {
        return;
    }
    carryAt_ = carryEnd_ = 0;
    if (!stream_->Reopen()) {
        stream_.reset();
    }
}

int32_t CVorbis::GetSampleRate() const {
    return stream_ ? stream_->rate : 0;
}

int32_t CVorbis::GetChannels() const {
    return stream_ ? stream_->channels : 0;
}

int64_t CVorbis::GetDataSize() const {
    return stream_ ? stream_->dataSize : 0;
}

bool CVorbis::ContinueIntoB() {
    const std::string next = ChainedSoundName(stream_->file->GetName(), ScriptCharset());
    if (next.empty()) {
        return false;
    }
    std::shared_ptr<CFile> file = stream_->file->Clone(false);
    if (file->Open(next)) {
        return false;
    }
    std::unique_ptr<CStream> chained = Load(file);
    if (!chained) {
        // The "_a" file stays, at its end: the stream ends (a looping player starts it again).
        return false;
    }
    stream_ = std::move(chained);
    return true;
}

} // namespace vordane
