#pragma once

#include "SOUND/Resampler.h"
#include "SOUND/SoundPlayer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vordane {

// The engine's own mixer: every player's buffer, resampled to one output rate and summed into interleaved
// stereo float. An audio device (or a headless clock) pulls it from its own thread; players change what it
// reads under its lock. No device code lives here.
class CMixer {
public:
    using ResamplerFactory = std::function<std::unique_ptr<IResampler>(
        int32_t sourceRate, int32_t sourceChannels, int32_t outputRate)>;

    // One voice of the mix, read by the pulling thread while it holds the mixer's lock.
    class ISource {
    public:
        virtual ~ISource() = default;
        // Whether the mixer plays this source now.
        virtual bool IsActive() const = 0;
        // Linear gain applied to the resampled output.
        virtual float Gain() const = 0;
        // Source frames per second.
        virtual int32_t Rate() const = 0;
        // Writes up to `frames` frames of 16-bit PCM in the source's channels, moving the play cursor; fewer
        // only when the source has ended.
        virtual size_t Produce(int16_t* pcm, size_t frames) = 0;
        virtual IResampler& Resampler() = 0;
    };

    CMixer(int32_t outputRate, ResamplerFactory resamplers);
    CMixer(const CMixer&) = delete;
    CMixer& operator=(const CMixer&) = delete;

    int32_t OutputRate() const { return outputRate_; }
    // Mixes `frames` frames of interleaved stereo float at the output rate into `out`, overwriting it.
    void Pull(float* out, size_t frames);

    // A resampler from a source's format to the output; null when the source's rate cannot be played.
    std::unique_ptr<IResampler> MakeResampler(int32_t sourceRate, int32_t sourceChannels) const;
    // The lock Pull holds while it mixes.
    std::mutex& Mutex() { return mutex_; }
    // A source is registered for as long as it lives; both take the lock.
    void Add(ISource& source);
    void Remove(ISource& source);

private:
    void MixSource(ISource& source, float* out, size_t frames);

    const int32_t outputRate_;
    const ResamplerFactory resamplers_;
    std::mutex mutex_;
    std::vector<ISource*> sources_;
    // Scratch of the pulling thread: one chunk of source PCM and of resampled output.
    std::vector<int16_t> pcm_;
    std::vector<float> resampled_;
};

// Makes players that play through one mixer, which must outlive them.
class CMixSoundFactory : public ISoundPlayerFactory {
public:
    explicit CMixSoundFactory(CMixer& mixer) : mixer_(mixer) {}
    std::shared_ptr<ISoundPlayer> Create() override;

private:
    CMixer& mixer_;
};

} // namespace vordane
