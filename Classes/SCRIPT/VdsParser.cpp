#include "SCRIPT/VdsParser.h"

#include "APPLICATION/Ini.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/ScriptMessages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

namespace vordane {

CVdsParser::CVdsParser(std::optional<std::string_view> tagIni) {
    if (tagIni) {
        // tag.ini is scanned with the Shift_JIS kind whatever the script's character set.
        tagIni_ = std::make_unique<CIni>();
        tagIni_->Parse(*tagIni, kCharsetShiftJis);
    }
    AddRawTag("lua");
}

CVdsParser::~CVdsParser() = default;

bool CVdsParser::Parse(std::string_view text) {
    if (Line() == 0 && blocks_.empty()) {
        // Scenarios give about one and a half blocks per line (a text line often ends in a tag): reserving
        // that many saves the moves of a growing list without holding much more memory than it needs.
        size_t lines = 0;
        for (const char *p = text.data(), *end = p + text.size();
             (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p) {
            ++lines;
        }
        blocks_.reserve(std::min(lines + lines / 2 + 16, kMaxBlocks));
    }
    return CScriptParser::Parse(text);
}

const std::vector<std::string_view>& CVdsParser::RequiredParameters(std::string_view tag) {
    static const std::vector<std::string_view> kNone;
    static const std::unordered_map<std::string_view, std::vector<std::string_view>> kTable = {
        {"&linetag", {"allow"}},
        {"&autoinsert", {"target"}},
        {"calllua", {"function"}},
        {"debug", {"mode"}},
        {"caption", {"data"}},
        {"direction", {"dir"}},
        {"openbrowser", {"url"}},
        {"autosave", {"allow"}},
        {"rclick", {"allow"}},
        {"save", {"file"}},
        {"load", {"file"}},
        {"slider", {"x", "y", "background_path", "controller_path", "var_min", "var_max", "var_name", "id"}},
        {"uidel", {"id"}},
        {"scetween", {"mode", "type"}},
        {"ruby", {"text"}},
        {"automode", {"allow"}},
        {"skip", {"allow"}},
        {"hide", {"allow"}},
        {"backlog", {"allow"}},
        {"exec", {"command"}},
        {"lyc", {"id", "file"}},
        {"lydel", {"id"}},
        {"lyprop", {"id"}},
        {"lytween", {"id", "from", "to", "msec", "param"}},
        {"lytweendel", {"id"}},
        {"anime", {"id", "mode"}},
        {"animedel", {"id"}},
        {"setonclick", {"id"}},
        {"delonclick", {"id"}},
        {"setonrollover", {"id"}},
        {"delonrollover", {"id"}},
        {"setonrollout", {"id"}},
        {"delonrollout", {"id"}},
        {"trans", {"type"}},
        {"splay", {"file"}},
        {"sfadein", {"file", "time"}},
        {"sfadeout", {"time"}},
        {"sxfade", {"file", "time"}},
        {"seplay", {"id", "file"}},
        {"sefadein", {"id", "file", "time"}},
        {"sefadeout", {"id", "time"}},
        {"sestop", {"id"}},
        {"video", {"file"}},
        {"var", {"name"}},
        {"if", {"estimate"}},
        {"loop", {"estimate"}},
        {"macroadd", {"file"}},
    };
    // Most tags have no required parameter: reject them by first byte and length before hashing.
    static const auto kMaybe = [] {
        std::array<uint32_t, 256> lengths{};
        for (const auto& [name, parameters] : kTable) {
            lengths[static_cast<uint8_t>(name[0])] |= 1u << (name.size() & 31);
        }
        return lengths;
    }();
    if (tag.empty() || !(kMaybe[static_cast<uint8_t>(tag[0])] & (1u << (tag.size() & 31)))) {
        return kNone;
    }
    auto it = kTable.find(tag);
    return it == kTable.end() ? kNone : it->second;
}

bool CVdsParser::Room() {
    if (blocks_.size() < kMaxBlocks) {
        return true;
    }
    if (!tooManyBlocks_) {
        // Insertions are what multiply a file's blocks: without them the rest is only scanned.
        tooManyBlocks_ = true;
        ClearLineEndLists();
        blankLineFragment_.clear();
        lineHeadFragment_.clear();
        lineEndFragment_.clear();
    }
    return false;
}

void CVdsParser::Append(int32_t type, std::string command) {
    if (!Room()) {
        return;
    }
    CScriptBlock& block = blocks_.emplace_back();
    block.type = type;
    block.line = Line();
    block.command = std::move(command);
}

// Moved: a run is mostly appended to the scanner's emptied buffer in one piece, so the string already
// has about the right size, and moving saves copying every text byte a second time.
void CVdsParser::OnText(std::string& text) {
    Append(CScriptBlock::kText, std::move(text));
}

void CVdsParser::OnLabel(std::string& name) {
    Append(CScriptBlock::kLabel, std::move(name));
}

void CVdsParser::OnError(const std::string& message) {
    Append(CScriptBlock::kError, Message(message));
}

// Error blocks hold their message in the script's charset, like the tag and parameter names they quote,
// so that the trace line reaches the log in one charset.
std::string CVdsParser::Message(std::string_view cp932) const {
    return MessageInCharset(cp932, Charset());
}

// Each fragment kind is a guard of its own: while it is being parsed it does not fire again, so a
// fragment that starts or ends a line cannot insert itself without end. The other kinds still fire.
void CVdsParser::Insert(const std::string& fragment, bool& active) {
    if (active || fragment.empty()) {
        return;
    }
    active = true;
    ParseInsertion(fragment);
    active = false;
}

void CVdsParser::OnLineHead() {
    Insert(lineHeadFragment_, lineHeadActive_);
}

void CVdsParser::OnLineEnd() {
    Insert(lineEndFragment_, lineEndActive_);
}

void CVdsParser::OnBlankLine() {
    Insert(blankLineFragment_, blankLineActive_);
}

bool CVdsParser::OnTag(std::string& name, Parameters& parameters) {
    if (tooManyBlocks_) {
        return false; // not even a directive: no insertion starts again
    }
    for (std::string_view required : RequiredParameters(name)) {
        if (!parameters.contains(required)) {
            std::string message = Message(kMsgRequiredHead);
            message += name;
            message += Message(kMsgRequiredMiddle);
            message += required;
            message += Message(kMsgRequiredTail);
            Append(CScriptBlock::kError, std::move(message));
            return false;
        }
    }
    if (!name.empty() && name[0] == '&') {
        RunDirective(name, parameters);
        return false;
    }
    if (!Room()) {
        return false;
    }
    CScriptBlock& block = blocks_.emplace_back();
    block.type = CScriptBlock::kTag;
    block.line = Line();
    block.command = std::move(name);
    // Copied: the block gets an exact fit and the scanner keeps its buffer for the next tag.
    block.parameters = parameters;
    return false;
}

bool CVdsParser::OnLineTag(std::string& name, Arguments& arguments) {
    if (!arguments.empty() && !tagIni_) {
        Append(CScriptBlock::kError, Message(kMsgNoTagIni));
        return false;
    }
    Parameters parameters;
    if (!arguments.empty()) {
        parameters.reserve(arguments.size());
        auto& sections = tagIni_->Sections();
        auto section = sections.find(name);
        for (size_t i = 0; i < arguments.size(); ++i) {
            const std::string* key = nullptr;
            if (section != sections.end()) {
                auto entry = section->second.find(i < 10 ? std::string(1, static_cast<char>('0' + i))
                                                         : std::to_string(i));
                if (entry != section->second.end() && !entry->second.empty()) {
                    key = &entry->second;
                }
            }
            if (!key) {
                Append(CScriptBlock::kError, Message(kMsgLineTagUndefined));
                return false;
            }
            parameters.insert_or_assign(*key, arguments[i]);
        }
    }
    return OnTag(name, parameters);
}

void CVdsParser::RunDirective(const std::string& name, Parameters& parameters) {
    auto get = [&parameters](const char* key) -> const std::string* {
        auto it = parameters.find(key);
        return it == parameters.end() ? nullptr : &it->second;
    };
    if (name == "&linetag") {
        const std::string* prefix = get("prefix");
        bool allow = AtoiWin32(*get("allow")) != 0;
        SetLineTag(allow, prefix && !prefix->empty() ? (*prefix)[0] : '\0');
    } else if (name == "&autoinsert") {
        const std::string& target = *get("target");
        const std::string* command = get("command");
        std::string fragment = command ? *command : std::string();
        if (target == "blankline") {
            blankLineFragment_ = std::move(fragment);
        } else if (target == "linehead") {
            lineHeadFragment_ = std::move(fragment);
        } else if (target == "lineend") {
            lineEndFragment_ = std::move(fragment);
        }
    } else if (name == "&scpsupport") {
        const std::string* mode = get("mode");
        const std::string* command = get("command");
        if (parameters.empty() || (mode && *mode == "init")) {
            ClearLineEndLists();
        } else if (mode && (*mode == "add" || *mode == "addsp")) {
            std::string fragment = command ? *command : std::string();
            if (const std::string* character = get("char")) {
                AddLineEndFragment(*character, std::move(fragment));
            } else {
                AddLineEndFragment(std::move(fragment));
            }
        } else {
            Append(CScriptBlock::kError, Message(kMsgScpsupportMode));
        }
    } else {
        Append(CScriptBlock::kError, Message(kMsgUnknownDirective));
    }
}

} // namespace vordane
