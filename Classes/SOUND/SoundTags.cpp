/*
 * Carries out the script's sound tags. Music alternates between two streaming players: a
 * cross-fade opens the new track on the idle side and fades both, and a per-player generation,
 * bumped by every new track, lets a fade's callbacks ignore a player that moved on. Effects and
 * voices play on CSoundManager channels looked up by tag id, with fades tracked per id in the
 * engine's tween registry. Each frame the streams are refilled and ApplyVolumes pushes the volume
 * variables to whatever no fade controls.
 */
#include "SOUND/SoundTags.h"

#include "APPLICATION/EngineContext.h"
#include "DISPLAY/Easing.h"
#include "DISPLAY/LayerMessages.h"
#include "DISPLAY/Tween.h"
#include "SCRIPT/MainScript.h"
#include "SCRIPT/VdsVariables.h"
#include "SOUND/Sound.h"
#include "SOUND/SoundLoaders.h"
#include "SOUND/SoundPlayer.h"

#include <utility>

namespace vordane {
namespace {

CTweenRegistry& Registry() {
    return EngineContext::Instance().TweenRegistry();
}

// Fades never reach 0: a fade-in starts at volume 1 (-60 dB) and a fade-out ends there, then stops.
constexpr int32_t kFadeFloor = 1;

} // namespace

// loaders_ and factory_ are declared first, so they are already set when music_ and effects_ use
// them.
CSoundTags::CSoundTags(std::shared_ptr<CSoundLoaders> loaders, std::shared_ptr<ISoundPlayerFactory> factory)
    : loaders_(std::move(loaders)),
      factory_(std::move(factory)), music_{factory_->Create(), factory_->Create()},
      effects_(std::make_shared<CSoundManager>(loaders_, factory_)) {}

void CSoundTags::ReportMissing(CMainScript& script, const CScriptBlock& block) {
    script.Report(1, "%s(%d): [%s file=\"%s\"] " VORDANE_MSG_FILE_NOT_LOADED,
                  script.CurrentFileName().c_str(), block.line, block.command.c_str(),
                  block.parameters.Text("file").c_str());
}

bool CSoundTags::OpenMusic(int side, std::shared_ptr<ISound> sound) {
    // The generation is bumped even when SetSound then fails, so fades of the previous track stop
    // acting on this player either way.
    ++generations_[side];
    return music_[side]->SetSound(std::move(sound), false);
}

void CSoundTags::StartMusicFade(int side, int32_t from, int32_t to, int32_t milliseconds, int32_t ease,
                                bool stopAtEnd) {
    // Once the tags are gone or the side has opened another track, the setter returns false and
    // leaves the player alone.
    std::weak_ptr<CSoundTags> self = weak_from_this();
    const uint64_t generation = generations_[side];
    auto tween = std::make_unique<TTween<int>>(
        [self, side, generation](int volume) {
            std::shared_ptr<CSoundTags> tags = self.lock();
            if (!tags || tags->generations_[side] != generation) {
                return false;
            }
            tags->music_[side]->SetVolume(volume);
            return true;
        },
        from, to, milliseconds);
    tween->SetEase(ease);
    if (stopAtEnd) {
        tween->SetCompletionAction([self, side, generation] {
            std::shared_ptr<CSoundTags> tags = self.lock();
            if (tags && tags->generations_[side] == generation) {
                tags->music_[side]->Stop();
            }
        });
    }
    // A key already in the slot is overwritten, not completed; callers complete the old fade first
    // or let it run untracked.
    musicFades_[side] = Registry().Register(std::move(tween));
}

void CSoundTags::CompleteMusicFade(int side) {
    const CTweenRegistry::Key key = musicFades_[side];
    musicFades_[side] = 0;
    Registry().Complete(key);
}

void CSoundTags::StartChannelFade(const std::string& name, CSoundManager::Key key, int32_t from, int32_t to,
                                  int32_t milliseconds, bool removeAtEnd) {
    // Held weakly, so after ResetScriptState replaces the manager a leftover fade finds nothing
    // and returns false.
    std::weak_ptr<CSoundManager> manager = effects_;
    auto tween = std::make_unique<TTween<int>>(
        [manager, key](int volume) {
            std::shared_ptr<CSoundManager> effects = manager.lock();
            if (!effects) {
                return false;
            }
            effects->SetVolume(key, volume);
            return true;
        },
        from, to, milliseconds);
    tween->SetEase(kEaseInSine);
    if (removeAtEnd) {
        // Only this fade's channel goes, and the name only while it still names that channel: a later
        // tag may have given the name a new channel meanwhile.
        std::weak_ptr<CSoundTags> self = weak_from_this();
        tween->SetCompletionAction([self, manager, name, key] {
            std::shared_ptr<CSoundTags> tags = self.lock();
            std::shared_ptr<CSoundManager> effects = manager.lock();
            if (!tags || !effects) {
                return;
            }
            effects->Remove(key);
            auto it = tags->names_.find(name);
            if (it != tags->names_.end() && it->second == key) {
                tags->names_.erase(it);
            }
        });
    }
    channelFades_[name] = Registry().Register(std::move(tween));
}

void CSoundTags::CompleteChannelFade(const std::string& name) {
    auto it = channelFades_.find(name);
    if (it == channelFades_.end()) {
        return;
    }
    const CTweenRegistry::Key key = it->second;
    channelFades_.erase(it);
    Registry().Complete(key);
}

void CSoundTags::RemoveChannel(const std::string& name) {
    auto it = names_.find(name);
    if (it == names_.end()) {
        return;
    }
    // Dropping the channel stops its player; a key the manager already pruned is ignored there.
    effects_->Remove(it->second);
    names_.erase(it);
}

bool CSoundTags::Splay(CMainScript& script, CScriptBlock& block, bool replaying) {
    // The old music stops before the file is tried (kept: a missing file leaves silence).
    for (int side : {0, 1}) {
        music_[side]->Stop();
        CompleteMusicFade(side);
    }
    std::shared_ptr<ISound> sound;
    // A load failure and a refused stream both report the file and return false, leaving both
    // players stopped.
    if (loaders_->LoadByName(sound, block.parameters.Text("file")) || OpenMusic(0, sound)) {
        ReportMissing(script, block);
        return false;
    }
    side_ = 0;
    const int32_t volume = script.Variables().GetInteger("s.bgmvol");
    // With time, the track eases in from the floor: time=1500 with s.bgmvol 700 goes 1 to 700 over
    // 1500 ms.
    if (block.parameters.Find("time")) {
        music_[0]->SetVolume(kFadeFloor);
        StartMusicFade(0, kFadeFloor, volume, block.parameters.Integer("time"), kEaseInSine, false);
    } else {
        music_[0]->SetVolume(volume);
    }
    // Every value of loop but "0" loops.
    music_[0]->Play(block.parameters.Text("loop") != "0");
    // A replay of a saved block does not record itself again.
    if (!replaying) {
        savedMusicPresent_ = true;
        savedMusic_ = block;
    }
    return false;
}

bool CSoundTags::Sxfade(CMainScript& script, CScriptBlock& block, bool replaying) {
    // Finishing both earlier fades first settles a cross-fade still in progress before the sides
    // are reused.
    CompleteMusicFade(0);
    CompleteMusicFade(1);
    std::shared_ptr<ISound> sound;
    // The file is loaded before anything is stopped, so a missing file leaves the current music
    // playing.
    if (loaders_->LoadByName(sound, block.parameters.Text("file"))) {
        ReportMissing(script, block);
        return false;
    }
    const int current = side_;
    const int next = 1 - side_;
    // The idle side is stopped and reopened; OpenMusic's new generation disowns any fade still
    // left on it.
    music_[next]->Stop();
    if (OpenMusic(next, sound)) {
        ReportMissing(script, block);
        return false;
    }
    // The incoming fade is made after the new track is open, so it belongs to that track.
    const int32_t milliseconds = block.parameters.Integer("time");
    const int32_t volume = script.Variables().GetInteger("s.bgmvol");
    music_[next]->SetVolume(kFadeFloor);
    StartMusicFade(next, kFadeFloor, volume, milliseconds, kEaseOutSine, false);
    // The outgoing side fades from its present volume, not s.bgmvol, and stops at the floor: side
    // 0 at 800 falls 800 to 1 while side 1 rises, then side_ becomes 1.
    StartMusicFade(current, music_[current]->GetVolume(), kFadeFloor, milliseconds, kEaseOutSine, true);
    side_ = next;
    music_[next]->Play(block.parameters.Text("loop") != "0");
    if (!replaying) {
        savedMusicPresent_ = true;
        savedMusic_ = block;
    }
    return false;
}

bool CSoundTags::Sfadeout(CMainScript&, CScriptBlock& block, bool replaying) {
    const int current = side_;
    if (block.parameters.Find("time")) {
        CompleteMusicFade(current);
        StartMusicFade(current, music_[current]->GetVolume(), kFadeFloor, block.parameters.Integer("time"),
                       kEaseInSine, true);
        // The other player's fade (the end of a cross-fade) runs on untracked.
        musicFades_[1 - current] = 0;
    } else {
        // Without time only the current player is stopped directly, and both sides' fades are
        // completed.
        music_[current]->Stop();
        CompleteMusicFade(0);
        CompleteMusicFade(1);
        side_ = 0;
    }
    if (!replaying) {
        savedMusicPresent_ = false;
    }
    return false;
}

bool CSoundTags::Seplay(CMainScript& script, CScriptBlock& block, bool replaying) {
    const std::string id = block.parameters.Text("id");
    // Unlike music, an effect loops only when loop is exactly "1".
    const bool loop = block.parameters.Text("loop") == "1";
    // A one-shot, or an effect dropped while skipping, replaces a saved loop of the same name too.
    if (!replaying) {
        savedLoops_.erase(id);
    }
    RemoveChannel(id);
    // Any fade of the name ends here, also one whose channel is already gone.
    CompleteChannelFade(id);
    // Skipping returns after the old channel and its fade are gone, so a skipped effect still
    // silences the previous one of that id.
    if (block.parameters.Integer("skippable") != 0 && script.IsSkipping()) {
        return false;
    }
    const CVariant* gainVariable = script.Variables().Find("s.segain." + id);
    const int32_t gain = gainVariable ? gainVariable->GetInteger() : 1000;
    const bool timed = block.parameters.Find("time") != nullptr;
    const std::optional<CSoundManager::Key> key =
        effects_->Play(block.parameters.Text("file"), true, loop, timed ? kFadeFloor : gain);
    if (!key) {
        ReportMissing(script, block);
        return false;
    }
    names_[id] = *key;
    if (timed) {
        StartChannelFade(id, *key, kFadeFloor, gain, block.parameters.Integer("time"), false);
    }
    if (loop && !replaying) {
        savedLoops_[id] = block;
    }
    return false;
}

bool CSoundTags::Voice(CMainScript& script, CScriptBlock& block, bool replaying) {
    if (!replaying) {
        // The block goes to the page log before playing, so it is logged even when the file is
        // missing or skipped.
        script.MessagePage().AppendPageLog(block);
    }
    return Seplay(script, block, replaying);
}

bool CSoundTags::EndVoice(CMainScript& script, CScriptBlock& block, bool replaying) {
    if (!replaying) {
        script.MessagePage().AppendPageLog(block);
    }
    return false;
}

bool CSoundTags::Sefadeout(CMainScript&, CScriptBlock& block, bool replaying) {
    const std::string id = block.parameters.Text("id");
    if (block.parameters.Find("time")) {
        if (names_.count(id) != 0) {
            CompleteChannelFade(id);
            // The fade just ended may have been a fade-out that removed the channel.
            auto it = names_.find(id);
            if (it != names_.end()) {
                // Fades from the channel's current volume down to the floor, then removes the
                // channel.
                StartChannelFade(id, it->second, effects_->GetVolume(it->second), kFadeFloor,
                                 block.parameters.Integer("time"), true);
            }
        }
    } else {
        CompleteChannelFade(id);
        RemoveChannel(id);
    }
    if (!replaying) {
        // Timed or not, the loop is no longer saved, even while its fade-out still runs.
        savedLoops_.erase(id);
    }
    return false;
}

bool CSoundTags::IsMusicPlaying() {
    return music_[side_]->IsPlaying();
}

std::vector<CSoundChannelInfo> CSoundTags::Channels() {
    std::vector<CSoundChannelInfo> channels;
    channels.reserve(names_.size());
    for (const auto& [name, key] : names_) {
        // A name whose channel ended and was pruned by CSoundManager::Play is listed as not
        // playing with gain -1.
        channels.push_back(CSoundChannelInfo{name, effects_->IsPlaying(key), effects_->GetVolume(key)});
    }
    return channels;
}

void CSoundTags::UpdateStreams() {
    for (auto& player : music_) {
        player->Update();
    }
}

void CSoundTags::ApplyVolumes(CVdsVariables& variables) {
    CTweenRegistry& registry = Registry();
    // A running fade owns its player's or channel's volume.
    const int32_t music = variables.GetInteger("s.bgmvol");
    for (int side : {0, 1}) {
        // Sides with a running fade are skipped; SetVolume is called only when the value differs.
        if (!registry.IsRunning(musicFades_[side]) && music_[side]->GetVolume() != music) {
            music_[side]->SetVolume(music);
        }
    }
    const int32_t master = variables.GetInteger("s.sevol");
    if (master != effects_->GetMaster()) {
        effects_->SetMaster(master);
    }
    // Fades the registry no longer runs are forgotten first, so their channels return to variable
    // control below.
    std::erase_if(channelFades_,
                  [&registry](const auto& entry) { return !registry.IsRunning(entry.second); });
    std::vector<std::string> finished;
    for (const auto& [name, key] : names_) {
        if (channelFades_.count(name) != 0) {
            continue;
        }
        // Finished channels are collected rather than removed here, because RemoveChannel erases
        // from names_ during this loop.
        if (!effects_->IsPlaying(key)) {
            finished.push_back(name);
            continue;
        }
        const CVariant* gain = variables.Find("s.segain." + name);
        if (gain && gain->GetInteger() != effects_->GetVolume(key)) {
            effects_->SetVolume(key, gain->GetInteger());
        }
    }
    for (const std::string& name : finished) {
        RemoveChannel(name);
    }
}

void CSoundTags::ResetScriptState() {
    CTweenRegistry& registry = Registry();
    for (int side : {0, 1}) {
        registry.Stop(musicFades_[side]);
        musicFades_[side] = 0;
        music_[side]->Stop();
        // A fade left running untracked belongs to the old track and ends at its next step.
        ++generations_[side];
    }
    side_ = 0;
    for (const auto& [name, key] : channelFades_) {
        registry.Stop(key);
    }
    channelFades_.clear();
    names_.clear();
    // A new manager drops every channel with the old one, and channel fades holding the old one
    // weakly find it gone.
    effects_ = std::make_shared<CSoundManager>(loaders_, factory_);
    savedMusicPresent_ = false;
    savedMusic_ = CScriptBlock();
    savedLoops_.clear();
}

void RegisterSoundTags(CMainScript& script, const std::shared_ptr<CSoundTags>& tags) {
    // Each registered handler keeps its own copy of the shared pointer, so the tags live as long
    // as the handlers.
    auto bind = [&script, &tags](const char* name,
                                 bool (CSoundTags::*method)(CMainScript&, CScriptBlock&, bool)) {
        script.RegisterTag(name, [tags, method](CMainScript& s, CScriptBlock& b, bool r) {
            return ((*tags).*method)(s, b, r);
        });
    };
    bind("splay", &CSoundTags::Splay);
    // sfadein shares Splay: the fade comes only from a time parameter, which splay accepts too.
    bind("sfadein", &CSoundTags::Splay);
    bind("sxfade", &CSoundTags::Sxfade);
    bind("sfadeout", &CSoundTags::Sfadeout);
    bind("sstop", &CSoundTags::Sfadeout);
    bind("seplay", &CSoundTags::Seplay);
    bind("sefadein", &CSoundTags::Seplay);
    bind("voice", &CSoundTags::Voice);
    bind("/voice", &CSoundTags::EndVoice);
    bind("sefadeout", &CSoundTags::Sefadeout);
    bind("sestop", &CSoundTags::Sefadeout);
}

} // namespace vordane
