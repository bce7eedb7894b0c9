#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vordane {

// The audio output: one SDL device in stereo 32-bit float, whose callback pulls the mixer. SDL may give
// another rate or period than asked for; the device keeps what it got.
class CSdlAudioDevice {
public:
    // Fills `frames` interleaved stereo frames; runs on SDL's audio thread.
    using Pull = std::function<void(float* out, size_t frames)>;

    CSdlAudioDevice() = default;
    ~CSdlAudioDevice();
    CSdlAudioDevice(const CSdlAudioDevice&) = delete;
    CSdlAudioDevice& operator=(const CSdlAudioDevice&) = delete;

    // Opens the default device, paused. True on failure, with SDL's reason in `error`.
    bool Open(std::string& error);
    // Starts the callback; `pull` must stay valid until the device is destroyed.
    void Start(Pull pull);
    int32_t Rate() const { return rate_; }
    // Frames per callback.
    int32_t PeriodFrames() const { return period_; }
    // The name of the SDL driver in use ("pulseaudio", "alsa", "disk", ...).
    std::string DriverName() const;

private:
    static void Callback(void* self, uint8_t* stream, int bytes);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    int32_t rate_ = 0;
    int32_t period_ = 0;
    Pull pull_;
};

} // namespace vordane
