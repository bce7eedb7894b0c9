/*
 * Runs the script interpreter: it loads and caches parsed script files, walks their blocks from a
 * caret, and sends each one to a registered tag handler, a macro label or the message page.
 * OnFrame drives it once per frame: it advances transitions, runs deferred actions and updates
 * sound, then loops over the caret's state until a block or a wait ends the frame. A call pushes
 * the caret and a variable scope and a return pops both; running off the end of a file acts as a
 * return. Waits, skip and auto modes, key bindings, the right-click routine and hidden messages
 * are handled in the wait states, where SetState and Resume pair to leave a state and restore it.
 * Initialize sets the charset, file service and boot script, resets the run state, and may be
 * called again.
 */
#include "SCRIPT/MainScript.h"

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Log.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/File.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/ParameterRule.h"
#include "SCRIPT/Posix/ScriptFiles.h"
#include "SCRIPT/Posix/SystemClock.h"
#include "SCRIPT/ScriptMessages.h"
#include "SCRIPT/VdsParser.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <strings.h>

namespace vordane {
namespace {

// Scripts larger than this are refused before anything is allocated for them.
constexpr int64_t kMaxScriptBytes = 64 * 1024 * 1024;
// How much deeper than at the start of a frame the call stack may grow within that frame.
constexpr size_t kMaxCallGrowthPerFrame = 4096;

// Key codes checked with AnyDownEdge, walked in the order listed: kAnyInput cancels command skip,
// ends hidden messages and stops auto mode when stopByClick is set; kNonAdvancingInput stops auto
// mode otherwise.
const int kAnyInput[] = {1, 2, 40, 137, 38, 136, 17, 16, 13, 32, 27, 65};
const int kNonAdvancingInput[] = {2, 32, 38, 136, 17, 16, 27, 65};

// True when one of the codes went down this frame; the queries stop at the first one that did, so a
// wheel notch after it is left for later queries.
template <size_t N> bool AnyDownEdge(IKeyState& keys, const int (&codes)[N]) {
    for (int code : codes) {
        if (keys.IsDownEdge(code)) {
            return true;
        }
    }
    return false;
}

// Report lines go to the log, converted from the script charset to UTF-8.
class CLogReportSink : public IReportSink {
public:
    // Holds a reference, not a copy, to the interpreter's charset, so a charset chosen later by
    // Initialize applies to every line reported after it; the sink must not outlive that int.
    explicit CLogReportSink(const int& charset) : charset_(charset) {}
    void Report(int, const std::string& line) override {
        std::string text = ToUtf8(line, charset_);
        // Only one trailing newline is dropped: "a\n\n" is logged as "a\n".
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        CLog::Instance().Line(text);
    }

private:
    const int& charset_;
};

// The open file of an engine name, or null when there is none.
std::unique_ptr<CFile> OpenFile(const std::string& name) {
    // The factory gives a fresh file object per call; an Open returning true counts as failure
    // here, the same convention that LoadScript uses for its own result.
    std::unique_ptr<CFile> file = EngineContext::Instance().FileFactory().Create();
    if (file->Open(name)) {
        return nullptr;
    }
    return file;
}

// False when the file's size cannot be read or passes the limit, or when reading fails.
bool ReadWholeFile(CFile& file, std::string& out) {
    int64_t size = file.GetSize();
    // A negative size means the size could not be read. Example: a file of exactly 67108864 bytes
    // is read, and one byte more is refused.
    if (size < 0 || size > kMaxScriptBytes) {
        return false;
    }
    return file.ReadAll(out);
}

} // namespace

// Zero stands for "no deadline" in caret_.deadline, so a sum that wraps to exactly 0 becomes 1.
// Example: now 4294966296 plus 1000 gives 0, which is returned as 1. A negative time gives a
// deadline that has already passed.
uint32_t MakeDeadline(uint32_t now, int32_t milliseconds) {
    uint32_t deadline = now + static_cast<uint32_t>(milliseconds);
    return deadline == 0 ? 1 : deadline;
}

// Compares through a signed difference so the 32-bit clock may wrap. Example: now 5 against
// deadline 4294967294 gives a difference of 7, so the deadline has passed. The answer holds while
// the two are less than 2^31 apart.
bool Passed(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

// The interpreter's one random source: MT19937 drawn as uniform integers 0-65535.
class CMainScript::CRandomSource : public IRandom {
public:
    // Seeded once per interpreter from the current time in seconds, so two interpreters made in
    // the same second draw the same sequence.
    explicit CRandomSource(uint32_t seed) : engine_(seed) {}
    uint32_t Next16() override { return std::uniform_int_distribution<uint32_t>(0, 65535)(engine_); }

private:
    std::mt19937 engine_;
};

CMainScript::CMainScript() : CMainScript(Services()) {}

// Each service left null is replaced by a default, either one owned through a unique_ptr or a null
// member object. The file service is created in Initialize instead, where its charset is known.
// Tag handlers are registered last, once every other service pointer is set.
CMainScript::CMainScript(Services services) : services_(services) {
    if (!services_.messagePage) {
        ownMessagePage_ = std::make_unique<CNullMessagePage>();
        services_.messagePage = ownMessagePage_.get();
    }
    if (!services_.messageWindows) {
        ownMessageWindows_ = std::make_unique<CNullMessageWindows>();
        services_.messageWindows = ownMessageWindows_.get();
    }
    if (!services_.keys) {
        ownKeys_ = std::make_unique<CNullKeyState>();
        services_.keys = ownKeys_.get();
    }
    if (!services_.transitions) {
        ownTransitions_ = std::make_unique<CTimerTransitionControl>();
        services_.transitions = ownTransitions_.get();
    }
    if (!services_.lua) {
        ownLua_ = std::make_unique<CNullLuaBridge>();
        services_.lua = ownLua_.get();
    }
    if (!services_.reports) {
        ownReports_ = std::make_unique<CLogReportSink>(charset_);
        services_.reports = ownReports_.get();
    }
    if (!services_.wallClock) {
        ownWallClock_ = std::make_unique<CSystemWallClock>();
        services_.wallClock = ownWallClock_.get();
    }
    if (!services_.layerTree) {
        services_.layerTree = &nullLayerTree_;
    }
    if (!services_.window) {
        services_.window = &nullWindow_;
    }
    if (!services_.soundSystem) {
        services_.soundSystem = &nullSoundSystem_;
    }
    if (!services_.fontCatalog) {
        services_.fontCatalog = &nullFontCatalog_;
    }
    random_ = std::make_unique<CRandomSource>(static_cast<uint32_t>(std::time(nullptr)));
    // Sets the variable store's quote character to a single quote; the four names listed start at
    // 1000 before any script runs.
    variables_.InsertQuote('\'');
    for (const char* name : {"s.bgmvol", "s.sevol", "s.voicevol", "s.automodewait"}) {
        variables_.SetInteger(name, 1000);
    }
    RegisterControlTags(*this);
    RegisterModeTags(*this);
}

CMainScript::~CMainScript() = default;

IRandom& CMainScript::Random() {
    return *random_;
}

void CMainScript::RegisterTag(const std::string& name, Handler handler) {
    tags_[name] = std::move(handler);
}

// Returns true on failure, like LoadScript, when the boot script named by ini.Boot cannot be found
// or loaded. Any charset value other than "utf-8", compared without regard to case, selects
// Shift_JIS.
bool CMainScript::Initialize() {
    const CDynamicVariables& values = CDynamicVariables::Instance();
    bootFile_ = values.String("ini.Boot");
    charset_ =
        strcasecmp(values.String("ini.Charset").c_str(), "utf-8") == 0 ? kCharsetUtf8 : kCharsetShiftJis;
    variables_.SetCharset(charset_);
    // A file service passed in by the caller is kept. One created by an earlier Initialize is
    // rebuilt, so a second call picks up a changed charset or SaveDataPath.
    if (!services_.files || ownFiles_) {
        // File queries resolve below the data paths in the script charset chosen just now.
        ownFiles_ = std::make_unique<CResolverScriptFiles>(values.String("SaveDataPath"), charset_);
        services_.files = ownFiles_.get();
    }

    // From here on the run state goes back to its start values, so Initialize can restart a game
    // on the same interpreter without leftover calls, waits, bindings or modes.
    MessagePage().SetGlyphVisible(false);
    SetAutoModeAllowed(false);
    skipAllowed_ = true;

    // The macro search list restarts with macro.iet alone. ExpandMacro searches it from the end,
    // so files added later are tried first.
    macroFiles_ = {"macro.iet"};
    deferred_.clear();
    caret_ = CCaret();
    caret_.file = bootFile_;
    callStack_.clear();
    resumeQueue_.clear();
    debugMode_ = 0;
    debugLevel_ = 3;
    modes_ = CModeSettings();
    insideRightClick_ = false;
    rightClickDepth_ = 0;
    eventBlocks_.fill(CScriptBlock());
    keyBindings_.clear();
    waitForReveal_ = false;
    waitForClear_ = false;
    Transitions().CancelWaitTween();
    for (IScriptState* state : scriptStates_) {
        state->ResetScriptState();
    }
    // The local scopes belonged to the call stack that is gone.
    while (variables_.PopScope()) {
    }

    SetStatusVariables();
    MessagePage().ClearPageLogs();

    // LoadScript may rewrite the name to its cache key, for example "start" to "start.iet", so the
    // caret takes the resolved name. On failure the name comes back unchanged.
    std::string boot = bootFile_;
    bool failed = LoadScript(boot);
    caret_.file = boot;
    return failed;
}

void CMainScript::SetStatusVariables() {
    SetEngineStatusVariables(variables_, CDynamicVariables::Instance());
}

// now_ is stored first because HandleWait and WaitTag compute deadlines from it.
void CMainScript::OnFrame(uint32_t now) {
    now_ = now;
    Transitions().Advance(now);
    std::vector<std::function<void()>> actions;
    // Swapping the list out means an action queued while these run waits for the next frame
    // instead of running in this loop.
    actions.swap(deferred_);
    for (auto& action : actions) {
        action();
    }
    SoundSystem().UpdateStreams();
    // Recorded before the loop so that Call measures growth from where this frame began. Example:
    // a frame starting at depth 10 refuses calls once the stack reaches 4106.
    frameCallBase_ = callStack_.size();
    // Lets HandleWaitKeys serve its right-click keys once more this frame.
    rightClickKeyServed_ = false;
    SoundSystem().ApplyVolumes(variables_);
    RunExecutionLoop();
}

const std::vector<CScriptBlock>* CMainScript::CachedFile(const std::string& name) const {
    auto it = cache_.find(name);
    return it == cache_.end() ? nullptr : &it->second->blocks;
}

const std::set<int32_t>* CMainScript::ReadMarks(const std::string& file) const {
    auto it = readMarks_.find(file);
    return it == readMarks_.end() ? nullptr : &it->second;
}

// Returns true on failure. name is both input and output: on success it becomes the cache key
// used, which is the name as given or the name with ".iet" added. The plain name is tried before
// the ".iet" form, first in the cache and then through the file factory.
bool CMainScript::LoadScript(std::string& name) {
    if (cache_.count(name)) {
        return false;
    }
    if (cache_.count(name + ".iet")) {
        name += ".iet";
        return false;
    }
    std::string key = name;
    std::unique_ptr<CFile> file = OpenFile(key);
    if (!file) {
        key = name + ".iet";
        file = OpenFile(key);
        if (!file) {
            return true;
        }
    }
    // Names that the resolver maps to the same file ("a", "./a", "A", a pack entry through either name
    // of its pack) share one parsed copy; each name keeps its own cache entry and read marks.
    const std::optional<CFileIdentity> identity = file->Identity();
    // A file with no identity is never shared through parsed_; each new name that reaches it is
    // parsed again.
    if (identity) {
        auto it = parsed_.find(*identity);
        if (it != parsed_.end()) {
            name = key;
            cache_[key] = it->second;
            return false;
        }
    }
    std::string text;
    if (!ReadWholeFile(*file, text)) {
        return true;
    }
    file.reset();
    // tag.ini is optional. When it is missing or unreadable, the parser gets nullopt instead of an
    // empty text.
    std::string tagIni;
    std::unique_ptr<CFile> tagIniFile = OpenFile("tag.ini");
    bool tagIniRead = tagIniFile && ReadWholeFile(*tagIniFile, tagIni);
    tagIniFile.reset();
    CVdsParser parser(tagIniRead ? std::optional<std::string_view>(tagIni) : std::nullopt);
    parser.SetCharset(charset_);
    parser.Parse(text);
    // The whole script is refused and nothing is cached, so a later load of the same name parses
    // it again.
    if (parser.TooManyBlocks()) {
        Report(1,
               "%s: the script expands to more than %zu blocks (through &scpsupport or &autoinsert); "
               "it is not loaded",
               key.c_str(), CVdsParser::kMaxBlocks);
        return true;
    }
    auto script = std::make_shared<CParsedScript>();
    script->blocks = parser.TakeBlocks();

    // Lua code may load scripts too: the new list stays local until its walk is over.
    for (size_t i = 0; i < script->blocks.size(); ++i) {
        CScriptBlock& block = script->blocks[i];
        // A label repeated in one file maps to its last occurrence, since each assignment
        // overwrites the earlier index.
        if (block.type == CScriptBlock::kLabel) {
            script->labels[block.command] = static_cast<int32_t>(i);
        } else if (block.type == CScriptBlock::kTag && block.command == "lua") {
            // Lua blocks run once, when the file is loaded, not when the caret reaches them.
            // Clearing the code leaves the block in place with an empty script parameter. A
            // failing chunk is reported and loading goes on.
            std::string code = block.parameters["script"];
            block.parameters["script"].clear();
            std::string error;
            if (!services_.lua->RunChunk(code, error)) {
                Report(1, "%s(%d): [Lua] %s", key.c_str(), block.line, error.c_str());
            }
        }
    }
    // The cache entry is made only after every Lua chunk has run, so a chunk that loads this same
    // name again parses it anew.
    name = key;
    cache_[key] = script;
    if (identity) {
        parsed_[*identity] = std::move(script);
    }
    return false;
}

// Returns true on failure, leaving the caret untouched. An empty file means the current file and
// an empty label means the first block. Example: Jump("", "end") moves to the end label of the
// current file, or fails if it has none.
bool CMainScript::Jump(const std::string& file, const std::string& label) {
    std::string name = file.empty() ? caret_.file : file;
    if (LoadScript(name)) {
        return true;
    }
    int32_t index = 0;
    if (!label.empty()) {
        const auto& labels = cache_.at(name)->labels;
        auto it = labels.find(label);
        if (it == labels.end()) {
            return true;
        }
        index = it->second;
    }
    // The new place drops the old place's pending blocks and wait deadline. SetState does nothing
    // while the caret is held, so a jump made then keeps the held state.
    caret_.file = name;
    caret_.index = index;
    caret_.deadline = 0;
    caret_.pending.clear();
    MessagePage().SetGlyphVisible(false);
    SetState(kStateRunning);
    return false;
}

// Returns true on failure, with the caret and the call stack as they were.
bool CMainScript::Call(const std::string& file, const std::string& label) {
    // A call chain that grows without bound (a macro calling itself, within one frame or waiting a
    // frame now and then) fails like a missing place once it is far deeper than any game goes.
    if (callStack_.size() >= frameCallBase_ + kMaxCallGrowthPerFrame || callStack_.size() >= kMaxCallDepth) {
        return true;
    }
    // The caret is pushed before Jump so the saved place is the caller's. On failure it is popped
    // back, and no scope or right-click depth is added.
    callStack_.push_back(caret_);
    if (Jump(file, label)) {
        caret_ = std::move(callStack_.back());
        callStack_.pop_back();
        return true;
    }
    // Calls made inside the right-click routine are counted, so that Return can tell the routine's
    // own return from the returns of its nested calls.
    if (insideRightClick_) {
        ++rightClickDepth_;
    }
    variables_.PushScope();
    return false;
}

// Returns true only when the stack is empty, which RunExecutionLoop treats as the end of the
// script.
bool CMainScript::Return() {
    if (callStack_.empty()) {
        return true;
    }
    caret_ = std::move(callStack_.back());
    callStack_.pop_back();
    // Example: after the routine calls one label, the depth is 1. The first Return brings it to 0,
    // and the next one, ending the routine itself, clears insideRightClick_.
    if (insideRightClick_) {
        if (rightClickDepth_ > 0) {
            --rightClickDepth_;
        } else {
            insideRightClick_ = false;
        }
    }
    // Pops the scope that the matching Call pushed, keeping scopes and stack frames paired.
    variables_.PopScope();
    return false;
}

void CMainScript::SetState(int32_t state) {
    // While the caret is held no change is recorded, not even previousState.
    if (caret_.state == kStateHeld) {
        return;
    }
    // Only one previous state is kept: a second change before Resume overwrites it, and Resume
    // restores whatever the last change left.
    caret_.previousState = caret_.state;
    caret_.state = state;
    if (state == kStateMessagesHidden) {
        RunEvent(kEventHideIn);
    } else if (state == kStateBacklogOpen) {
        RunEvent(kEventBacklogIn);
    } else if ((state == kStateClickWait || state == kStateStopped) && waitListener_) {
        // The listener hears only click waits and stops, and only when one is set.
        waitListener_(state);
    }
}

// Returns to the state that was current before the last SetState, then runs the blocks saved in
// resumeQueue_. The queue is swapped out first, so blocks queued while these run wait for the next
// Resume. The leave event fires after them.
void CMainScript::Resume() {
    const int32_t left = caret_.state;
    caret_.state = caret_.previousState;
    std::vector<CScriptBlock> queue;
    queue.swap(resumeQueue_);
    for (CScriptBlock& block : queue) {
        Dispatch(std::move(block), false);
    }
    if (left == kStateMessagesHidden) {
        RunEvent(kEventHideOut);
    } else if (left == kStateBacklogOpen) {
        RunEvent(kEventBacklogOut);
    }
}

// Returns true when the block has no command or its jump or call fails; the handler is then not
// queued. A call parameter other than "0" makes it a call. The handler, if any, becomes the
// command and is queued on pending after the move, so it runs first at the new place.
bool CMainScript::RunHandlerBlock(CScriptBlock block) {
    if (block.command.empty()) {
        return true;
    }
    auto get = [&](const char* key) { return block.parameters.Find(key); };
    const std::string* file = get("file");
    const std::string* label = get("label");
    if (file || label) {
        const std::string* call = get("call");
        std::string f = file ? *file : "";
        std::string l = label ? *label : "";
        bool failed = call && *call != "0" ? Call(f, l) : Jump(f, l);
        if (failed) {
            return true;
        }
    }
    if (const std::string* handler = get("handler")) {
        block.command = *handler;
        caret_.pending.push_back(std::move(block));
    }
    return false;
}

// In the running and waiting states the action happens at once. In any other state it becomes
// pending blocks, which run once the caret is running again: first the named handler, then a call
// or jump tag built from the same parameters.
void CMainScript::PerformEventAction(CScriptBlock block) {
    const int32_t state = caret_.state;
    if (state == kStateRunning || state == kStateClickWait || state == kStateStopped ||
        state == kStateTimedWait) {
        RunHandlerBlock(std::move(block));
        return;
    }
    if (block.command.empty()) {
        return;
    }
    if (const std::string* handler = block.parameters.Find("handler")) {
        CScriptBlock named = block;
        named.command = *handler;
        caret_.pending.push_back(std::move(named));
    }
    const std::string* call = block.parameters.Find("call");
    block.command = call && *call != "0" ? "call" : "jump";
    caret_.pending.push_back(std::move(block));
}

void CMainScript::SetCommandSkip(bool on) {
    // Nothing changes when the value is already set, or when skip is being turned on while it is
    // not allowed; turning it off always goes through.
    if (commandSkip_ == on || (on && !skipAllowed_)) {
        return;
    }
    commandSkip_ = on;
    variables_.SetInteger("s.status.commandskip", on ? 1 : 0);
    RunEvent(on ? kEventCommandSkipIn : kEventCommandSkipOut);
}

void CMainScript::SetControlSkip(bool on) {
    if (controlSkip_ == on || (on && !skipAllowed_)) {
        return;
    }
    controlSkip_ = on;
    variables_.SetInteger("s.status.controlskip", on ? 1 : 0);
    RunEvent(on ? kEventControlSkipIn : kEventControlSkipOut);
}

void CMainScript::SetAutoMode(bool on) {
    // Example: SetAutoMode(true) while auto mode is not allowed changes nothing, and no event
    // runs.
    if (autoMode_ == on || (on && !autoModeAllowed_)) {
        return;
    }
    autoMode_ = on;
    // The indicator layer, when the windows name one, is shown while auto mode is on and hidden
    // when it is off.
    const std::string indicator = MessageWindows().Indicator();
    if (!indicator.empty()) {
        MessageWindows().SetLayerVisible(indicator, on);
    }
    variables_.SetInteger("s.status.automode", on ? 1 : 0);
    // A deadline armed for auto-advance in a click wait is dropped, so the wait goes back to
    // waiting for a click.
    if (!on && caret_.state == kStateClickWait) {
        caret_.deadline = 0;
    }
    RunEvent(on ? kEventAutoModeIn : kEventAutoModeOut);
}

// Turning an allowance off also turns its mode off, with the mode's event; turning it on does not
// start the mode. SetSkipAllowed below works the same way for both skips.
void CMainScript::SetAutoModeAllowed(bool allowed) {
    autoModeAllowed_ = allowed;
    if (!allowed) {
        SetAutoMode(false);
    }
}

void CMainScript::SetSkipAllowed(bool allowed) {
    skipAllowed_ = allowed;
    if (!allowed) {
        SetCommandSkip(false);
        SetControlSkip(false);
    }
}

void CMainScript::SetDebug(int mode, int level) {
    debugMode_ = mode;
    debugLevel_ = level;
}

void CMainScript::Report(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VReport(level, format, args);
    va_end(args);
}

// Nothing is formatted when debugging is off or the level is above debugLevel_. The first
// vsnprintf, on a copy of the arguments, measures the length; the second writes into a string of
// that size plus its terminator. A format error, which gives a negative n, yields an empty line.
void CMainScript::VReport(int level, const char* format, va_list args) {
    if (debugMode_ == 0 || level > debugLevel_) {
        return;
    }
    // Formats are Shift_JIS; a UTF-8 game gets them in UTF-8 so that the line is in one charset.
    const std::string fmt = MessageInCharset(format, charset_);
    // The measuring pass consumes its va_list, and args is still needed for the real pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt.c_str(), copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        std::vsnprintf(text.data(), text.size() + 1, fmt.c_str(), args);
    }
    ReportText(level, text);
}

// The gate is checked here too, so text reported directly is filtered the same way as formatted
// text.
void CMainScript::ReportText(int level, const std::string& text) {
    if (debugMode_ == 0 || level > debugLevel_) {
        return;
    }
    // Mode 1 writes to the log; the other outputs arrive with the debug channels.
    if (debugMode_ != 1) {
        return;
    }
    // Indented two spaces per active call: at depth 3 the line starts with six spaces.
    std::string line(callStack_.size() * 2, ' ');
    line += text;
    line += '\n';
    services_.reports->Report(level, line);
}

// Lists each raw parameter as key="value". A value that starts with '$' is followed by its
// evaluated value in parentheses, e.g. a="$x"(5); evaluated holds every key because Dispatch
// builds it from the same parameters. Error blocks report at level 1 and all others at level 3.
void CMainScript::Trace(const CScriptBlock& block, const CParameters& evaluated) {
    std::string list;
    for (const auto& [key, value] : block.parameters) {
        list += ' ' + key + "=\"" + value + '"';
        if (!value.empty() && value[0] == '$') {
            list += '(' + evaluated.find(key)->second + ')';
        }
    }
    Report(block.type == CScriptBlock::kError ? 1 : 3, "%s(%d): %s%s", caret_.file.c_str(), block.line,
           block.command.c_str(), list.c_str());
}

// Returns true to stop the execution loop for this frame. Parameters are replaced by their
// evaluated values before any handler sees them.
bool CMainScript::Dispatch(CScriptBlock block, bool replaying) {
    currentLine_ = block.line;
    // Every parameter is evaluated once, in key order; the trace shows the same values the handler gets.
    CParameters evaluated;
    evaluated.reserve(block.parameters.size());
    for (const auto& [key, value] : block.parameters) {
        evaluated.Emplace(key, EvaluateParameter(variables_, value));
    }
    // Replayed blocks are not traced.
    if (debugMode_ != 0 && !replaying) {
        Trace(block, evaluated);
    }
    block.parameters = std::move(evaluated);

    // A print tag becomes a text block whose text is its data parameter, and the data key is
    // removed from the parameters.
    if (block.type == CScriptBlock::kTag && block.command == "print") {
        block.type = CScriptBlock::kText;
        block.command = block.parameters["data"];
        block.parameters.erase("data");
    }
    switch (block.type) {
    case CScriptBlock::kText:
        DispatchText(block, replaying);
        return false;
    case CScriptBlock::kTag:
        break;
    // Labels and other block types do nothing here and let the loop go on.
    default:
        return false;
    }
    // A bare @ starts revealing the page, waits for a click and stops the frame.
    if (block.command == "@") {
        StartPageReveal();
        SetState(kStateClickWait);
        return true;
    }
    // An empty tag name stops the frame as well.
    if (block.command.empty()) {
        return true;
    }
    auto it = tags_.find(block.command);
    if (it != tags_.end()) {
        Handler handler = it->second; // a handler may register tags while it runs
        return handler(*this, block, replaying);
    }
    // A tag with no registered handler is looked up as a macro label.
    return ExpandMacro(block);
}

// Adds the text to the message page. When only part fits, s.overflowed is set to 1 and the rest is
// queued behind an @ and an rp tag: the page waits for a click, the rp tag runs, and the remainder
// is dispatched again as text, where it may split once more. Text that fits nowhere is reported
// and dropped without being logged.
void CMainScript::DispatchText(CScriptBlock& block, bool replaying) {
    std::string fitted, remainder;
    switch (MessagePage().AddText(block.command, fitted, remainder)) {
    case IMessagePage::Fit::All:
        break;
    case IMessagePage::Fit::None:
        Report(2, "%s(%d): " VORDANE_MSG_BLOCK_TOO_LONG "(%s)", caret_.file.c_str(), block.line,
               block.command.c_str());
        return;
    case IMessagePage::Fit::Part:
        Report(2, "%s(%d): " VORDANE_MSG_LAYER_OVERFLOW "(%s)", caret_.file.c_str(), block.line,
               remainder.c_str());
        variables_.SetInteger("s.overflowed", 1);
        caret_.pending.push_back(CScriptBlock(CScriptBlock::kTag, block.line, "@"));
        caret_.pending.push_back(CScriptBlock(CScriptBlock::kTag, block.line, "rp"));
        caret_.pending.push_back(CScriptBlock(CScriptBlock::kText, block.line, remainder));
        block.command = fitted;
        break;
    }
    // Replayed text is not added to the page log again.
    if (!replaying) {
        MessagePage().AppendPageLog(block);
    }
}

// Tries the label named after the tag in each macro file, the most recently added first. On the
// first call that succeeds, the tag's evaluated parameters are stored directly in the new top
// scope. An unknown tag is reported but still returns false, so the loop goes on.
bool CMainScript::ExpandMacro(CScriptBlock& block) {
    for (auto it = macroFiles_.rbegin(); it != macroFiles_.rend(); ++it) {
        std::string file = *it;
        if (!Call(file, block.command)) {
            CVdsVariables* scope = variables_.TopScope();
            for (const auto& [key, value] : block.parameters) {
                if (scope) {
                    scope->StoreDirect(key, value);
                }
            }
            return false;
        }
    }
    Report(1, "%s(%d): [%s] " VORDANE_MSG_UNKNOWN_TAG, caret_.file.c_str(), block.line,
           block.command.c_str());
    return false;
}

void CMainScript::StartPageReveal() {
    MessagePage().StartReveal(true, IsSkipping());
}

// Each iteration handles the caret's current state. A handler returning false, or a block asking
// to stop, ends the frame.
void CMainScript::RunExecutionLoop() {
    blocksThisFrame_ = 0;
    for (;;) {
        const int32_t state = caret_.state;
        const auto before = std::make_tuple(caret_.state, caret_.previousState, caret_.file, caret_.index,
                                            caret_.pending.size(), callStack_.size());
        bool dispatched = false;
        switch (state) {
        case kStateRunning: {
            std::optional<CScriptBlock> next;
            // Pending blocks run before the file's own blocks and do not move the index.
            if (!caret_.pending.empty()) {
                next = std::move(caret_.pending.front());
                caret_.pending.pop_front();
            } else {
                const std::vector<CScriptBlock>* list = CachedFile(caret_.file);
                // An index outside the list, or a file that is not loaded, is the end of the file.
                if (list && caret_.index >= 0 && static_cast<size_t>(caret_.index) < list->size()) {
                    const int32_t index = caret_.index;
                    next = (*list)[static_cast<size_t>(index)];
                    auto& marks = readMarks_[caret_.file];
                    // The first time a block of this file is reached, command skip turns off, so
                    // skipping stops at blocks not read before.
                    if (marks.insert(index).second) {
                        SetCommandSkip(false);
                    }
                    ++caret_.index;
                } else {
                    // Running off the end of a file returns to the caller; with nothing to return
                    // to, the script ends.
                    if (Return()) {
                        SetState(kStateEnded);
                        return;
                    }
                    continue;
                }
            }
            // A nonzero blockBudget_ caps the number of blocks per frame. Past the cap the frame
            // ends and budgetMessage_ records the file, the line and the cap.
            if (blockBudget_ && ++blocksThisFrame_ > blockBudget_) {
                budgetMessage_ = caret_.file + "(" + std::to_string(next->line) + "): more than " +
                                 std::to_string(blockBudget_) + " blocks in one frame";
                return;
            }
            dispatched = true;
            bool stop = Dispatch(std::move(*next), false);
            // The frame also ends once a block has ended the script.
            if (caret_.state == kStateEnded || stop) {
                return;
            }
            break;
        }
        case kStateClickableWait:
            if (!HandleClickableWait()) {
                return;
            }
            break;
        case kStateClickWait:
        case kStateStopped:
        case kStateTimedWait:
            if (!HandleWait()) {
                return;
            }
            break;
        // HandleHidden runs once and always ends the frame.
        case kStateMessagesHidden:
            HandleHidden();
            return;
        default:
            // Hidden messages, backlog, video, held, request waits and any other state end the frame.
            return;
        }
        // An iteration that neither dispatched nor changed anything would repeat forever.
        const auto after = std::make_tuple(caret_.state, caret_.previousState, caret_.file, caret_.index,
                                           caret_.pending.size(), callStack_.size());
        if (!dispatched && before == after) {
            return;
        }
    }
}

// Returns true when the wait ends. Codes 1, 13 and 137, or skipping, finish the transition at
// once, restore the previous state through Resume and set s.clickskip to 1.
bool CMainScript::HandleClickableWait() {
    IKeyState& keys = *services_.keys;
    if (keys.IsDownEdge(1) || keys.IsDownEdge(13) || keys.IsDownEdge(137) || IsSkipping()) {
        Transitions().CancelWaitTween();
        Transitions().CompleteTransition();
        Resume();
        variables_.SetInteger("s.clickskip", 1);
        return true;
    }
    return false;
}

// Returns true when the caret goes back to running and the loop should go on; false ends the
// frame.
bool CMainScript::HandleWait() {
    IKeyState& keys = *services_.keys;
    // In auto mode, modes_.stopByClick picks which input set stops it, and the frame then ends, so
    // the same press does not also advance.
    if (autoMode_ &&
        (modes_.stopByClick ? AnyDownEdge(keys, kAnyInput) : AnyDownEdge(keys, kNonAdvancingInput))) {
        SetAutoMode(false);
        return false;
    }
    // Any input cancels command skip. Otherwise control skip follows whether code 17 is held,
    // turning on and off with it.
    if (commandSkip_ && AnyDownEdge(keys, kAnyInput)) {
        SetCommandSkip(false);
    } else {
        SetControlSkip(keys.IsDown(17));
    }
    const int32_t state = caret_.state;
    // Timed waits ignore bindings, the right-click routine, hiding and the auto and skip keys.
    if (state != kStateTimedWait) {
        bool goOn = false;
        if (HandleWaitKeys(goOn)) {
            return goOn;
        }
        if (keys.IsDownEdge(65)) {
            SetAutoMode(true);
            return false;
        }
        if (keys.IsDownEdge(16)) {
            SetCommandSkip(true);
            return false;
        }
    }
    IMessagePage& page = MessagePage();
    if (state == kStateClickWait) {
        // A click on a finished reveal advances. On an unfinished reveal it only finishes the
        // reveal and sets s.clickskip, so a second click is needed.
        if (keys.IsDownEdge(1) || keys.IsDownEdge(13) || keys.IsDownEdge(137) || IsSkipping()) {
            if (page.IsRevealDone()) {
                caret_.deadline = 0;
                page.SetGlyphVisible(false);
                SetState(kStateRunning);
                return true;
            }
            page.FinishReveal();
            variables_.SetInteger("s.clickskip", 1);
        }
        if (page.IsRevealDone()) {
            page.SetGlyphVisible(true);
            // The auto-mode deadline is armed once the reveal is done, from s.automodewait (1000
            // unless changed), and only if no deadline is set.
            if (autoMode_ && caret_.deadline == 0) {
                caret_.deadline = MakeDeadline(now_, variables_.GetInteger("s.automodewait"));
            }
        }
    }
    // A passed deadline advances the caret unless auto mode is waiting for a sync channel that is
    // still playing.
    if (caret_.deadline != 0 && Passed(now_, caret_.deadline) && !AutoAdvanceHeldBySound()) {
        caret_.deadline = 0;
        waitForReveal_ = waitForClear_ = false;
        page.SetGlyphVisible(false);
        SetState(kStateRunning);
        return true;
    }
    // Waits set by WaitTag end when the reveal, or the clearing, is done; both flags and the
    // deadline are then cleared.
    if ((waitForReveal_ && page.IsRevealDone()) || (waitForClear_ && page.IsClearDone())) {
        caret_.deadline = 0;
        waitForReveal_ = waitForClear_ = false;
        SetState(kStateRunning);
        return true;
    }
    return false;
}

// True only in auto mode with sync channels listed, and only while a playing channel's id matches
// one of them.
bool CMainScript::AutoAdvanceHeldBySound() {
    if (!autoMode_ || modes_.syncChannels.empty()) {
        return false;
    }
    for (const CSoundChannelInfo& channel : SoundSystem().Channels()) {
        if (channel.playing) {
            for (const std::string& name : modes_.syncChannels) {
                if (channel.id == name) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Returns true when it handled a key, and goOn then tells HandleWait whether the loop should go
// on. A bound key whose jump or call succeeds ends the frame; one whose jump or call fails lets
// the next code be checked.
bool CMainScript::HandleWaitKeys(bool& goOn) {
    IKeyState& keys = *services_.keys;
    // Bound keys in ascending code order. A handler may load files whose Lua binds or unbinds keys, so
    // the walk goes over a copy of the codes and looks each one up again.
    std::vector<int32_t> codes;
    codes.reserve(keyBindings_.size());
    for (const auto& binding : keyBindings_) {
        codes.push_back(binding.first);
    }
    for (int32_t code : codes) {
        auto it = keyBindings_.find(code);
        if (it != keyBindings_.end() && keys.IsDownEdge(code) && !RunHandlerBlock(it->second)) {
            goOn = false;
            return true;
        }
    }
    // The screen direction never changes on this platform, so its rule has nothing to do.

    // The right button or Escape acts once per frame: a routine that ends at the end of its file returns
    // to the caller's wait within the same frame, where the same press would call it again.
    if ((modes_.rightClickAllowed && !rightClickKeyServed_ && (keys.IsDownEdge(2) || keys.IsDownEdge(27))) ||
        modes_.rightClickRequested) {
        rightClickKeyServed_ = true;
        modes_.rightClickRequested = false;
        const std::string file = modes_.rightClickFile;
        // Inside the routine, a second press unwinds its nested calls, bringing the right-click
        // depth to zero, then jumps to the leave label of the right-click file; a missing label is
        // reported.
        if (insideRightClick_) {
            while (rightClickDepth_ > 0 && !Return()) {
            }
            if (Jump(file, "leave")) {
                Report(1, "%s(%d): [rclick file=\"%s\" label=\"leave\"] " VORDANE_MSG_PLACE_NOT_FOUND,
                       caret_.file.c_str(), currentLine_, file.c_str());
            }
            goOn = true;
            return true;
        }
        // Outside the routine, the press calls the right-click file from its top, unless the caret
        // is already in that file. The depth count starts at zero.
        if (caret_.file != file) {
            if (Call(file, "")) {
                Report(1, "%s(%d): [rclick file=\"%s\"] " VORDANE_MSG_PLACE_NOT_FOUND, caret_.file.c_str(),
                       currentLine_, file.c_str());
            } else {
                insideRightClick_ = true;
                rightClickDepth_ = 0;
            }
            goOn = true;
            return true;
        }
    }
    // While the right-click routine runs, the hide key and hide requests are ignored.
    if (insideRightClick_) {
        return false;
    }
    // Hiding records the state it leaves so that HandleHidden's Resume can restore it, then hides
    // the listed layers and the glyph and ends the frame.
    if ((modes_.hideAllowed && keys.IsDownEdge(32)) || modes_.hideRequested) {
        modes_.hideRequested = false;
        SetState(kStateMessagesHidden);
        IMessageWindows& windows = MessageWindows();
        windows.SetInteraction(false);
        for (const std::string& layer : modes_.hiddenLayers) {
            windows.SetLayerVisible(layer, false);
        }
        windows.SetCurrentShown(false);
        MessagePage().SetGlyphVisible(false);
        goOn = false;
        return true;
    }
    return false;
}

// Any input in kAnyInput restores the state and undoes the window changes made by the hide step.
void CMainScript::HandleHidden() {
    if (!AnyDownEdge(*services_.keys, kAnyInput)) {
        return;
    }
    Resume();
    IMessageWindows& windows = MessageWindows();
    windows.SetInteraction(true);
    for (const std::string& layer : modes_.hiddenLayers) {
        windows.SetLayerVisible(layer, true);
    }
    windows.SetCurrentShown(true);
}

// Scenario 1 waits for the page reveal, 2 for the page to clear, and any other for the time
// parameter. Input 1 makes it a click wait; input 2 while skipping leaves the caret running; any
// other input makes it a timed wait, which no key ends.
void CMainScript::WaitTag(CScriptBlock& block) {
    auto number = [&](const char* key) { return block.parameters.Integer(key); };
    const int32_t scenario = number("scenario");
    const int32_t input = number("input");
    if (scenario == 1) {
        waitForReveal_ = true;
        MessagePage().StartReveal(true, IsSkipping());
    } else if (scenario == 2) {
        waitForClear_ = true;
    } else {
        // Any other scenario waits for its time, so no wait is left that nothing can end.
        caret_.deadline = MakeDeadline(now_, number("time"));
        StartPageReveal();
    }
    if (input == 1) {
        SetState(kStateClickWait);
    } else if (input == 2 && IsSkipping()) {
        // not waited for while skipping
    } else {
        SetState(kStateTimedWait);
    }
}

// A file already listed is ignored. A new one goes last and is therefore searched first.
void CMainScript::AddMacroFile(const std::string& file) {
    for (const std::string& f : macroFiles_) {
        if (f == file) {
            return;
        }
    }
    macroFiles_.push_back(file);
}

// Removes only the first match; a file that is not listed changes nothing.
void CMainScript::RemoveMacroFile(const std::string& file) {
    for (auto it = macroFiles_.begin(); it != macroFiles_.end(); ++it) {
        if (*it == file) {
            macroFiles_.erase(it);
            return;
        }
    }
}

void CMainScript::ResetCrossFade() {
    // The transition control gets the current time and 1000, and Resume is the callback, which
    // returns to the state before the fade.
    Transitions().StartResetCrossFade(now_, 1000, [this] { Resume(); });
}

// Each field is written under a fixed number that Deserialize reads back; the two lists must keep
// the same numbers for saved carets to load.
void CMainScript::CCaret::Serialize(CSerializer& serializer) const {
    serializer.Write(state, 1);
    serializer.Write(previousState, 2);
    serializer.Write(file, 3);
    serializer.Write(index, 4);
    serializer.Write(deadline, 5);
    serializer.Write(pending, 6);
}

void CMainScript::CCaret::Deserialize(CSerializer& serializer) {
    serializer.Read(state, 1);
    serializer.Read(previousState, 2);
    serializer.Read(file, 3);
    serializer.Read(index, 4);
    serializer.Read(deadline, 5);
    serializer.Read(pending, 6);
}

} // namespace vordane
