#pragma once

#include "RESOURCE/File.h"
#include "RESOURCE/Serializer.h"
#include "SCRIPT/Null/NullScriptServices.h"
#include "SCRIPT/Null/NullServices.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/ScriptServices.h"
#include "SCRIPT/VarTagHost.h"
#include "SCRIPT/VdsVariables.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vordane {

// Caret states.
enum : int32_t {
    kStateRunning = 0,
    kStateClickWait = 1,
    kStateClickableWait = 2,
    kStateStopped = 3,
    kStateTimedWait = 4,
    kStateMessagesHidden = 5,
    kStateBacklogOpen = 6,
    kStateVideoPlaying = 7,
    kStateHeld = 8,
    kStateRequestWait = 10,
    kStateEnded = 11,
};

// A deadline in the millisecond clock: never 0 (0 means "none"), compared only through Passed so the
// 2^32 wrap does not matter.
uint32_t MakeDeadline(uint32_t now, int32_t milliseconds);
bool Passed(uint32_t now, uint32_t deadline);

// The scenario interpreter: the script cache, the caret and its waits, the call stack, macros and the
// control-flow tags. Other subsystems register their tags in its table.
class CMainScript : public IVarTagHost {
public:
    using Handler = std::function<bool(CMainScript&, CScriptBlock&, bool replaying)>;

    // The deepest the call stack may be. Games leave calls unreturned over hours of play, so this is far
    // above what they reach; a deeper Call fails like a missing place.
    static constexpr size_t kMaxCallDepth = 65536;

    // The script position and wait state.
    class CCaret : public ISerializable {
    public:
        std::string file;
        int32_t index = 0;
        uint32_t deadline = 0;
        std::deque<CScriptBlock> pending;
        int32_t state = kStateRunning;
        int32_t previousState = kStateRunning;

        void Serialize(CSerializer& serializer) const override;
        void Deserialize(CSerializer& serializer) override;
    };

    // The services the interpreter reaches; a null one stands in for each that is not given.
    struct Services {
        IMessagePage* messagePage = nullptr;
        IMessageWindows* messageWindows = nullptr;
        IKeyState* keys = nullptr;
        ITransitionControl* transitions = nullptr;
        ILuaBridge* lua = nullptr;
        IReportSink* reports = nullptr;
        IWallClock* wallClock = nullptr;
        IScriptFiles* files = nullptr;
        ILayerTree* layerTree = nullptr;
        IWindow* window = nullptr;
        IFontCatalog* fontCatalog = nullptr;
        ISoundSystem* soundSystem = nullptr;
        IMessageLayers* messageLayers = nullptr;
    };

    // Interpreter events, each with a stored handler block (empty for none).
    enum EEvent : size_t {
        kEventAutoModeIn,
        kEventAutoModeOut,
        kEventCommandSkipIn,
        kEventCommandSkipOut,
        kEventControlSkipIn,
        kEventControlSkipOut,
        kEventHideIn,
        kEventHideOut,
        kEventBacklogIn,
        kEventBacklogOut,
        kEventDirectionChange,
        kEventCount,
    };

    // Reading-mode settings that the mode tags change; every initialisation restores these values.
    struct CModeSettings {
        bool stopByClick = true; // any click stops auto mode (otherwise only the non-advancing keys)
        bool stopByStop = true;  // [stop] switches auto mode off
        std::vector<std::string> syncChannels; // sound channels an auto advance waits for
        bool hideAllowed = false;
        std::vector<std::string> hiddenLayers; // hidden together with the message windows
        bool rightClickAllowed = false;
        std::string rightClickFile = "rclick.iet";
        // Requests made by [exec], served at the next wait.
        bool rightClickRequested = false;
        bool hideRequested = false;
    };

    CMainScript();
    explicit CMainScript(Services services);
    ~CMainScript() override;
    CMainScript(const CMainScript&) = delete;
    CMainScript& operator=(const CMainScript&) = delete;

    // Full initialisation; loads ini.Boot. Returns true when the boot script cannot be loaded.
    bool Initialize();
    // One interpreter frame at millisecond time `now`.
    void OnFrame(uint32_t now);

    bool Dispatch(CScriptBlock block, bool replaying);
    // Loads a script into the cache; `name` becomes the cache key used. Returns true on failure.
    bool LoadScript(std::string& name);
    bool Jump(const std::string& file, const std::string& label);
    bool Call(const std::string& file, const std::string& label);
    // True when the call stack was empty.
    bool Return();
    void SetState(int32_t state);
    void Resume();
    int32_t GetState() const { return caret_.state; }
    // Runs a stored handler block (jump or call, then a queued handler tag). True when the block's
    // command is empty or its jump or call failed.
    bool RunHandlerBlock(CScriptBlock block);
    // Runs an event action (a link or layer event): at once in states 0, 1, 3 and 4; in any other state
    // it is queued instead, so that after the wait the handler tag runs first and the jump or call follows.
    void PerformEventAction(CScriptBlock block);

    // Reports through the chosen debug output: "%s(%d): " and the current file come first by convention.
    void Report(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ReportText(int level, const std::string& text);

    void RegisterTag(const std::string& name, Handler handler);
    bool HasTag(const std::string& name) const { return tags_.count(name) != 0; }

    // State that tags and tests read.
    const CCaret& Caret() const { return caret_; }
    CCaret& MutableCaret() { return caret_; }
    const std::vector<CCaret>& CallStack() const { return callStack_; }
    const std::vector<std::string>& MacroFiles() const { return macroFiles_; }
    uint32_t Now() const { return now_; }
    int Charset() const { return charset_; }
    bool IsSkipping() const { return skipAllowed_ && (commandSkip_ || controlSkip_); }
    bool IsAutoMode() const { return autoMode_; }
    bool IsCommandSkip() const { return commandSkip_; }
    bool InRightClickRoutine() const { return insideRightClick_; }
    // Each switch does nothing when its mode is not allowed or already has the requested value.
    void SetCommandSkip(bool on);
    void SetControlSkip(bool on);
    void SetAutoMode(bool on);
    // Disallowing auto mode switches it off; disallowing skipping switches both skips off.
    void SetAutoModeAllowed(bool allowed);
    void SetSkipAllowed(bool allowed);
    CModeSettings& Modes() { return modes_; }
    CScriptBlock& EventBlock(EEvent event) { return eventBlocks_[event]; }
    // Handler blocks by key code, run when their key goes down at a wait.
    std::map<int32_t, CScriptBlock>& KeyBindings() { return keyBindings_; }
    void SetDebug(int mode, int level);
    int DebugMode() const { return debugMode_; }
    int DebugLevel() const { return debugLevel_; }
    // [stop] ends auto mode when the stop-by-stop option is on.
    void StopAutoModeAtStop() {
        if (modes_.stopByStop) {
            SetAutoMode(false);
        }
    }
    const std::set<int32_t>* ReadMarks(const std::string& file) const;
    // The line of the block being dispatched.
    int32_t CurrentLine() const { return currentLine_; }
    IMessagePage& MessagePage() { return *services_.messagePage; }
    IMessageWindows& MessageWindows() { return *services_.messageWindows; }
    ITransitionControl& Transitions() { return *services_.transitions; }
    // The block the execution loop takes next: the first pending block, else the file's block at the
    // caret; null past the end of the file.
    const CScriptBlock* PeekNextBlock() const;
    void QueueResumeBlock(CScriptBlock block) { resumeQueue_.push_back(std::move(block)); }
    void Defer(std::function<void()> action) { deferred_.push_back(std::move(action)); }
    // Adds a subsystem whose script state every later initialisation resets, after the interpreter's own
    // (the order of the calls is the order of the resets). `state` must outlive the interpreter.
    void AddScriptState(IScriptState& state) { scriptStates_.push_back(&state); }
    // Called each time the caret enters a click wait or [stop] (with that state), once the page to be
    // read is on the message layers. A return from a hidden or backlog state is not a new wait.
    void SetWaitListener(std::function<void(int32_t state)> listener) { waitListener_ = std::move(listener); }

    // A bound on the blocks dispatched in one frame, for test runs (0: none, the default). When a frame
    // passes it, the frame ends and BudgetExceeded() says where.
    void SetBlockBudget(size_t blocks) { blockBudget_ = blocks; }
    const std::string& BudgetExceeded() const { return budgetMessage_; }

    // IVarTagHost
    CVdsVariables& Variables() override { return variables_; }
    const std::string& CurrentFileName() override { return caret_.file; }
    __attribute__((format(printf, 3, 0))) void VReport(int level, const char* format, va_list args) override;
    IWallClock& WallClock() override { return *services_.wallClock; }
    IRandom& Random() override;
    IScriptFiles& Files() override { return *services_.files; }
    IMessageLayers& MessageLayers() override {
        return services_.messageLayers ? *services_.messageLayers : nullMessageLayers_;
    }
    IBacklog& Backlog() override { return nullBacklog_; }
    ILayerTree& LayerTree() override { return *services_.layerTree; }
    ISoundSystem& SoundSystem() override { return *services_.soundSystem; }
    IWindow& Window() override { return *services_.window; }
    IFontCatalog& FontCatalog() override { return *services_.fontCatalog; }

    // Control-flow pieces used by the tags.
    void SkipConditional(bool replaying); // from a false [if]: to the branch that runs
    void SkipToEndIf();                   // from [else]/[elseif] reached by a branch that ran
    void SkipPastLoop();                  // from a false [loop]
    void BackToLoop();                    // from [/loop]
    void WaitTag(CScriptBlock& block);
    void StartPageReveal();
    bool DispatchBuiltFromData(const std::string& data, bool replaying);
    void ResetCrossFade();
    void AddMacroFile(const std::string& file);
    void RemoveMacroFile(const std::string& file);

private:
    class CRandomSource;
    // A parsed script file: its blocks and the index of each label.
    struct CParsedScript {
        std::vector<CScriptBlock> blocks;
        std::unordered_map<std::string, int32_t> labels;
    };

    const std::vector<CScriptBlock>* CachedFile(const std::string& name) const;
    void SkipPastClosing(const char* open, const char* close);
    void RunExecutionLoop();
    // One pass of the click/timed wait rules (states 1, 3 and 4). True to go on running the loop.
    bool HandleWait();
    bool HandleClickableWait();
    // Wait steps that examine the bound keys, the right click and hiding; true when one of them decided
    // the iteration, with `goOn` telling whether the loop goes on.
    bool HandleWaitKeys(bool& goOn);
    void HandleHidden();
    // Runs a stored event block; true when it moved the caret (a jump, a call or a queued handler).
    bool RunEvent(EEvent event) { return !RunHandlerBlock(eventBlocks_[event]); }
    bool AutoAdvanceHeldBySound();
    bool ExpandMacro(CScriptBlock& block);
    void DispatchText(CScriptBlock& block, bool replaying);
    void Trace(const CScriptBlock& block, const CParameters& evaluated);
    void SetStatusVariables();

    Services services_;
    std::unique_ptr<CNullMessagePage> ownMessagePage_;
    std::unique_ptr<CNullKeyState> ownKeys_;
    std::unique_ptr<CNullMessageWindows> ownMessageWindows_;
    std::unique_ptr<CTimerTransitionControl> ownTransitions_;
    std::unique_ptr<ILuaBridge> ownLua_;
    std::unique_ptr<IReportSink> ownReports_;
    std::unique_ptr<IWallClock> ownWallClock_;
    std::unique_ptr<IScriptFiles> ownFiles_;
    std::unique_ptr<CRandomSource> random_;
    CNullMessageLayers nullMessageLayers_;
    CNullBacklog nullBacklog_;
    CNullLayerTree nullLayerTree_;
    CNullSoundSystem nullSoundSystem_;
    CNullWindow nullWindow_;
    CNullFontCatalog nullFontCatalog_;

    std::unordered_map<std::string, Handler> tags_;
    // Scripts by the name as written, and the same parsed copies by the file they came from.
    std::unordered_map<std::string, std::shared_ptr<const CParsedScript>> cache_;
    std::map<CFileIdentity, std::shared_ptr<const CParsedScript>> parsed_;
    std::unordered_map<std::string, std::set<int32_t>> readMarks_;
    CCaret caret_;
    std::vector<CCaret> callStack_;
    std::vector<std::string> macroFiles_;
    std::vector<CScriptBlock> resumeQueue_;
    std::vector<std::function<void()>> deferred_;
    std::vector<IScriptState*> scriptStates_;
    std::function<void(int32_t)> waitListener_;
    CVdsVariables variables_;
    std::string bootFile_;
    int charset_ = 0;
    uint32_t now_ = 0;
    int32_t currentLine_ = 0;
    int debugMode_ = 0;
    int debugLevel_ = 3;

    // Reading modes.
    bool autoModeAllowed_ = false;
    bool autoMode_ = false;
    bool skipAllowed_ = true;
    bool commandSkip_ = false;
    bool controlSkip_ = false;
    bool waitForReveal_ = false;
    bool waitForClear_ = false;
    CModeSettings modes_;
    bool insideRightClick_ = false;
    int32_t rightClickDepth_ = 0;
    bool rightClickKeyServed_ = false; // the right-click keys acted in this frame
    std::array<CScriptBlock, kEventCount> eventBlocks_;
    std::map<int32_t, CScriptBlock> keyBindings_;

    // Guards of one frame.
    size_t frameCallBase_ = 0;
    size_t blockBudget_ = 0;
    size_t blocksThisFrame_ = 0;
    // A chain of false [elseif] runs as a loop, not as nested calls.
    bool skippingConditional_ = false;
    bool skipAgain_ = false;
    std::string budgetMessage_;
};

// Registers the control-flow tags (@, print, tag, stop, jump, call, return, exit, reset, wait, if, else,
// elseif, /if, loop, /loop, macroadd, macrodel, lua) and var.
void RegisterControlTags(CMainScript& script);
// Registers the reading-mode tags (automode, skip, hide, rclick, exec) and the interpreter event tags
// (setonpush, delonpush, setonautomodein ... delondirchg).
void RegisterModeTags(CMainScript& script);

} // namespace vordane
