#include "SOUND/Sdl/SdlAudioDevice.h"

#include <SDL.h>

#include <cstring>

namespace vordane {

CSdlAudioDevice::~CSdlAudioDevice() {
    // Closing waits for a callback in progress, so nothing of this object is used afterwards.
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool CSdlAudioDevice::Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return true;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &CSdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        error = SDL_GetError();
        return true;
    }
    rate_ = have.freq;
    period_ = have.samples;
    return false;
}

void CSdlAudioDevice::Start(Pull pull) {
    // The callback does not run while the device is paused, so setting the function needs no lock.
    pull_ = std::move(pull);
    SDL_PauseAudioDevice(device_, 0);
}

std::string CSdlAudioDevice::DriverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void CSdlAudioDevice::Callback(void* self, uint8_t* stream, int bytes) {
    auto& device = *static_cast<CSdlAudioDevice*>(self);
    const size_t frames = static_cast<size_t>(bytes) / (2 * sizeof(float));
    if (device.pull_) {
        device.pull_(reinterpret_cast<float*>(stream), frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(bytes));
    }
}

} // namespace vordane
