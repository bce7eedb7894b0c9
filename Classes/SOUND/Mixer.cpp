#include "SOUND/Mixer.h"

#include "SOUND/MixSound.h"

#include <algorithm>

namespace vordane {
namespace {

// Output frames mixed per step, and source frames handed to a resampler at once (both channels).
constexpr size_t kChunkFrames = 1024;
constexpr size_t kPcmFrames = 16384;
// Feeds per source and step: the first ones cover the resampler's start-up delay; a source at the highest
// rate the resampler takes needs a few more. A resampler that returns nothing cannot hold the thread.
constexpr int kMaxFeeds = 64;

} // namespace

CMixer::CMixer(int32_t outputRate, ResamplerFactory resamplers)
    : outputRate_(std::max<int32_t>(outputRate, 1)), resamplers_(std::move(resamplers)), pcm_(kPcmFrames * 2),
      resampled_(kChunkFrames * 2) {}

void CMixer::Pull(float* out, size_t frames) {
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard lock(mutex_);
    for (size_t at = 0; at < frames; at += kChunkFrames) {
        const size_t n = std::min(kChunkFrames, frames - at);
        for (ISource* source : sources_) {
            if (source->IsActive()) {
                MixSource(*source, out + at * 2, n);
            }
        }
    }
}

void CMixer::MixSource(ISource& source, float* out, size_t frames) {
    IResampler& resampler = source.Resampler();
    float* resampled = resampled_.data();
    size_t done = resampler.Convert(nullptr, 0, resampled, frames);
    for (int feed = 0; feed < kMaxFeeds && done < frames && source.IsActive(); ++feed) {
        // The source frames that give the missing output, rounded up; the rest stays in the resampler.
        const auto need = static_cast<int64_t>(frames - done) * source.Rate();
        const size_t want =
            std::clamp<size_t>(static_cast<size_t>((need + outputRate_ - 1) / outputRate_), 1, kPcmFrames);
        const size_t got = source.Produce(pcm_.data(), want);
        done += resampler.Convert(pcm_.data(), got, resampled + done * 2, frames - done);
        if (got < want) {
            break;
        }
    }
    const float gain = source.Gain();
    for (size_t i = 0; i < done * 2; ++i) {
        out[i] += gain * resampled[i];
    }
}

std::unique_ptr<IResampler> CMixer::MakeResampler(int32_t sourceRate, int32_t sourceChannels) const {
    return resamplers_ ? resamplers_(sourceRate, sourceChannels, outputRate_) : nullptr;
}

void CMixer::Add(ISource& source) {
    std::lock_guard lock(mutex_);
    sources_.push_back(&source);
}

void CMixer::Remove(ISource& source) {
    std::lock_guard lock(mutex_);
    std::erase(sources_, &source);
}

std::shared_ptr<ISoundPlayer> CMixSoundFactory::Create() {
    return std::make_shared<CMixSound>(mixer_);
}

} // namespace vordane
