// Ogg Vorbis decoding of arbitrary bytes: the stream either is refused or gives a format the engine plays,
// and reading in steps of any size yields only whole frames and ends.
#include "SOUND/Vorbis.h"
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
        const int fd = memfd_create("vorbis", MFD_CLOEXEC);
        if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) {
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        Attach(fd, "fuzz.ogg", 0, size);
        return true;
    }
};

} // namespace

// libvorbisfile 1.3.7 loses a few bytes of its own when a later link's headers are broken (a serial-number
// list in its link search that its error path does not free); nothing the engine holds can release them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = std::make_shared<CMemoryFile>();
    if (!file->Load(data, size)) {
        return 0;
    }
    vordane::CVorbis vorbis;
    if (vorbis.Open(file)) {
        if (vorbis.Read(nullptr, 0) != -1) {
            abort();
        }
        return 0;
    }
    const int64_t frame = int64_t{vorbis.GetChannels()} * 2;
    if ((frame != 2 && frame != 4) || vorbis.GetBitsPerSample() != 16 || vorbis.GetSampleRate() <= 0 ||
        vorbis.GetDataSize() < 0 || vorbis.GetDataSize() % frame != 0) {
        abort();
    }
    std::vector<uint8_t> buffer(4099);
    // A crafted stream may hold far more samples than bytes: stop after a bounded amount.
    int64_t total = 0;
    for (size_t step = 1; total < (int64_t{1} << 24);) {
        const int64_t n = vorbis.Read(buffer.data(), step);
        if (n < 0 || n > static_cast<int64_t>(step) || n % frame != 0) {
            abort();
        }
        if (n == 0 && step >= static_cast<size_t>(frame)) {
            break;
        }
        total += n;
        step = step * 3 % 4099 + 1;
    }
    vorbis.Rewind();
    if (vorbis.Read(buffer.data(), 0) != 0) {
        abort();
    }
    return 0;
}
