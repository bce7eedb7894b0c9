/*
 * Parses INI text in one pass of a small state machine over its bytes, building a map of sections,
 * each a map of trimmed keys to trimmed values. Multi-byte characters, measured by CharLen for the
 * given kind, are copied whole, so their trail bytes never act as '[', '=', '\' or a newline.
 * Entries before the first '[' go into the section with the empty name. Parse replaces any earlier
 * result, and the getters read from it through Find.
 */
#include "APPLICATION/Ini.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/Numbers.h"

namespace vordane {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Removes blanks at both ends; a multi-byte character is never blank, even when its trail byte is LF.
std::string Trim(const std::string& s, int kind) {
    const char* begin = s.data();
    const char* end = begin + s.size();
    const char* p = begin;
    while (p < end && IsBlank(*p)) {
        ++p;
    }
    const char* first = p;
    const char* lastEnd = p;
    // Walks character by character from the first non-blank and remembers where the last non-blank
    // one ends, so 'a b\t' yields 'a b'.
    while (p < end) {
        size_t n = CharLen(p, end, kind);
        if (n > 1 || !IsBlank(*p)) {
            lastEnd = p + n;
        }
        p += n;
    }
    return std::string(first, lastEnd);
}

enum class State { LineStart, Section, Key, Value, Comment };

} // namespace

void CIni::Parse(std::string_view text, int kind) {
    sections_.clear();
    // Everything from the first NUL on is ignored, so 'A=1\0B=2' stores only A.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    std::string sectionName, key, value;
    Section pending;
    State state = State::LineStart;

    // A repeated key in one section keeps the last value. Keys and values are trimmed only here.
    auto storeEntry = [&] {
        pending[Trim(key, kind)] = Trim(value, kind);
        key.clear();
        value.clear();
    };

    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char c = *p;
        const size_t n = CharLen(p, end, kind);
        if (n > 1) {
            // A lead byte and its trail bytes are copied verbatim in every state but the comment.
            switch (state) {
            case State::LineStart:
                key.assign(p, n);
                state = State::Key;
                break;
            case State::Section:
                sectionName.append(p, n);
                break;
            case State::Key:
                key.append(p, n);
                break;
            case State::Value:
                value.append(p, n);
                break;
            case State::Comment:
                break;
            }
            p += n;
            continue;
        }
        ++p;
        switch (state) {
        case State::LineStart:
            if (IsBlank(c)) {
                break;
            }
            if (c == '[') {
                // Opening a new section stores what was gathered under the previous name. A
                // repeated section name replaces the earlier section's entries rather than merging
                // with them.
                sections_[sectionName] = std::move(pending);
                pending.clear();
                sectionName.clear();
                state = State::Section;
            } else if (c == ';') {
                state = State::Comment;
            } else {
                key.assign(1, c);
                state = State::Key;
            }
            break;
        case State::Section:
        case State::Key: {
            std::string& buffer = state == State::Section ? sectionName : key;
            if (state == State::Section && c == ']') {
                // After ']' the state returns to line start, so any text after it on the same line
                // begins a new key.
                state = State::LineStart;
            } else if (state == State::Key && c == '=') {
                state = State::Value;
            } else if (c == '\r') {
                // ignored
            } else if (c == '\\') {
                // The next byte is taken literally; at the end of the text there is none.
                if (p < end) {
                    buffer.push_back(*p++);
                }
            } else {
                // A LF is kept in a key, so a line with no '=' joins the next one: 'A\nB=1' gives
                // the key 'A\nB'.
                buffer.push_back(c);
            }
            break;
        }
        case State::Value:
            // A value ends at LF. CR is dropped, and backslashes are kept as they are.
            if (c == '\n') {
                storeEntry();
                state = State::LineStart;
            } else if (c != '\r') {
                value.push_back(c);
            }
            break;
        case State::Comment:
            if (c == '\n') {
                state = State::LineStart;
            }
            break;
        }
    }
    // A last line without LF is stored too, and a key that never met '=' gets an empty value.
    if (!key.empty()) {
        storeEntry();
    }
    // The current section is stored even when it has no entries, so the empty-named section exists
    // after every Parse.
    sections_[sectionName] = std::move(pending);
}

const std::string* CIni::Find(const std::string& section, const std::string& key) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) {
        return nullptr;
    }
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& fallback) const {
    const std::string* v = Find(section, key);
    return v ? *v : fallback;
}

int32_t CIni::GetInteger(const std::string& section, const std::string& key, int32_t fallback) const {
    std::string v = GetString(section, key, "");
    // An empty value counts as absent, so 'N=' gives the fallback.
    return v.empty() ? fallback : AtoiWin32(v);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool fallback) const {
    std::string v = GetString(section, key, "");
    return v.empty() ? fallback : AtoiWin32(v) != 0;
}

} // namespace vordane
