#include "SCRIPT/ScriptParser.h"

#include "RESOURCE/CharSet.h"
#include "SCRIPT/ScriptMessages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vordane {

namespace {

// Byte classes used by CScriptParser::Read. A byte that is collected maps to the length of the character
// it starts (1 to 8, a lead byte together with its trail bytes), so one look-up both classifies a byte
// and steps over its character; the other classes are above any length.
enum : uint8_t {
    kMaxCharLen = 8,
    kDelim = 16,   // ends the read, not consumed
    kEscape = 17,  // backslash: dropped, the next byte is collected literally
    kCr = 18,      // dropped
    kNewline = 19, // LF that is not a delimiter: collected and counted
};

enum class State {
    kBetween,
    kLineComment,
    kBlockComment,
    kLabel,
    kLineTagName,
    kLineTagArgs,
    kTagName,
    kParamName,
    kAfterName,
    kValue,
    kText,
    kRaw,
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// The working buffers of one Parse call.
struct CScriptParser::CScan {
    std::string text;
    std::string name;
    std::string key;
    std::string value;
    Arguments arguments;
    Parameters parameters;
};

CScriptParser::CScriptParser() {
    BuildTables();
}

CScriptParser::~CScriptParser() = default;

void CScriptParser::SetCharset(int kind) {
    charset_ = kind;
    BuildTables();
}

void CScriptParser::SetLineTag(bool allow, char prefix) {
    lineTagAllowed_ = allow;
    lineTagPrefix_ = prefix;
}

void CScriptParser::AddRawTag(std::string name) {
    if (std::find(rawTags_.begin(), rawTags_.end(), name) == rawTags_.end()) {
        rawTags_.push_back(std::move(name));
    }
}

void CScriptParser::ClearLineEndLists() {
    lineEndDefault_.clear();
    lineEndByChar_.clear();
}

void CScriptParser::AddLineEndFragment(std::string fragment) {
    lineEndDefault_.push_back(std::move(fragment));
}

void CScriptParser::AddLineEndFragment(const std::string& character, std::string fragment) {
    lineEndByChar_[character].push_back(std::move(fragment));
}

void CScriptParser::OnLineHead() {}
void CScriptParser::OnText(std::string&) {}
void CScriptParser::OnLineEnd() {}
void CScriptParser::OnLabel(std::string&) {}
bool CScriptParser::OnTag(std::string&, Parameters&) {
    return false;
}
bool CScriptParser::OnLineTag(std::string&, Arguments&) {
    return false;
}
void CScriptParser::OnError(const std::string&) {}
void CScriptParser::OnBlankLine() {}

void CScriptParser::BuildTables() {
    for (int b = 0; b < 256; ++b) {
        charLen_[b] = static_cast<uint8_t>(1 + CharTrail(static_cast<uint8_t>(b), charset_));
    }
    auto make = [this](ByteTable& table, std::string_view delims, bool escapes) {
        for (int b = 0; b < 256; ++b) {
            table[b] = charLen_[b]; // a lead byte is collected with its trail bytes
        }
        for (char c : delims) {
            table[static_cast<uint8_t>(c)] = kDelim;
        }
        table['\r'] = kCr;
        if (delims.find('\n') == std::string_view::npos) {
            table['\n'] = kNewline;
        }
        if (escapes) {
            table['\\'] = kEscape;
        }
    };
    make(textTable_, "\n@[", true);
    make(tagNameTable_, "[] \t\n", true);
    make(paramNameTable_, "=[] \t\n", false);
    make(valueTable_, "] \t\n", true);
    make(quotedTable_, "\"", true);
    make(labelTable_, "\n", false);
    make(lineTagNameTable_, " \t\n", false);
    make(lineTagArgTable_, ",\n", true);
    make(rawTable_, "[\n", false);
}

// Collects characters into `out` until a delimiter of `table` (not consumed) or the end. A lead byte
// takes its trail bytes with it, clamped to the end. `lastChar` receives the offset in `out` of the
// last character collected.
const char* CScriptParser::Read(const char* p, const char* end, const ByteTable& table, std::string& out,
                                size_t* lastChar) {
    for (;;) {
        const char* start = p;
        const char* last = nullptr;
        // Plain bytes and lead bytes (with their trail bytes) are collected alike. While at least 8 bytes
        // remain no character can reach the end, so only the last stretch needs clamping.
        const char* safe = end - p > kMaxCharLen ? end - kMaxCharLen : p;
        uint8_t n = 0;
        while (p < safe && (n = table[static_cast<uint8_t>(*p)]) <= kMaxCharLen) {
            last = p;
            p += n;
        }
        while (p < end && (n = table[static_cast<uint8_t>(*p)]) <= kMaxCharLen) {
            last = p;
            size_t left = static_cast<size_t>(end - p);
            p += n < left ? n : left;
        }
        if (p != start) {
            if (lastChar) {
                *lastChar = out.size() + static_cast<size_t>(last - start);
            }
            out.append(start, static_cast<size_t>(p - start));
        }
        if (p >= end) {
            return p;
        }
        uint8_t k = table[static_cast<uint8_t>(*p)];
        if (k == kCr) {
            ++p;
            continue;
        }
        if (k == kNewline) {
            ++line_;
            if (lastChar) {
                *lastChar = out.size();
            }
            out.push_back('\n');
            ++p;
            continue;
        }
        if (k != kEscape) {
            return p;
        }
        // Escape: the backslash is dropped (CR is invisible here too) and the next character is taken
        // as it is. A backslash at the very end is dropped and ends the read.
        ++p;
        while (p < end && *p == '\r') {
            ++p;
        }
        if (p >= end) {
            return p;
        }
        uint8_t b = static_cast<uint8_t>(*p);
        size_t len = charLen_[b];
        size_t left = static_cast<size_t>(end - p);
        len = len < left ? len : left;
        if (b == '\n') {
            ++line_;
        }
        if (lastChar) {
            *lastChar = out.size();
        }
        out.append(p, len);
        p += len;
    }
}

const char* CScriptParser::SkipBlanks(const char* p, const char* end) {
    while (p < end && IsBlank(*p)) {
        if (*p == '\n') {
            ++line_;
        }
        ++p;
    }
    return p;
}

bool CScriptParser::ParseInsertion(const std::string& fragment) {
    if (fragment.empty() || insertionDepth_ >= kMaxInsertionDepth) {
        return false;
    }
    // A copy: a directive inside the fragment may replace the string it came from.
    std::string copy = fragment;
    ++insertionDepth_;
    Parse(copy);
    --insertionDepth_;
    return true;
}

void CScriptParser::InsertLineEndFragments(const std::string& character) {
    // Each list is one kind of insertion: while it is being parsed it does not fire again, so a
    // fragment that ends a text line cannot insert itself without end.
    std::vector<std::string> list;
    bool* defaultFlag = nullptr;
    auto it = lineEndByChar_.find(character);
    if (it != lineEndByChar_.end()) {
        if (std::find(lineEndActiveChars_.begin(), lineEndActiveChars_.end(), character) !=
            lineEndActiveChars_.end()) {
            return;
        }
        list = it->second;
        lineEndActiveChars_.push_back(character);
    } else {
        if (lineEndDefaultActive_) {
            return;
        }
        list = lineEndDefault_;
        lineEndDefaultActive_ = true;
        defaultFlag = &lineEndDefaultActive_;
    }
    for (const std::string& fragment : list) {
        ParseInsertion(fragment);
    }
    if (defaultFlag) {
        *defaultFlag = false;
    } else {
        lineEndActiveChars_.pop_back();
    }
}

bool CScriptParser::Parse(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (const void* nul = std::memchr(p, 0, text.size())) {
        end = static_cast<const char*>(nul);
    }
    bool outermost = line_ == 0;
    if (outermost) {
        line_ = 1;
    }
    Scan(p, end);
    if (outermost) {
        line_ = 0;
    }
    return false;
}

void CScriptParser::Scan(const char* p, const char* end) {
    CScan s;
    State state = State::kBetween;
    bool lineStart = true;
    size_t lastChar = 0;
    std::string at = "@";
    Parameters noParameters;

    auto fireAt = [&] {
        at.clear(); // the handler may have taken the name
        at.push_back('@');
        noParameters.clear();
        OnTag(at, noParameters);
    };
    // A line tag is complete: report it (a line that holds only the prefix has no name and reports
    // nothing) and move past its line. False at the end of the text.
    auto endLineTag = [&] {
        if (!s.name.empty()) {
            OnLineTag(s.name, s.arguments);
        }
        s.name.clear();
        s.arguments.clear();
        if (p >= end) {
            return false;
        }
        ++p;
        ++line_;
        lineStart = true;
        state = State::kBetween;
        return true;
    };
    auto error = [&] {
        OnError(std::string(kMsgInvalidTag));
        s.parameters.clear();
        s.name.clear();
        s.key.clear();
        s.value.clear();
    };
    // A tag is complete: report it, or read its raw body first.
    auto complete = [&] {
        if (std::find(rawTags_.begin(), rawTags_.end(), s.name) != rawTags_.end()) {
            state = State::kRaw;
            return;
        }
        OnTag(s.name, s.parameters);
        s.name.clear();
        s.parameters.clear();
        state = State::kBetween;
    };
    auto store = [&] {
        s.parameters.insert_or_assign(s.key, s.value);
        s.value.clear();
    };

    for (;;) {
        switch (state) {
        case State::kBetween: {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) {
                ++p;
            }
            if (p >= end) {
                return;
            }
            uint8_t c = static_cast<uint8_t>(*p);
            if (IsLeadByte(c, charset_)) {
                if (lineStart) {
                    OnLineHead();
                }
                lineStart = false;
                state = State::kText;
                break;
            }
            if (c == '\n') {
                if (lineStart) {
                    OnBlankLine();
                }
                ++p;
                ++line_;
                lineStart = true;
                break;
            }
            if (c == '\\') {
                if (lineStart) {
                    OnLineHead();
                }
                lineStart = false;
                ++p;
                state = State::kText;
                break;
            }
            bool atLineStart = lineStart;
            lineStart = false;
            if (atLineStart && lineTagAllowed_ && lineTagPrefix_ != '\0' &&
                c == static_cast<uint8_t>(lineTagPrefix_)) {
                ++p;
                state = State::kLineTagName;
            } else if (c == '@') {
                ++p;
                fireAt();
            } else if (c == ';' || (c == '/' && end - p >= 2 && p[1] == '/')) {
                state = State::kLineComment;
            } else if (c == '/' && end - p >= 2 && p[1] == '*') {
                p += 2;
                state = State::kBlockComment;
            } else if (c == '*') {
                ++p;
                state = State::kLabel;
            } else if (c == '[') {
                ++p;
                state = State::kTagName;
            } else if (atLineStart && lineTagAllowed_ && lineTagPrefix_ == '\0') {
                state = State::kLineTagName;
            } else {
                if (atLineStart) {
                    OnLineHead();
                }
                state = State::kText;
            }
            break;
        }

        case State::kLineComment:
            while (p < end && *p != '\n') {
                size_t n = charLen_[static_cast<uint8_t>(*p)];
                size_t left = static_cast<size_t>(end - p);
                p += n < left ? n : left;
            }
            if (p >= end) {
                return;
            }
            ++p;
            ++line_;
            lineStart = true;
            state = State::kBetween;
            break;

        case State::kBlockComment:
            for (;;) {
                if (p >= end) {
                    return;
                }
                if (*p == '*' && end - p >= 2 && p[1] == '/') {
                    p += 2;
                    break;
                }
                if (*p == '\n') {
                    ++line_;
                }
                size_t n = charLen_[static_cast<uint8_t>(*p)];
                size_t left = static_cast<size_t>(end - p);
                p += n < left ? n : left;
            }
            state = State::kBetween;
            break;

        case State::kLabel:
            p = Read(p, end, labelTable_, s.name, nullptr);
            if (!s.name.empty()) {
                OnLabel(s.name);
                s.name.clear();
            }
            if (p >= end) {
                return;
            }
            ++p;
            ++line_;
            lineStart = true;
            state = State::kBetween;
            break;

        case State::kLineTagName:
            s.arguments.clear();
            p = Read(p, end, lineTagNameTable_, s.name, nullptr);
            if (p < end && *p != '\n') {
                state = State::kLineTagArgs;
                break;
            }
            if (!endLineTag()) {
                return;
            }
            break;

        case State::kLineTagArgs: {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) {
                ++p;
            }
            s.value.clear();
            p = Read(p, end, lineTagArgTable_, s.value, nullptr);
            if (p < end && *p == ',') {
                s.arguments.push_back(std::move(s.value));
                ++p;
                break;
            }
            // At the end of the text only a non-empty argument counts.
            if (p < end || !s.value.empty()) {
                s.arguments.push_back(std::move(s.value));
            }
            s.value.clear();
            if (!endLineTag()) {
                return;
            }
            break;
        }

        case State::kTagName:
            p = SkipBlanks(p, end);
            s.name.clear();
            s.parameters.clear();
            p = Read(p, end, tagNameTable_, s.name, nullptr);
            if (p >= end) {
                error();
                return;
            }
            if (s.name.empty()) {
                // An empty name consumes the ']' that ended it; a '[' starts the next tag.
                error();
                if (*p == ']') {
                    ++p;
                }
                state = State::kBetween;
            } else if (*p == ']') {
                ++p;
                complete();
            } else if (*p == '[') {
                error();
                state = State::kBetween;
            } else {
                state = State::kParamName;
            }
            break;

        case State::kParamName:
            p = SkipBlanks(p, end);
            s.key.clear();
            p = Read(p, end, paramNameTable_, s.key, nullptr);
            if (p >= end) {
                error();
                return;
            }
            switch (*p) {
            case '=':
                if (s.key.empty()) {
                    // Everything up to the next bracket is skipped; a ']' ends the tag, a '[' starts one.
                    error();
                    while (p < end && *p != '[' && *p != ']') {
                        if (*p == '\n') {
                            ++line_;
                        }
                        size_t n = charLen_[static_cast<uint8_t>(*p)];
                        size_t left = static_cast<size_t>(end - p);
                        p += n < left ? n : left;
                    }
                    if (p >= end) {
                        return;
                    }
                    if (*p == ']') {
                        ++p;
                    }
                    state = State::kBetween;
                } else {
                    ++p;
                    state = State::kValue;
                }
                break;
            case ']':
                if (!s.key.empty()) {
                    store();
                }
                ++p;
                complete();
                break;
            case '[':
                error();
                state = State::kBetween;
                break;
            default: // a blank
                store();
                state = State::kAfterName;
                break;
            }
            break;

        case State::kAfterName:
            p = SkipBlanks(p, end);
            if (p >= end) {
                error();
                return;
            }
            if (*p == '=') {
                ++p;
                state = State::kValue;
            } else {
                state = State::kParamName;
            }
            break;

        case State::kValue:
            p = SkipBlanks(p, end);
            if (p >= end) {
                error();
                return;
            }
            s.value.clear();
            if (*p == '"') {
                p = Read(p + 1, end, quotedTable_, s.value, nullptr);
                if (p >= end) {
                    error();
                    return;
                }
                ++p;
                store();
                state = State::kParamName;
                break;
            }
            p = Read(p, end, valueTable_, s.value, nullptr);
            if (p >= end) {
                error();
                return;
            }
            if (s.value.empty()) {
                // Only a ']' can end an empty value here; it belongs to the broken tag.
                error();
                ++p;
                state = State::kBetween;
            } else if (*p == ']') {
                store();
                ++p;
                complete();
            } else {
                store();
                state = State::kParamName;
            }
            break;

        case State::kText:
            p = Read(p, end, textTable_, s.text, &lastChar);
            if (p >= end) {
                if (!s.text.empty()) {
                    OnText(s.text);
                    s.text.clear();
                }
                return;
            }
            if (*p == '@') {
                if (!s.text.empty()) {
                    OnText(s.text);
                    s.text.clear();
                }
                ++p;
                fireAt();
                break; // the text run goes on after the '@'
            }
            if (*p == '[') {
                if (!s.text.empty()) {
                    OnText(s.text);
                    s.text.clear();
                }
                ++p;
                state = State::kTagName;
                break;
            }
            // LF
            if (!s.text.empty()) {
                if (lineEndDefault_.empty() && lineEndByChar_.empty()) {
                    OnText(s.text);
                } else {
                    std::string last = s.text.substr(lastChar);
                    OnText(s.text);
                    InsertLineEndFragments(last);
                }
                s.text.clear();
            }
            OnLineEnd();
            ++p;
            ++line_;
            lineStart = true;
            state = State::kBetween;
            break;

        case State::kRaw: {
            std::string closing = "[/" + s.name + "]";
            // The body is appended to the tag's `script` parameter (after a value the tag gave it).
            std::string& body = s.parameters["script"];
            for (;;) {
                p = Read(p, end, rawTable_, body, nullptr);
                if (p >= end) {
                    // Never closed: the tag and its body are dropped.
                    return;
                }
                if (*p == '\n') {
                    body.push_back('\n');
                    ++line_;
                    ++p;
                    continue;
                }
                if (static_cast<size_t>(end - p) >= closing.size() &&
                    std::memcmp(p, closing.data(), closing.size()) == 0) {
                    p += closing.size();
                    break;
                }
                body.push_back('[');
                ++p;
            }
            OnTag(s.name, s.parameters);
            s.name.clear();
            s.parameters.clear();
            state = State::kBetween;
            break;
        }
        }
    }
}

} // namespace vordane
