#pragma once

#include "SOUND/Sound.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vordane {

// A RIFF WAVE file of uncompressed PCM: 8-bit unsigned or 16-bit signed, mono or stereo, read from the
// file as it is played.
class CWave : public ISound {
public:
    bool Open(std::shared_ptr<CFile> file) override;
    int64_t Read(void* buffer, size_t n) override;
    void Rewind() override;
    int32_t GetSampleRate() const override { return state_.rate; }
    int32_t GetBitsPerSample() const override { return state_.bits; }
    int32_t GetChannels() const override { return state_.channels; }
    int64_t GetDataSize() const override { return state_.dataSize; }

private:
    struct CState {
        std::shared_ptr<CFile> file;
        bool open = false;
        int32_t rate = 0;
        int32_t bits = 0;
        int32_t channels = 0;
        int64_t dataSize = 0;
        int64_t dataStart = 0;
        int64_t position = 0;
    };
    // Parses the header into a new state; false when the file is not a WAVE file this engine plays.
    static bool Parse(const std::shared_ptr<CFile>& file, CState& out);
    // At the end of an "_a" file, opens the "_b" file; true when reading goes on there.
    bool ContinueIntoB();

    CState state_;
    // The frame size of the file first opened, which every read keeps to, also past a chained file.
    int64_t frameBytes_ = 1;
};

// The name of the file that follows `name` ("x_a.wav" -> "x_b.wav"), empty when there is none. The "_" must
// be a character of its own in the script's charset (it can be a Shift_JIS trail byte).
std::string ChainedSoundName(const std::string& name, int charset);

} // namespace vordane
