#pragma once

#include <cstdint>
#include <memory>

namespace vordane {

class ISound;

// Plays one decoded sound at a time, either static (the whole sound decoded into one buffer: effects and
// voices) or streaming (a ring of two halves refilled by Update once per frame: music). Volumes are per
// mille of full volume. Every operation runs on the main thread.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Open with halves of 1000 ms. True on failure.
    virtual bool SetSound(std::shared_ptr<ISound> sound, bool isStatic) = 0;
    // Drops the sound and its buffer; the player is then stopped with volume 1000.
    virtual void Release() = 0;
    // Streaming refill; called once per frame.
    virtual void Update() = 0;
    // Starts from the first sample. True on failure.
    virtual bool Play(bool loop) = 0;
    // Stops and rewinds.
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual int32_t GetVolume() const = 0;
    // Clamped to 0..1000.
    virtual void SetVolume(int32_t volume) = 0;
    // Opens `sound` with streaming halves of `halfMs` milliseconds. True on failure.
    virtual bool Open(std::shared_ptr<ISound> sound, bool isStatic, int32_t halfMs) = 0;
};

class ISoundPlayerFactory {
public:
    virtual ~ISoundPlayerFactory() = default;
    virtual std::shared_ptr<ISoundPlayer> Create() = 0;
};

} // namespace vordane
