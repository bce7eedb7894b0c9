/*
 * Writes a 44-byte WAVE header with zero sizes on Open, and appends interleaved stereo floats as
 * little-endian 16-bit samples on each Write. Close seeks back and rewrites the header with the
 * counted data size. The byte count stays a multiple of four, so the data always ends on a whole
 * stereo frame.
 */
#include "APPLICATION/Headless/AudioDump.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vordane {
namespace {

constexpr uint64_t kHeaderBytes = 44;
// The RIFF size field counts everything after itself in 32 bits.
constexpr uint64_t kMaxDataBytes = (0xFFFFFFFFull - (kHeaderBytes - 8)) & ~3ull;

// Appends the low `bytes` bytes of value, least significant first.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

std::string Header(int32_t rate, uint64_t dataBytes) {
    std::string h = "RIFF";
    Put(h, static_cast<uint32_t>(dataBytes + kHeaderBytes - 8), 4);
    h += "WAVEfmt ";
    Put(h, 16, 4);
    Put(h, 1, 2); // PCM
    Put(h, 2, 2); // stereo
    Put(h, static_cast<uint32_t>(rate), 4);
    // Byte rate is two channels of two bytes per frame, so 48000 Hz gives 192000 bytes per second.
    // The block align of 4 and the 16 bits per sample follow.
    Put(h, static_cast<uint32_t>(rate) * 4, 4);
    Put(h, 4, 2);
    Put(h, 16, 2);
    h += "data";
    Put(h, static_cast<uint32_t>(dataBytes), 4);
    return h;
}

} // namespace

CAudioDump::~CAudioDump() {
    if (out_.is_open()) {
        Close();
    }
}

bool CAudioDump::Open(const std::string& path, int32_t rate) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    // The rate goes into the header now; the sizes are patched by Close.
    const std::string header = Header(rate, 0);
    out_.write(header.data(), static_cast<std::streamsize>(header.size()));
    rate_ = rate;
    return static_cast<bool>(out_);
}

void CAudioDump::Write(const float* samples, size_t frames) {
    if (full_) {
        return;
    }
    uint64_t bytes = static_cast<uint64_t>(frames) * 4;
    // Past the limit only the part that fits is written, and every later call writes nothing. The
    // limit and all earlier counts are multiples of four, so the cut falls between frames.
    if (dataBytes_ + bytes > kMaxDataBytes) {
        bytes = kMaxDataBytes - dataBytes_;
        full_ = true;
    }
    std::string pcm;
    pcm.reserve(bytes);
    // bytes / 2 is the number of single samples, two per frame.
    for (size_t i = 0; i < bytes / 2; ++i) {
        const float v = std::clamp(samples[i], -1.0f, 1.0f);
        // Scaling by 32767 maps -1.0 to -32767 and 1.0 to 32767; lrint rounds to the nearest
        // value.
        const auto s = static_cast<int16_t>(std::lrint(v * 32767.0f));
        Put(pcm, static_cast<uint16_t>(s), 2);
    }
    out_.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
    dataBytes_ += bytes;
}

bool CAudioDump::Close() {
    // Overwrites the placeholder header in place; the data after byte 44 is left as written.
    out_.seekp(0);
    const std::string header = Header(rate_, dataBytes_);
    out_.write(header.data(), static_cast<std::streamsize>(header.size()));
    out_.close();
    return !out_.fail();
}

} // namespace vordane
