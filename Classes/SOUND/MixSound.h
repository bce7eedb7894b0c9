#pragma once

#include "SOUND/Mixer.h"
#include "SOUND/SoundPlayer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vordane {

class ISound;

// Volume 0..1000 (per mille) in hundredths of a decibel: 1000 and above 0, 0 and below -10000 (silent),
// otherwise log10(v / 1000) * 2000 truncated toward zero (500 gives -602, 1 gives -6000).
int32_t VolumeToMillibels(int32_t volume);
// The linear gain of a level in hundredths of a decibel; -10000 and below are silence.
float MillibelsToGain(int32_t millibels);

// A player on the engine's mixer. Its buffer keeps the sound's own PCM format (8-bit unsigned or 16-bit
// signed, 1 or 2 channels). Static: the whole sound decoded once at Open. Streaming: two halves, refilled
// by Update when the play cursor (counted in source bytes handed to the resampler) reaches offset 0 (refill
// the second half) or the middle (refill the first).
class CMixSound : public ISoundPlayer, public CMixer::ISource {
public:
    // The largest buffer a player makes (about 25 minutes of 44.1 kHz stereo); a static sound is cut there.
    static constexpr size_t kMaxBufferBytes = size_t{256} << 20;

    explicit CMixSound(CMixer& mixer);
    ~CMixSound() override;
    CMixSound(const CMixSound&) = delete;
    CMixSound& operator=(const CMixSound&) = delete;

    bool SetSound(std::shared_ptr<ISound> sound, bool isStatic) override;
    void Release() override;
    void Update() override;
    bool Play(bool loop) override;
    void Stop() override;
    bool IsPlaying() override;
    int32_t GetVolume() const override { return volume_; }
    void SetVolume(int32_t volume) override;
    bool Open(std::shared_ptr<ISound> sound, bool isStatic, int32_t halfMs) override;

    // The volume as the mapping gives it, in hundredths of a decibel.
    int32_t GetMillibels() const { return millibels_; }
    // Bytes of PCM the player holds: the whole sound (static) or both halves (streaming).
    size_t BufferBytes() const { return buffer_.size(); }

    bool IsActive() const override { return active_.load(); }
    float Gain() const override { return gain_.load(std::memory_order_relaxed); }
    int32_t Rate() const override { return rate_; }
    size_t Produce(int16_t* pcm, size_t frames) override;
    IResampler& Resampler() override { return *resampler_; }

private:
    enum class CFill { Filled, Pending, Ended };
    // Reads `bytes` from the sound into `out`: a looping player rewinds and reads on until it is full,
    // anything else is completed with silence (a tail refill when `countTail`). Read's -2 and -1 come back
    // as Pending and Ended.
    CFill Fill(uint8_t* out, size_t bytes, bool countTail);
    // Writes `frames` frames of the buffer from byte `at` as 16-bit PCM.
    void Decode(size_t at, size_t frames, int16_t* pcm) const;

    CMixer& mixer_;

    // Main thread only.
    std::shared_ptr<ISound> sound_;
    int state_ = 0; // 0 stopped, 1 playing once, 2 looping
    int32_t volume_ = 1000;
    int32_t millibels_ = 0;
    int tails_ = 0;
    int pending_ = -1;             // a half whose refill read answered "not ready", retried first
    std::vector<uint8_t> scratch_; // one half, decoded outside the lock

    // Written by the main thread under the mixer's lock; read by the pulling thread under it.
    std::vector<uint8_t> buffer_;
    std::unique_ptr<IResampler> resampler_;
    bool static_ = false;
    bool loop_ = false;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    int32_t bits_ = 0;
    size_t block_ = 1;
    size_t half_ = 0;
    size_t cursor_ = 0;
    // Streaming: whether a half holds data not yet played. A half that has played is never played again
    // before its refill lands: the cursor waits at its start in silence (a stall must not replay old audio).
    bool fresh_[2] = {false, false};
    // The cursor stands at a half's start and has not announced it yet (it does once the half is fresh).
    bool entering_ = false;

    std::atomic<bool> active_{false};
    std::atomic<float> gain_{1.0f};
    // The cursor entered the first half (refill the second) / the second half (refill the first).
    std::atomic<bool> reached_[2] = {false, false};
};

} // namespace vordane
