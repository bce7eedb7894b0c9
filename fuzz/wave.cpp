// WAVE decoding of arbitrary bytes: the header either is refused or gives a format the engine plays, and
// reading never yields more bytes than the file holds nor part of a frame.
#include "SOUND/Wave.h"
#include "RESOURCE/File.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The input as an open file, through an anonymous memory file.
class CMemoryFile : public vordane::CFile {
public:
    bool Load(const uint8_t* data, size_t size) {
        const int fd = memfd_create("wave", MFD_CLOEXEC);
        if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) {
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        Attach(fd, "fuzz.wav", 0, size);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = std::make_shared<CMemoryFile>();
    if (!file->Load(data, size)) {
        return 0;
    }
    vordane::CWave wave;
    if (wave.Open(file)) {
        return 0;
    }
    const int64_t frame = int64_t{wave.GetChannels()} * (wave.GetBitsPerSample() / 8);
    if ((wave.GetChannels() != 1 && wave.GetChannels() != 2) || frame <= 0 || wave.GetSampleRate() <= 0 ||
        wave.GetDataSize() > static_cast<int64_t>(size) || wave.GetDataSize() % frame != 0) {
        abort();
    }
    std::vector<uint8_t> buffer(4099);
    int64_t total = 0;
    for (size_t step = 1;; step = step * 3 % 4099 + 1) {
        const int64_t n = wave.Read(buffer.data(), step);
        if (n < 0 || n > static_cast<int64_t>(step) || n % frame != 0) {
            abort();
        }
        if (n == 0 && step >= static_cast<size_t>(frame)) {
            break;
        }
        total += n;
    }
    if (total != wave.GetDataSize()) {
        abort();
    }
    return 0;
}
