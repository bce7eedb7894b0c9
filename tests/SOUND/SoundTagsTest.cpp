/*
 * Tests the script sound tags, the effect manager and volume scaling, using fake sounds and fake
 * players that log every call. A SoundHarness writes labelled sound files and a script to a
 * temporary game folder. It builds CSoundTags over a fake player factory, registers them on a real
 * CMainScript and runs the script in its first frame. Later frames advance the tween registry,
 * then the interpreter. Checks read the fake players' volumes, flags and per-generation event
 * logs, along with the tags' channels and saved state and the recorded reports and page log.
 * CSoundManager and ScaledVolume are then tested without an interpreter.
 */
#include "SOUND/SoundTags.h"

#include "APPLICATION/EngineContext.h"
#include "DISPLAY/TweenRegistry.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/MainScript.h"
#include "SOUND/Sound.h"
#include "SOUND/SoundLoader.h"
#include "SOUND/SoundLoaders.h"
#include "SOUND/SoundManager.h"
#include "SOUND/SoundPlayer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vordane {
namespace {

// 指定されたファイルは見つからないか、非対応形式です。 in CP932, spelled out apart from the engine's macro.
const std::string kNotLoaded =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd"
    "\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2\x82\xa9\x81\x41\x94\xf1\x91\xce"
    "\x89\x9e\x8c\x60\x8e\xae\x82\xc5\x82\xb7\x81\x42";

// A sound whose only content is a label: the bytes of its file. Files starting with "bad" are refused.
class FakeSound : public ISound {
public:
    // Returns true to refuse the file, as the engine's Open calls do, for example for an empty
    // label or one starting with "bad". The label keeps the bytes read. So bad.snd fails here,
    // while refuse.snd opens and is refused later by FakePlayer::Open.
    bool Open(std::shared_ptr<CFile> file) override {
        return !file->ReadAll(label) || label.empty() || label.starts_with("bad");
    }
    // Gives no audio and a fixed format; the tests look only at the label.
    int64_t Read(void*, size_t) override { return 0; }
    void Rewind() override {}
    int32_t GetSampleRate() const override { return 8000; }
    int32_t GetBitsPerSample() const override { return 16; }
    int32_t GetChannels() const override { return 1; }
    int64_t GetDataSize() const override { return 0; }

    std::string label;
};

// One line per player call: "P<player> g<generation> <what>", the generation counting the opens.
using EventLog = std::vector<std::string>;

// Each call is recorded in the shared log under this player's id and current generation. The
// playing and volume fields mirror the player's state, so tests can read them and change them
// through Finish.
class FakePlayer : public ISoundPlayer {
public:
    FakePlayer(int id, std::shared_ptr<EventLog> log) : id(id), log_(std::move(log)) {}
    // Logging "gone" on destruction shows in the log when the engine drops its last reference to
    // the player.
    ~FakePlayer() override { Record("gone"); }

    // Goes through Open with volume 1000, so it bumps the generation and refuses "refuse" labels
    // the same way.
    bool SetSound(std::shared_ptr<ISound> sound, bool isStatic) override {
        return Open(std::move(sound), isStatic, 1000);
    }
    // Resets state without logging anything. Open calls it, so each generation starts with no
    // sound at volume 1000.
    void Release() override {
        sound_.reset();
        playing = false;
        volume = 1000;
    }
    void Update() override { ++updates; }
    // Returns true (failure) and logs nothing when no sound is held, for instance after a refused
    // Open; otherwise logs the loop mode and returns false.
    bool Play(bool loop) override {
        if (!sound_) {
            return true;
        }
        playing = true;
        Record(loop ? "play loop" : "play once");
        return false;
    }
    void Stop() override {
        playing = false;
        Record("stop");
    }
    bool IsPlaying() override { return playing; }
    int32_t GetVolume() const override { return volume; }
    // Clamping happens before the value is stored and logged, so SetVolume(1500) logs "vol 1000"
    // and SetVolume(-3) logs "vol 0".
    void SetVolume(int32_t v) override {
        volume = std::clamp(v, 0, 1000);
        Record("vol " + std::to_string(volume));
    }
    // A sound whose label starts with "refuse" is refused as a device would refuse its format.
    bool Open(std::shared_ptr<ISound> sound, bool isStatic, int32_t) override {
        // The generation is bumped before anything is logged, so even a refused open's line
        // belongs to the new generation: the first Open logs under g1.
        ++generation;
        Release();
        // Every sound reaching a player comes from the FakeSound loader that the tests register.
        label = static_cast<FakeSound&>(*sound).label;
        // A refused sound is not kept: label is set but sound_ stays empty, so a later Play
        // returns true.
        if (label.starts_with("refuse")) {
            Record("open refused");
            return true;
        }
        sound_ = std::move(sound);
        Record("open " + label + (isStatic ? " static" : " stream"));
        return false;
    }

    // The sound ran out.
    void Finish() { playing = false; }
    // This player's events of one generation.
    EventLog Events(int gen) const {
        // The space after the id keeps players apart: the prefix "P1 g1 " cannot match lines of
        // player 12 or generation 10.
        const std::string prefix = "P" + std::to_string(id) + " g" + std::to_string(gen) + " ";
        EventLog out;
        for (const std::string& e : *log_) {
            if (e.starts_with(prefix)) {
                out.push_back(e.substr(prefix.size()));
            }
        }
        return out;
    }

    const int id;
    // 0 until the first Open, so Events(generation) gives the events of the latest open.
    int generation = 0;
    std::string label;
    bool playing = false;
    int32_t volume = 1000;
    // Counts Update calls, one per frame while the engine refills the stream.
    int updates = 0;

private:
    void Record(const std::string& what) {
        log_->push_back("P" + std::to_string(id) + " g" + std::to_string(generation) + " " + what);
    }

    std::shared_ptr<EventLog> log_;
    std::shared_ptr<ISound> sound_;
};

// Players in creation order: the two music players are 0 and 1, effect channels follow.
class FakePlayerFactory : public ISoundPlayerFactory {
public:
    // The id is the creation index, so the first two calls give the music players 0 and 1.
    std::shared_ptr<ISoundPlayer> Create() override {
        auto player = std::make_shared<FakePlayer>(static_cast<int>(players.size()), log);
        players.push_back(player);
        return player;
    }
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    // Held weakly, so a player the engine releases expires here and Player(i) returns null.
    std::vector<std::weak_ptr<FakePlayer>> players;
};

class RecordingPage : public CNullMessagePage {
public:
    // Keeps only the command name of each block, as "voice" or "/voice".
    void AppendPageLog(const CScriptBlock& block) override { logged.push_back(block.command); }
    std::vector<std::string> logged;
};

class RecordingReports : public IReportSink {
public:
    // Stores the line as given; Reported adds the trailing newline that engine lines carry.
    void Report(int, const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Sound files of the game folder: each holds its label.
const std::map<std::string, std::string> kSounds = {
    {"a.snd", "a"}, {"b.snd", "b"},     {"c.snd", "c"},
    {"d.snd", "d"}, {"bad.snd", "bad"}, {"refuse.snd", "refuse"},
};

// The sound tags on a real interpreter (Shift_JIS scripts in a temporary game folder), the fake player
// factory and the engine's tween registry. A frame runs the engine's order: the registry, then the
// interpreter. The script starts in the frame at kScriptMs; the fades it makes first advance at kStartMs.
class SoundHarness {
public:
    // Fade offsets in the tests count from kStartMs, so a 1000 ms fade ends in the frame at 2100.
    static constexpr uint32_t kScriptMs = 1000;
    static constexpr uint32_t kStartMs = 1100;

    // Variables and skip mode are set before the first frame, so the script sees them when it runs
    // in Frame(kScriptMs).
    explicit SoundHarness(const std::string& main, const std::map<std::string, int32_t>& variables = {},
                          bool skipping = false) {
        for (const auto& [name, label] : kSounds) {
            dir_.Write(name, label);
        }
        dir_.Write("main.iet", main);
        // The dynamic variables are a process-wide instance, so each harness points the paths at
        // its own folder before the script starts.
        CDynamicVariables& values = CDynamicVariables::Instance();
        values.SetString("GameDataPath", dir_.Path());
        values.SetString("SaveDataPath", dir_.Path());
        values.SetString("ini.Boot", "main.iet");
        values.SetString("ini.Charset", "Shift_JIS");
        auto loaders = std::make_shared<CSoundLoaders>();
        loaders->Register(std::make_shared<TSoundLoader<FakeSound>>(std::vector<std::string>{"snd"}));
        // factory is already built here, because member initialisers run before the constructor
        // body.
        tags = std::make_shared<CSoundTags>(loaders, factory);
        CMainScript::Services services;
        services.reports = &reports;
        services.messagePage = &page;
        services.soundSystem = tags.get();
        script_ = std::make_unique<CMainScript>(services);
        RegisterSoundTags(*script_, tags);
        script_->AddScriptState(*tags);
        script_->SetBlockBudget(100000);
        // Initialize returns false on success.
        EXPECT_FALSE(script_->Initialize());
        script_->SetDebug(1, 2);
        for (const auto& [name, value] : variables) {
            script_->Variables().SetInteger(name, value);
        }
        if (skipping) {
            script_->SetControlSkip(true);
        }
        // The script runs here, so a check begins with its immediate effects at 1000 ms.
        Frame(kScriptMs);
    }

    void Frame(uint32_t now) {
        now_ = now;
        EngineContext::Instance().TweenRegistry().AdvanceAll(now);
        script_->OnFrame(now);
    }
    // Frames every 10 ms up to `end`.
    void RunTo(uint32_t end) {
        // Steps of 10 ms with the last one cut short: from 1000, RunTo(1055) runs frames 1010,
        // 1020, 1030, 1040, 1050 and 1055.
        while (now_ < end) {
            Frame(std::min(now_ + 10, end));
        }
    }

    std::shared_ptr<FakePlayer> Player(size_t i) const {
        // Null for an index never created and for a player the engine has released.
        return i < factory->players.size() ? factory->players[i].lock() : nullptr;
    }
    // Returns a copy taken from the current channel list, so it does not follow later changes.
    std::optional<CSoundChannelInfo> Channel(const std::string& id) {
        for (const CSoundChannelInfo& channel : tags->Channels()) {
            if (channel.id == id) {
                return channel;
            }
        }
        return std::nullopt;
    }
    CMainScript& Script() { return *script_; }
    bool Reported(const std::string& line) const {
        return std::find(reports.lines.begin(), reports.lines.end(), line + "\n") != reports.lines.end();
    }

    // Declared first, so it is constructed before every other member and destroyed after them all,
    // script_ included.
    ScopedContext context;
    std::shared_ptr<FakePlayerFactory> factory = std::make_shared<FakePlayerFactory>();
    std::shared_ptr<CSoundTags> tags;
    RecordingPage page;
    RecordingReports reports;

private:
    test::TempDir dir_;
    std::unique_ptr<CMainScript> script_;
    uint32_t now_ = 0;
};

// Negative sentinels cannot clash with a real volume, which lies in 0..1000.
constexpr int32_t kStopped = -1; // the player stopped at the end of its fade
constexpr int32_t kRemoved = -2; // the channel was dropped at the end of its fade

struct FadeCase {
    const char* name;
    std::string script;
    size_t player;
    const char* channel; // the effect channel the player belongs to, or null for music
    int32_t from;
    int32_t at250, at500, at750;
    int32_t end; // the volume at >= 1000 ms, or kStopped / kRemoved
};

// The table encodes the curve shapes: sfadeout(t) = 1000 − sfadein(t), e.g. 1000 − 77 = 923 at 250
// ms. The incoming cross-fade is 1000 − sfadein(1000 − t), e.g. 1000 − 617 = 383 at 250 ms, and
// the outgoing side is 1000 minus the incoming one.
TEST(SoundTagsTest, FadesFollowTheirCurves) {
    const FadeCase cases[] = {
        {"sfadein", "[sfadein file=a.snd time=1000]", 0, nullptr, 1, 77, 293, 617, 1000},
        {"sxfade incoming", "[splay file=a.snd][sxfade file=b.snd time=1000]", 1, nullptr, 1, 383, 707, 923,
         1000},
        {"sxfade outgoing", "[splay file=a.snd][sxfade file=b.snd time=1000]", 0, nullptr, 1000, 617, 293, 77,
         kStopped},
        {"sfadeout", "[splay file=a.snd][sfadeout time=1000]", 0, nullptr, 1000, 923, 707, 383, kStopped},
        {"sefadein", "[sefadein id=x file=c.snd time=1000]", 2, "x", 1, 77, 293, 617, 1000},
        {"sefadeout", "[seplay id=x file=c.snd loop=1][sefadeout id=x time=1000]", 2, "x", 1000, 923, 707,
         383, kRemoved},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundHarness h(c.script);
        std::shared_ptr<FakePlayer> player = h.Player(c.player);
        ASSERT_TRUE(player);
        // Each probe checks the player volume and, for an effect, that the channel's gain equals
        // it; the player must still be playing mid-fade.
        auto expect = [&](uint32_t offset, int32_t volume) {
            SCOPED_TRACE(offset);
            h.Frame(SoundHarness::kStartMs + offset);
            EXPECT_EQ(player->volume, volume);
            EXPECT_TRUE(player->playing);
            if (c.channel) {
                ASSERT_TRUE(h.Channel(c.channel));
                EXPECT_EQ(h.Channel(c.channel)->gain, volume);
            }
        };
        // Offset 0 is the first frame of the fade: fade-ins start at 1 and fade-outs at 1000.
        expect(0, c.from);
        expect(250, c.at250);
        expect(500, c.at500);
        expect(750, c.at750);
        h.Frame(SoundHarness::kStartMs + 1000);
        if (c.end == kStopped) {
            EXPECT_FALSE(player->playing);
        } else if (c.end == kRemoved) {
            // Drops the test's own reference so the weak pointer can expire once the engine
            // removes the channel.
            player.reset();
            EXPECT_FALSE(h.Player(c.player));
            EXPECT_FALSE(h.Channel(c.channel));
        } else {
            EXPECT_EQ(player->volume, c.end);
            EXPECT_TRUE(player->playing);
        }
        // No fade may remain registered after it ends, whatever the end state.
        EXPECT_EQ(EngineContext::Instance().TweenRegistry().RunningCount(), 0u);
    }
}

struct ScenarioCase {
    const char* name;
    std::string script;
    std::map<std::string, int32_t> variables;
    bool skipping;
    std::function<void(SoundHarness&)> check;
};

// Runs each case on a fresh harness (the script runs in its first frame), then its check.
void RunScenarios(const std::vector<ScenarioCase>& cases) {
    for (const ScenarioCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundHarness h(c.script, c.variables, c.skipping);
        c.check(h);
    }
}

// Each scenario recreates a sequence in which a fade, a restart or an extreme volume once acted on
// the wrong player, channel or saved state.
TEST(SoundTagsTest, FaultScenarios) {
    RunScenarios({
        {"a stray cross-fade fade never reaches the next track",
         "[splay file=a.snd][sxfade file=b.snd time=1000][sfadeout time=1000][wait time=100][splay "
         "file=c.snd]",
         {},
         false,
         [](SoundHarness& h) {
             // Kept: the untracked fade-out of the old player is overridden by s.bgmvol every frame.
             h.RunTo(1050);
             auto a = h.Player(0);
             EXPECT_EQ(a->label, "a");
             EXPECT_TRUE(a->playing);
             EXPECT_EQ(a->volume, 1000);
             // By 3100 player 0 has been reopened with c, so its label and Events(generation) read
             // only that newest open.
             h.RunTo(3100);
             EXPECT_EQ(a->label, "c");
             EXPECT_TRUE(a->playing);
             EXPECT_EQ(a->volume, 1000);
             EXPECT_TRUE(h.tags->IsMusicPlaying());
             // The new track was never faded nor stopped by the old track's fade.
             EXPECT_EQ(a->Events(a->generation), (EventLog{"open c stream", "vol 1000", "play loop"}));
         }},
        {"a name remapped after two fade-outs keeps its new channel",
         "[seplay id=x file=c.snd loop=1][sefadeout id=x time=1000][sefadeout id=x time=1000]"
         "[seplay id=x file=d.snd loop=1][wait time=2000][sestop id=x]",
         {},
         false,
         [](SoundHarness& h) {
             // The script's wait ends at 1000 + 2000 = 3000, so at 2900 the new d loop still plays
             // after both 1000 ms fade-outs ended at 2100.
             h.RunTo(2900);
             ASSERT_TRUE(h.Channel("x"));
             EXPECT_TRUE(h.Channel("x")->playing);
             EXPECT_EQ(h.Channel("x")->gain, 1000);
             // Creation order gives player 2 to c and player 3 to the d loop.
             std::shared_ptr<FakePlayer> loop = h.Player(3);
             ASSERT_TRUE(loop);
             EXPECT_EQ(loop->label, "d");
             EXPECT_TRUE(loop->playing);
             // Releases the test's reference so the check at 358 sees the engine drop the player
             // after sestop.
             loop.reset();
             h.RunTo(3100);
             EXPECT_FALSE(h.Channel("x"));
             EXPECT_FALSE(h.Player(3));
         }},
        {"a one-shot over a loop leaves no saved loop",
         "[seplay id=x file=c.snd loop=1][seplay id=y file=c.snd loop=1][seplay id=x file=d.snd]",
         {},
         false,
         [](SoundHarness& h) {
             // Restarting x as a one-shot drops x's saved loop, leaving only y with its file
             // parameter.
             ASSERT_EQ(h.tags->SavedLoops().size(), 1u);
             EXPECT_EQ(h.tags->SavedLoops().begin()->first, "y");
             EXPECT_EQ(h.tags->SavedLoops().begin()->second.parameters.Text("file"), "c.snd");
         }},
        {"a skipped effect over a loop leaves no saved loop",
         "[seplay id=x file=c.snd loop=1][seplay id=x file=d.snd loop=1 skippable=1]",
         {},
         true,
         [](SoundHarness& h) {
             EXPECT_TRUE(h.tags->SavedLoops().empty());
             EXPECT_FALSE(h.Channel("x"));
         }},
        {"the largest s.sevol gives full volume",
         "[seplay id=x file=c.snd loop=1]",
         {{"s.sevol", INT32_MAX}},
         false,
         [](SoundHarness& h) { EXPECT_EQ(h.Player(2)->volume, 1000); }},
        {"the largest s.sevol set while playing gives full volume",
         "[seplay id=x file=c.snd loop=1]",
         {},
         false,
         [](SoundHarness& h) {
             // A variable change takes effect on the next frame. INT32_MAX clamps to 1000 and
             // INT32_MIN to 0.
             h.Script().Variables().SetInteger("s.sevol", INT32_MAX);
             h.Frame(1016);
             EXPECT_EQ(h.Player(2)->volume, 1000);
             h.Script().Variables().SetInteger("s.sevol", INT32_MIN);
             h.Frame(1032);
             EXPECT_EQ(h.Player(2)->volume, 0);
         }},
        {"the largest gain gives full volume",
         "[seplay id=x file=c.snd loop=1]",
         {{"s.segain.x", INT32_MAX}},
         false,
         [](SoundHarness& h) {
             // The gain is kept as given while the player volume is clamped to 1000.
             EXPECT_EQ(h.Player(2)->volume, 1000);
             EXPECT_EQ(h.Channel("x")->gain, INT32_MAX);
         }},
    });
}

TEST(SoundTagsTest, EdgeCases) {
    RunScenarios({
        {"music loops and effects play once by default",
         "[splay file=a.snd][seplay id=x file=c.snd][seplay id=y file=d.snd loop=1]",
         {},
         false,
         [](SoundHarness& h) {
             // Generation 1 is each player's first open; music defaults to loop, effects to once
             // unless loop=1.
             EXPECT_EQ(h.Player(0)->Events(1), (EventLog{"open a stream", "vol 1000", "play loop"}));
             EXPECT_EQ(h.Player(2)->Events(1), (EventLog{"open c static", "vol 1000", "play once"}));
             EXPECT_EQ(h.Player(3)->Events(1), (EventLog{"open d static", "vol 1000", "play loop"}));
         }},
        {"loop=0 plays music once",
         "[splay file=a.snd loop=0][sxfade file=b.snd time=0 loop=0]",
         {},
         false,
         [](SoundHarness& h) {
             EXPECT_EQ(h.Player(0)->Events(1).back(), "play once");
             EXPECT_EQ(h.Player(1)->Events(1).back(), "play once");
         }},
        {"a busy id restarts with the new file",
         "[seplay id=x file=c.snd loop=1][seplay id=x file=d.snd]",
         {},
         false,
         [](SoundHarness& h) {
             // The restart releases player 2 and opens a new player 3 under the same id, keeping
             // one channel.
             EXPECT_FALSE(h.Player(2));
             ASSERT_TRUE(h.Player(3));
             EXPECT_EQ(h.Player(3)->label, "d");
             EXPECT_EQ(h.tags->Channels().size(), 1u);
             EXPECT_TRUE(h.Channel("x")->playing);
         }},
        {"s.bgmvol changed during a fade-in applies after it",
         "[sfadein file=a.snd time=1000]",
         {},
         false,
         [](SoundHarness& h) {
             // The fade curve ignores s.bgmvol while it runs: 617 at 750 ms. Its last step sets
             // 1000, then 500 is applied.
             h.Frame(SoundHarness::kStartMs);
             h.Script().Variables().SetInteger("s.bgmvol", 500);
             h.Frame(SoundHarness::kStartMs + 750);
             EXPECT_EQ(h.Player(0)->volume, 617);
             h.Frame(SoundHarness::kStartMs + 1000);
             EXPECT_EQ(h.Player(0)->volume, 500);
             const EventLog events = h.Player(0)->Events(1);
             ASSERT_GE(events.size(), 2u);
             EXPECT_EQ(events[events.size() - 2], "vol 1000");
             EXPECT_EQ(events.back(), "vol 500");
         }},
        {"s.segain applies on the next frame to playing channels only",
         "[seplay id=x file=c.snd loop=1][seplay id=y file=d.snd]",
         {},
         false,
         [](SoundHarness& h) {
             // Both gains are set and y finished before the next frame, so that frame decides
             // which channel is gained.
             h.Script().Variables().SetInteger("s.segain.x", 300);
             h.Script().Variables().SetInteger("s.segain.y", 200);
             h.Player(3)->Finish();
             EXPECT_EQ(h.Channel("x")->gain, 1000);
             EXPECT_TRUE(h.Channel("y"));
             h.Frame(1016);
             EXPECT_EQ(h.Channel("x")->gain, 300);
             EXPECT_EQ(h.Player(2)->volume, 300);
             // The finished channel is removed and its name forgotten in the same frame, ungained.
             EXPECT_FALSE(h.Channel("y"));
             EXPECT_FALSE(h.Player(3));
             // Scans the whole log: y's player never received the 200 gain.
             for (const std::string& e : *h.factory->log) {
                 EXPECT_NE(e, "P3 g1 vol 200");
             }
         }},
        {"sstop without time clears the music",
         "[splay file=a.snd][sxfade file=b.snd time=1000][sstop]",
         {},
         false,
         [](SoundHarness& h) {
             // Both music players stop at once; the saved music and the cross-fade's tween are
             // cleared in the same call.
             EXPECT_FALSE(h.Player(0)->playing);
             EXPECT_FALSE(h.Player(1)->playing);
             EXPECT_FALSE(h.tags->IsMusicPlaying());
             EXPECT_EQ(h.tags->CurrentSide(), 0);
             EXPECT_FALSE(h.tags->SavedMusicPresent());
             EXPECT_EQ(EngineContext::Instance().TweenRegistry().RunningCount(), 0u);
             h.RunTo(2200);
             EXPECT_FALSE(h.Player(0)->playing);
             EXPECT_FALSE(h.Player(1)->playing);
         }},
        {"sstop with time stops when its fade completes",
         "[splay file=a.snd][sstop time=500]",
         {},
         false,
         [](SoundHarness& h) {
             EXPECT_FALSE(h.tags->SavedMusicPresent());
             // The 500 ms fade starts at kStartMs: at +499 music still plays; at +500 it stops.
             h.Frame(SoundHarness::kStartMs);
             h.Frame(SoundHarness::kStartMs + 499);
             EXPECT_TRUE(h.tags->IsMusicPlaying());
             h.Frame(SoundHarness::kStartMs + 500);
             EXPECT_FALSE(h.tags->IsMusicPlaying());
         }},
        {"a skippable effect is dropped while skipping",
         "[seplay id=x file=c.snd skippable=1][seplay id=y file=d.snd skippable=0]",
         {},
         true,
         [](SoundHarness& h) {
             EXPECT_FALSE(h.Channel("x"));
             EXPECT_TRUE(h.Channel("y"));
             // Two music players plus y's one: the dropped x never got a player.
             EXPECT_EQ(h.factory->players.size(), 3u);
         }},
        {"a skippable effect plays when not skipping",
         "[seplay id=x file=c.snd skippable=1]",
         {},
         false,
         [](SoundHarness& h) { EXPECT_TRUE(h.Channel("x")); }},
        {"a missing or refused file is reported",
         "[seplay id=x file=nothere.snd]\n[sefadein id=y file=refuse.snd time=10]\n[splay file=a.snd]\n"
         "[sxfade file=bad.snd time=100]\n[splay file=nothere.snd]\n",
         {},
         false,
         [](SoundHarness& h) {
             EXPECT_TRUE(h.Reported("main.iet(1): [seplay file=\"nothere.snd\"] " + kNotLoaded));
             EXPECT_TRUE(h.Reported("main.iet(2): [sefadein file=\"refuse.snd\"] " + kNotLoaded));
             EXPECT_TRUE(h.Reported("main.iet(4): [sxfade file=\"bad.snd\"] " + kNotLoaded));
             EXPECT_TRUE(h.Reported("main.iet(5): [splay file=\"nothere.snd\"] " + kNotLoaded));
             EXPECT_EQ(h.reports.lines.size(), 4u);
             EXPECT_TRUE(h.tags->Channels().empty());
             // Kept: splay stops the music before it tries the file; sxfade tries the file first.
             const EventLog events = h.Player(0)->Events(1);
             ASSERT_GE(events.size(), 2u);
             EXPECT_EQ(events[events.size() - 2], "play loop");
             EXPECT_EQ(events.back(), "stop");
         }},
        {"voices go to the page log",
         "[voice id=v file=c.snd][/voice]",
         {},
         false,
         [](SoundHarness& h) {
             // The voice tag also opens a channel under its id.
             EXPECT_EQ(h.page.logged, (std::vector<std::string>{"voice", "/voice"}));
             EXPECT_TRUE(h.Channel("v"));
         }},
        {"get_sound_info lists the channels in byte order",
         "[seplay id=b file=c.snd loop=1][seplay id=\x82\xa0 file=c.snd][seplay id=a file=d.snd loop=1]"
         "[var name=t.s system=get_sound_info]",
         {{"s.segain.a", 250}},
         false,
         [](SoundHarness& h) {
             // Byte order puts "a" and "b" before an id whose first byte is 0x82, which is above
             // any ASCII byte.
             CVdsVariables& v = h.Script().Variables();
             EXPECT_EQ(v.GetString("t.s.size"), "3");
             EXPECT_EQ(v.GetString("t.s.playing"), "0");
             EXPECT_EQ(v.GetString("t.s.0.id"), "a");
             EXPECT_EQ(v.GetString("t.s.0.gain"), "250");
             EXPECT_EQ(v.GetString("t.s.1.id"), "b");
             EXPECT_EQ(v.GetString("t.s.2.id"), "\x82\xa0");
             EXPECT_EQ(v.GetString("t.s.2.playing"), "1");
         }},
        {"the music streams are refilled once per frame",
         "[splay file=a.snd]",
         {},
         false,
         [](SoundHarness& h) {
             h.Frame(1016);
             h.Frame(1032);
             // One Update per frame for each music player: the constructor's frame at 1000 plus
             // the frames at 1016 and 1032.
             EXPECT_EQ(h.Player(0)->updates, 3);
             EXPECT_EQ(h.Player(1)->updates, 3);
         }},
        {"an initialisation stops the music, drops the channels and cancels the fades",
         "[sfadein file=a.snd time=1000][sefadein id=x file=c.snd time=1000 loop=1]",
         {},
         false,
         [](SoundHarness& h) {
             // Before Initialize there are saved music, a saved loop and two running fades.
             EXPECT_TRUE(h.tags->SavedMusicPresent());
             EXPECT_EQ(h.tags->SavedLoops().size(), 1u);
             EXPECT_EQ(EngineContext::Instance().TweenRegistry().RunningCount(), 2u);
             // A second Initialize on a running script clears all of the state checked above.
             h.Script().Initialize();
             EXPECT_FALSE(h.Player(0)->playing);
             EXPECT_FALSE(h.Player(2));
             EXPECT_TRUE(h.tags->Channels().empty());
             EXPECT_EQ(EngineContext::Instance().TweenRegistry().RunningCount(), 0u);
             EXPECT_FALSE(h.tags->SavedMusicPresent());
             EXPECT_TRUE(h.tags->SavedLoops().empty());
         }},
    });
}

// The effect manager on its own, over the fake sounds of a game folder.
class SoundManagerTest : public ::testing::Test {
protected:
    // The manager reads files through the same game-folder path and FakeSound loader as the
    // harness.
    void SetUp() override {
        for (const auto& [name, label] : kSounds) {
            dir_.Write(name, label);
        }
        CDynamicVariables::Instance().SetString("GameDataPath", dir_.Path());
        loaders_->Register(std::make_shared<TSoundLoader<FakeSound>>(std::vector<std::string>{"snd"}));
    }

    // Declared first, so it outlives the manager and loaders built after it.
    ScopedContext context_;
    test::TempDir dir_;
    std::shared_ptr<CSoundLoaders> loaders_ = std::make_shared<CSoundLoaders>();
    std::shared_ptr<FakePlayerFactory> factory_ = std::make_shared<FakePlayerFactory>();
    // Declared after loaders_ and factory_, which must already be initialised when it is
    // constructed.
    CSoundManager manager_{loaders_, factory_};
};

TEST_F(SoundManagerTest, UnknownKeysAreAnsweredAndIgnored) {
    // No Play has run, so 77 was never issued; every query answers "none" and no player is
    // created.
    const CSoundManager::Key unknown = 77;
    EXPECT_FALSE(manager_.IsPlaying(unknown));
    EXPECT_EQ(manager_.GetVolume(unknown), -1);
    manager_.SetVolume(unknown, 500);
    manager_.Remove(unknown);
    manager_.SetMaster(400);
    EXPECT_EQ(manager_.Count(), 0u);
    EXPECT_TRUE(factory_->log->empty());
}

TEST_F(SoundManagerTest, PlayDropsStoppedChannelsAndScalesByTheMaster) {
    manager_.SetMaster(500);
    // The player gets the volume scaled by the master, 800 × 500 / 1000 = 400, while GetVolume
    // keeps the unscaled 800.
    const std::optional<CSoundManager::Key> first = manager_.Play("c.snd", true, false, 800);
    ASSERT_TRUE(first);
    EXPECT_EQ(factory_->players[0].lock()->volume, 400);
    EXPECT_EQ(manager_.GetVolume(*first), 800);
    // A missing file and a refused sound both give nullopt and add no channel.
    EXPECT_FALSE(manager_.Play("nothere.snd", true, false, 1000));
    EXPECT_FALSE(manager_.Play("refuse.snd", true, false, 1000));
    EXPECT_EQ(manager_.Count(), 1u);
    factory_->players[0].lock()->Finish();
    // Play first drops the finished channel, so the count stays 1 and the first key now answers
    // -1.
    const std::optional<CSoundManager::Key> second = manager_.Play("d.snd", true, true, 1000);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(manager_.Count(), 1u);
    EXPECT_EQ(manager_.GetVolume(*first), -1);
    // Changing the master rescales playing channels: 1000 × 1000 / 1000 = 1000.
    manager_.SetMaster(1000);
    EXPECT_EQ(factory_->players.back().lock()->volume, 1000);
}

// Rows work through the 64-bit product: INT32_MIN × INT32_MIN = 2^62, divided by 1000, clamps to
// 1000. INT32_MIN × INT32_MAX is negative and clamps to 0.
TEST(SoundManagerVolumeTest, ScaledVolumeIsComputedWideAndClamped) {
    const struct {
        int32_t volume, master, expected;
    } rows[] = {
        {1000, 1000, 1000},
        {500, 1000, 500},
        {1000, 500, 500},
        {800, 500, 400},
        {0, 1000, 0},
        {-5, 1000, 0},
        {1000, -5, 0},
        {INT32_MAX, 1000, 1000},
        {1000, INT32_MAX, 1000},
        {INT32_MAX, INT32_MAX, 1000},
        {INT32_MIN, INT32_MAX, 0},
        {INT32_MIN, INT32_MIN, 1000},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ScaledVolume(r.volume, r.master), r.expected) << r.volume << " x " << r.master;
    }
}

} // namespace
} // namespace vordane
