#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace vordane {

class CSoundLoaders;
class ISound;
class ISoundPlayer;
class ISoundPlayerFactory;

// The sound-effect channels: a table of independent players, each with its own volume, all scaled by
// one master volume. Volumes are per mille; a player gets channel volume x master / 1000.
class CSoundManager {
public:
    // A channel's handle. Keys come from a counter and are never reused by one manager.
    using Key = uint64_t;

    CSoundManager(std::shared_ptr<CSoundLoaders> loaders, std::shared_ptr<ISoundPlayerFactory> factory);

    // Drops the channels that have stopped, then loads `file`, opens it on a new player (`isStatic`: the
    // whole sound in one buffer) at `volume` and starts it. None when the file cannot be loaded or the
    // player refuses it.
    std::optional<Key> Play(const std::string& file, bool isStatic, bool loop, int32_t volume);
    // Drops the channel; its player stops with it. Nothing for a key not in the table.
    void Remove(Key key);
    // False for a key not in the table.
    bool IsPlaying(Key key);
    // The channel volume; -1 for a key not in the table.
    int32_t GetVolume(Key key) const;
    // Nothing for a key not in the table.
    void SetVolume(Key key, int32_t volume);
    void SetMaster(int32_t volume);
    int32_t GetMaster() const { return master_; }
    size_t Count() const { return channels_.size(); }

private:
    struct Channel {
        std::shared_ptr<ISound> sound;
        std::shared_ptr<ISoundPlayer> player;
        int32_t volume = 1000;
    };

    std::shared_ptr<CSoundLoaders> loaders_;
    std::shared_ptr<ISoundPlayerFactory> factory_;
    int32_t master_ = 1000;
    Key nextKey_ = 1;
    std::unordered_map<Key, Channel> channels_;
};

// volume x master / 1000 for a player: scripts may set either to any integer, so the product is taken in
// 64 bits and the result held to 0..1000.
int32_t ScaledVolume(int32_t volume, int32_t master);

} // namespace vordane
