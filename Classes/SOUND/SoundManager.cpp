/*
 * Keeps the playing sound-effect channels in a keyed table. Play loads a file through the loader
 * registry, gives it a new player from the factory and files it under a fresh key. The volume
 * calls store each channel's own volume and hand the player that volume scaled by the master.
 * Stopped channels are dropped only at the next Play.
 */
#include "SOUND/SoundManager.h"

#include "SOUND/Sound.h"
#include "SOUND/SoundLoaders.h"
#include "SOUND/SoundPlayer.h"

#include <algorithm>
#include <utility>

namespace vordane {

int32_t ScaledVolume(int32_t volume, int32_t master) {
    // Example: volume 800 and master 500 give 800 x 500 / 1000 = 400; volume -5 with master 1000
    // gives -5, held to 0.
    const int64_t scaled = static_cast<int64_t>(volume) * master / 1000;
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, 0, 1000));
}

CSoundManager::CSoundManager(std::shared_ptr<CSoundLoaders> loaders,
                             std::shared_ptr<ISoundPlayerFactory> factory)
    : loaders_(std::move(loaders)), factory_(std::move(factory)) {}

std::optional<CSoundManager::Key> CSoundManager::Play(const std::string& file, bool isStatic, bool loop,
                                                      int32_t volume) {
    // After this, keys of finished channels are gone, so IsPlaying reads false and GetVolume -1
    // for them.
    std::erase_if(channels_, [](auto& entry) { return !entry.second.player->IsPlaying(); });
    Channel channel;
    if (loaders_->LoadByName(channel.sound, file)) {
        return std::nullopt;
    }
    channel.player = factory_->Create();
    if (!channel.player || channel.player->SetSound(channel.sound, isStatic)) {
        return std::nullopt;
    }
    channel.player->SetVolume(ScaledVolume(volume, master_));
    if (channel.player->Play(loop)) {
        return std::nullopt;
    }
    // The unscaled volume is kept so that SetMaster can rescale it; a failed start consumes no
    // key.
    channel.volume = volume;
    const Key key = nextKey_++;
    channels_.emplace(key, std::move(channel));
    return key;
}

void CSoundManager::Remove(Key key) {
    channels_.erase(key);
}

bool CSoundManager::IsPlaying(Key key) {
    auto it = channels_.find(key);
    return it != channels_.end() && it->second.player->IsPlaying();
}

int32_t CSoundManager::GetVolume(Key key) const {
    auto it = channels_.find(key);
    return it == channels_.end() ? -1 : it->second.volume;
}

void CSoundManager::SetVolume(Key key, int32_t volume) {
    auto it = channels_.find(key);
    if (it == channels_.end()) {
        return;
    }
    it->second.player->SetVolume(ScaledVolume(volume, master_));
    it->second.volume = volume;
}

void CSoundManager::SetMaster(int32_t volume) {
    master_ = volume;
    for (auto& [key, channel] : channels_) {
        channel.player->SetVolume(ScaledVolume(channel.volume, master_));
    }
}

} // namespace vordane
