#include "SOUND/MixSound.h"

#include "SOUND/Sound.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vordane {
namespace {

// Refills a static sound is read in; the buffer grows as the data comes, never by the size the sound claims.
constexpr size_t kStaticStep = size_t{256} << 10;
// Tail refills (a half completed with silence) after which a streaming player that does not loop stops.
constexpr int kTailRefills = 3;

} // namespace

int32_t VolumeToMillibels(int32_t volume) {
    if (volume >= 1000) {
        return 0;
    }
    if (volume <= 0) {
        return -10000;
    }
    // log10(v) - 3 is log10(v / 1000) without the inexact 0.001: 1 gives exactly -6000, 10 gives -4000.
    return static_cast<int32_t>((std::log10(static_cast<double>(volume)) - 3.0) * 2000.0);
}

float MillibelsToGain(int32_t millibels) {
    return millibels <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

CMixSound::CMixSound(CMixer& mixer) : mixer_(mixer) {
    mixer_.Add(*this);
}

CMixSound::~CMixSound() {
    mixer_.Remove(*this);
}

bool CMixSound::SetSound(std::shared_ptr<ISound> sound, bool isStatic) {
    return Open(std::move(sound), isStatic, 1000);
}

bool CMixSound::Open(std::shared_ptr<ISound> sound, bool isStatic, int32_t halfMs) {
    Release();
    if (!sound) {
        return true;
    }
    const int32_t rate = sound->GetSampleRate();
    const int32_t channels = sound->GetChannels();
    const int32_t bits = sound->GetBitsPerSample();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate <= 0) {
        return true;
    }
    const auto block = static_cast<size_t>(channels * bits / 8);
    const uint8_t silence = bits == 8 ? 0x80 : 0;
    auto resampler = mixer_.MakeResampler(rate, channels);
    if (!resampler) {
        return true;
    }
    std::vector<uint8_t> buffer;
    size_t half = 0;
    if (isStatic) {
        // Up to the size the sound gives (a static intro does not run on into its loop file), read until
        // the data ends; a size that claims gigabytes allocates only what is really there.
        const int64_t claimed = std::clamp<int64_t>(sound->GetDataSize(), 0, kMaxBufferBytes);
        const auto limit = static_cast<size_t>(claimed) / block * block;
        sound->Rewind();
        size_t size = 0;
        while (size < limit) {
            const size_t ask = std::min(kStaticStep, limit - size);
            buffer.resize(size + ask);
            const int64_t got = sound->Read(buffer.data() + size, ask);
            const size_t took = got > 0 ? std::min(static_cast<size_t>(got), ask) : 0;
            size += took;
            if (took < ask) {
                break;
            }
        }
        buffer.resize(size / block * block);
        buffer.shrink_to_fit();
    } else {
        // Average bytes per second below 2^33: a half longer than the cap is refused before the product
        // could overflow.
        const int64_t perSecond = int64_t{rate} * static_cast<int64_t>(block);
        if (halfMs <= 0 || halfMs > static_cast<int64_t>(kMaxBufferBytes / 2) * 1000 / perSecond ||
            sound->GetDataSize() < static_cast<int64_t>(block)) {
            return true;
        }
        half = static_cast<size_t>(halfMs * perSecond / 1000) / block * block;
        buffer.assign(half * 2, silence);
    }
    // No PCM at all (or less than one frame): nothing to play, and a cursor would wrap modulo 0.
    if (buffer.size() < block) {
        return true;
    }
    {
        std::lock_guard lock(mixer_.Mutex());
        buffer_.swap(buffer);
        resampler_.swap(resampler);
        static_ = isStatic;
        rate_ = rate;
        channels_ = channels;
        bits_ = bits;
        block_ = block;
        half_ = half;
        cursor_ = 0;
    }
    scratch_.assign(half, silence);
    sound_ = std::move(sound);
    return false;
}

void CMixSound::Release() {
    std::vector<uint8_t> buffer;
    std::unique_ptr<IResampler> resampler;
    {
        std::lock_guard lock(mixer_.Mutex());
        active_ = false;
        buffer.swap(buffer_);
        resampler.swap(resampler_);
        static_ = false;
        half_ = 0;
        cursor_ = 0;
        fresh_[0] = fresh_[1] = false;
    }
    sound_.reset();
    scratch_.clear();
    state_ = 0;
    tails_ = 0;
    pending_ = -1;
    reached_[0] = reached_[1] = false;
    SetVolume(1000);
}

CMixSound::CFill CMixSound::Fill(uint8_t* out, size_t bytes, bool countTail) {
    const int64_t got = sound_->Read(out, bytes);
    if (got == -1) {
        return CFill::Ended;
    }
    if (got == -2) {
        return CFill::Pending;
    }
    size_t filled = std::min(static_cast<size_t>(std::max<int64_t>(got, 0)), bytes) / block_ * block_;
    while (loop_ && filled < bytes) {
        // Seamless loop, as often as a short sound needs; a sound with nothing after its rewind ends the
        // half in silence instead of spinning here.
        sound_->Rewind();
        const int64_t more = sound_->Read(out + filled, bytes - filled);
        const size_t took =
            std::min(static_cast<size_t>(std::max<int64_t>(more, 0)), bytes - filled) / block_ * block_;
        if (took == 0) {
            break;
        }
        filled += took;
    }
    if (filled < bytes) {
        std::memset(out + filled, bits_ == 8 ? 0x80 : 0, bytes - filled);
        if (!loop_ && countTail) {
            ++tails_;
        }
    }
    return CFill::Filled;
}

bool CMixSound::Play(bool loop) {
    if (!sound_) {
        return true;
    }
    Stop();
    // A new resampler, so that nothing an earlier play left inside it comes out first.
    auto resampler = mixer_.MakeResampler(rate_, channels_);
    if (!resampler) {
        return true;
    }
    {
        std::lock_guard lock(mixer_.Mutex());
        loop_ = loop;
    }
    // A static buffer already holds the whole sound; a stream fills its first half by the refill rule,
    // without counting a tail.
    CFill first = CFill::Filled;
    tails_ = 0;
    if (!static_) {
        sound_->Rewind();
        first = Fill(scratch_.data(), half_, false);
    }
    {
        std::lock_guard lock(mixer_.Mutex());
        resampler_.swap(resampler);
        cursor_ = 0;
        if (!static_) {
            if (first == CFill::Filled) {
                std::memcpy(buffer_.data(), scratch_.data(), half_);
            }
            fresh_[0] = first == CFill::Filled;
            fresh_[1] = false;
            entering_ = !fresh_[0];
        }
        active_ = first != CFill::Ended;
    }
    // Playback begins at offset 0, so the second half is filled at the first Update.
    reached_[0] = !static_ && first == CFill::Filled;
    reached_[1] = false;
    pending_ = first == CFill::Pending ? 0 : -1;
    state_ = loop ? 2 : 1;
    return false;
}

void CMixSound::Stop() {
    state_ = 0;
    {
        std::lock_guard lock(mixer_.Mutex());
        active_ = false;
        cursor_ = 0;
    }
    reached_[0] = reached_[1] = false;
    pending_ = -1;
}

void CMixSound::Update() {
    if (static_ || state_ == 0 || !active_) {
        return;
    }
    int half;
    if (pending_ >= 0) {
        half = pending_;
        pending_ = -1;
    } else if (reached_[0].exchange(false)) {
        half = 1;
    } else if (reached_[1].exchange(false)) {
        half = 0;
    } else {
        return;
    }
    const CFill result = Fill(scratch_.data(), half_, true);
    if (result == CFill::Pending) {
        pending_ = half;
        return;
    }
    {
        std::lock_guard lock(mixer_.Mutex());
        if (result == CFill::Ended) {
            active_ = false;
        } else {
            std::memcpy(buffer_.data() + half * half_, scratch_.data(), half_);
            fresh_[half] = true;
        }
    }
    if (tails_ >= kTailRefills) {
        Stop();
    }
}

bool CMixSound::IsPlaying() {
    if (state_ == 1 && !active_) {
        state_ = 0;
    }
    return state_ != 0;
}

void CMixSound::SetVolume(int32_t volume) {
    volume_ = std::clamp(volume, 0, 1000);
    millibels_ = VolumeToMillibels(volume);
    gain_.store(MillibelsToGain(millibels_), std::memory_order_relaxed);
}

void CMixSound::Decode(size_t at, size_t frames, int16_t* pcm) const {
    const uint8_t* in = buffer_.data() + at;
    const size_t samples = frames * static_cast<size_t>(channels_);
    if (bits_ == 8) {
        for (size_t i = 0; i < samples; ++i) {
            pcm[i] = static_cast<int16_t>((in[i] - 128) * 256);
        }
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(pcm, in, samples * 2);
    } else {
        for (size_t i = 0; i < samples; ++i) {
            pcm[i] = static_cast<int16_t>(in[2 * i] | in[2 * i + 1] << 8);
        }
    }
}

size_t CMixSound::Produce(int16_t* pcm, size_t frames) {
    const auto channels = static_cast<size_t>(channels_);
    size_t produced = 0;
    while (produced < frames) {
        if (static_) {
            if (cursor_ == buffer_.size()) {
                if (!loop_) {
                    break;
                }
                cursor_ = 0;
            }
            const size_t n = std::min(frames - produced, (buffer_.size() - cursor_) / block_);
            Decode(cursor_, n, pcm + produced * channels);
            cursor_ += n * block_;
            produced += n;
            continue;
        }
        const size_t half = cursor_ < half_ ? 0 : 1;
        if (!fresh_[half]) {
            // Its refill has not landed: silence, the cursor held at the half's start.
            std::fill(pcm + produced * channels, pcm + frames * channels, int16_t{0});
            entering_ = true;
            produced = frames;
            break;
        }
        if (entering_) {
            entering_ = false;
            reached_[half] = true;
        }
        const size_t end = (half + 1) * half_;
        const size_t n = std::min(frames - produced, (end - cursor_) / block_);
        Decode(cursor_, n, pcm + produced * channels);
        cursor_ += n * block_;
        produced += n;
        if (cursor_ == end) {
            // Offset 0 or the middle reached: announced now when the next half is fresh, else once its
            // refill lands, so a late refill can never be taken for the half after it.
            fresh_[half] = false;
            cursor_ = end % (2 * half_);
            const size_t next = 1 - half;
            entering_ = !fresh_[next];
            if (fresh_[next]) {
                reached_[next] = true;
            }
        }
    }
    // A static once-player stops as its last frame goes to the resampler.
    if (static_ && !loop_ && cursor_ == buffer_.size()) {
        active_ = false;
    }
    return produced;
}

} // namespace vordane
