#pragma once

#include "DISPLAY/TweenRegistry.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/ScriptServices.h"
#include "SCRIPT/VarTagHost.h"
#include "SOUND/SoundManager.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vordane {

class CMainScript;
class CSoundLoaders;
class ISound;
class ISoundPlayer;
class ISoundPlayerFactory;

// The sound tags and what they play: the music on two players that alternate for cross-fades, the effect
// and voice channels by name, their volume fades (tweens in the engine's registry) and the state a save
// records. The interpreter reaches it as its sound system: the streams are refilled and the volume
// variables applied once per frame, and every initialisation resets it.
class CSoundTags : public std::enable_shared_from_this<CSoundTags>, public ISoundSystem, public IScriptState {
public:
    CSoundTags(std::shared_ptr<CSoundLoaders> loaders, std::shared_ptr<ISoundPlayerFactory> factory);
    CSoundTags(const CSoundTags&) = delete;
    CSoundTags& operator=(const CSoundTags&) = delete;

    bool Splay(CMainScript& script, CScriptBlock& block, bool replaying);     // splay, sfadein
    bool Sxfade(CMainScript& script, CScriptBlock& block, bool replaying);    // sxfade
    bool Sfadeout(CMainScript& script, CScriptBlock& block, bool replaying);  // sfadeout, sstop
    bool Seplay(CMainScript& script, CScriptBlock& block, bool replaying);    // seplay, sefadein
    bool Voice(CMainScript& script, CScriptBlock& block, bool replaying);     // voice
    bool EndVoice(CMainScript& script, CScriptBlock& block, bool replaying);  // /voice
    bool Sefadeout(CMainScript& script, CScriptBlock& block, bool replaying); // sefadeout, sestop

    // ISoundSystem
    bool IsMusicPlaying() override;
    // The named channels in byte order of their names, with their channel volume as the gain.
    std::vector<CSoundChannelInfo> Channels() override;
    void UpdateStreams() override;
    void ApplyVolumes(CVdsVariables& variables) override;

    // IScriptState: both music players stop, the effect channels go with their manager, every fade is
    // cancelled and the saved sound state is emptied.
    void ResetScriptState() override;

    // What a save records: whether music was started (and by which block), and the block of each
    // looping effect channel by name.
    bool SavedMusicPresent() const { return savedMusicPresent_; }
    const CScriptBlock& SavedMusic() const { return savedMusic_; }
    const std::map<std::string, CScriptBlock>& SavedLoops() const { return savedLoops_; }

    // Which music player (0 or 1, in the order the factory made them) is current.
    int CurrentSide() const { return side_; }

private:
    // Opens `sound` on a music player for streaming; a new track starts a new generation of the player.
    bool OpenMusic(int side, std::shared_ptr<ISound> sound);
    // Starts a volume fade on a music player; with `stopAtEnd` the player stops when it completes. The
    // fade belongs to the player's current track: once the player opens another, the fade does nothing.
    void StartMusicFade(int side, int32_t from, int32_t to, int32_t milliseconds, int32_t ease,
                        bool stopAtEnd);
    // Jumps a music player's fade to its end and forgets it.
    void CompleteMusicFade(int side);
    // Starts a volume fade on an effect channel; with `removeAtEnd` the channel is dropped when it
    // completes.
    void StartChannelFade(const std::string& name, CSoundManager::Key key, int32_t from, int32_t to,
                          int32_t milliseconds, bool removeAtEnd);
    // Jumps the running fade of a channel name to its end and forgets it.
    void CompleteChannelFade(const std::string& name);
    void RemoveChannel(const std::string& name);
    static void ReportMissing(CMainScript& script, const CScriptBlock& block);

    std::shared_ptr<CSoundLoaders> loaders_;
    std::shared_ptr<ISoundPlayerFactory> factory_;

    // Music: two players (each keeps the sound open on it), the current one (side_), each one's fade
    // (0: none) and the generation of its track.
    std::array<std::shared_ptr<ISoundPlayer>, 2> music_;
    std::array<CTweenRegistry::Key, 2> musicFades_{};
    std::array<uint64_t, 2> generations_{};
    int side_ = 0;

    // Effects: the channels, the channel of each name and the fade of each name.
    // Shared only so that a fade can hold it weakly: a fade never reaches the channels of a later manager.
    std::shared_ptr<CSoundManager> effects_;
    std::map<std::string, CSoundManager::Key> names_;
    std::map<std::string, CTweenRegistry::Key> channelFades_;

    bool savedMusicPresent_ = false;
    CScriptBlock savedMusic_;
    std::map<std::string, CScriptBlock> savedLoops_;
};

// Registers splay, sfadein, sxfade, sfadeout, sstop, seplay, sefadein, voice, /voice, sefadeout and
// sestop on `tags`, which the interpreter must also have as its sound system.
void RegisterSoundTags(CMainScript& script, const std::shared_ptr<CSoundTags>& tags);

} // namespace vordane
