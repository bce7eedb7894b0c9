#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace vordane {

// The --audio-out file: the mixer's stereo float output as a 16-bit PCM WAVE file. The header's sizes
// are written when the file is closed; a file that reaches the format's 4 GiB limit keeps what fits.
class CAudioDump {
public:
    ~CAudioDump();
    // Creates the file (empty apart from the header). False when it cannot be written.
    bool Open(const std::string& path, int32_t rate);
    void Write(const float* samples, size_t frames);
    // Completes the header. False when some of the file could not be written.
    bool Close();

private:
    std::ofstream out_;
    int32_t rate_ = 0;
    uint64_t dataBytes_ = 0;
    bool full_ = false;
};

} // namespace vordane
