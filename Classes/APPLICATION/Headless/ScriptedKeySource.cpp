/*
 * Turns a headless input file into a frame-ordered list of key, cursor and wheel events, and
 * replays it as a key source. ParseInputScript splits the text into lines, strips comments and
 * blanks, checks each line's frame, verb and arguments, and stops at the first bad line with a
 * FILE:LINE message. LoadInputScript feeds it a whole file. CScriptedKeySource keeps an index into
 * the sorted events. SetFrame applies everything due up to a frame to the held-key array, the
 * cursor and the pending wheel flags, which ReadKeys, Cursor and TakeWheel then report.
 */
#include "APPLICATION/Headless/ScriptedKeySource.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

namespace vordane {
namespace {

// ASCII only; every other byte passes unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Newline is not in the list because the text is already split into lines before words are taken.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// Decimal digits only, at most `limit`.
std::optional<uint64_t> ParseUnsigned(std::string_view word, uint64_t limit) {
    if (word.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit keeps value at or below limit before the next multiply, so
        // with the 32-bit limits used here the 64-bit arithmetic cannot overflow.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

// An optional sign and decimal digits, within the 32-bit range.
std::optional<int32_t> ParseSigned(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    // The magnitude may reach 2^31 so that -2147483648 parses, while a positive value must stay
    // within 2147483647. A lone sign leaves an empty word and is refused.
    const auto magnitude = ParseUnsigned(word, uint64_t{std::numeric_limits<int32_t>::max()} + 1);
    if (!magnitude || (!negative && *magnitude > uint64_t{std::numeric_limits<int32_t>::max()})) {
        return std::nullopt;
    }
    const int64_t value = negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
    return static_cast<int32_t>(value);
}

struct NamedKey {
    const char* name;
    int code;
};
constexpr NamedKey kNamedKeys[] = {
    {"lbutton", 1},   {"rbutton", 2}, {"mbutton", 4}, {"xbutton1", 5}, {"xbutton2", 6}, {"backspace", 8},
    {"tab", 9},       {"return", 13}, {"enter", 13},  {"shift", 16},   {"control", 17}, {"ctrl", 17},
    {"alt", 18},      {"pause", 19},  {"escape", 27}, {"esc", 27},     {"space", 32},   {"pageup", 33},
    {"pagedown", 34}, {"end", 35},    {"home", 36},   {"left", 37},    {"up", 38},      {"right", 39},
    {"down", 40},     {"insert", 45}, {"delete", 46},
};

} // namespace

int KeyCodeFromName(std::string_view name) {
    std::string lower;
    for (char c : name) {
        lower.push_back(Lower(c));
    }
    // A single letter maps to its capital's code, so "q" gives 81.
    if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') {
        return 'A' + (lower[0] - 'a');
    }
    // f1-f12 map to 112-123. "f0", "f01" and "f13" fall through to the table and give -1, while
    // "f" alone was already taken as a letter above.
    if (lower.size() >= 2 && lower[0] == 'f') {
        const auto n = ParseUnsigned(std::string_view(lower).substr(1), 12);
        if (n && *n >= 1 && lower[1] != '0') {
            return 111 + static_cast<int>(*n);
        }
    }
    for (const NamedKey& k : kNamedKeys) {
        if (lower == k.name) {
            return k.code;
        }
    }
    return -1;
}

InputScript ParseInputScript(std::string_view text, std::string_view fileName) {
    InputScript script;
    // Each event with its file position, so a stable order survives the sort by frame.
    std::vector<InputScriptEvent> events;
    size_t lineNumber = 0;
    size_t pos = 0;
    // The script is returned with the message, and a refused script holds no events.
    auto fail = [&](const std::string& reason) {
        script.events.clear();
        script.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + reason;
        return script;
    };
    while (pos < text.size()) {
        ++lineNumber;
        // A last line without '\n' is still read. A trailing '\n' adds no empty line, because pos
        // then passes the end.
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty()) {
            continue;
        }
        // The frame is limited to 32 bits but held in 64, so a click's release at 4294967295 + 1
        // does not wrap.
        const auto frame = ParseUnsigned(words[0], std::numeric_limits<uint32_t>::max());
        if (!frame) {
            return fail("the line must start with a frame number (0-4294967295)");
        }
        if (words.size() < 2) {
            return fail("an event is missing after the frame number");
        }
        const std::string_view verb = words[1];
        const size_t args = words.size() - 2;
        InputScriptEvent event;
        event.frame = *frame;
        if (verb == "down" || verb == "up") {
            if (args != 1) {
                return fail(std::string(verb) + " takes one key");
            }
            int key = -1;
            // A word that starts with a digit must be a code up to 255. "300" is neither a code
            // nor a name and is refused; only words starting with a non-digit are looked up as
            // names.
            if (const auto code = ParseUnsigned(words[2], 255)) {
                key = static_cast<int>(*code);
            } else if (!words[2].empty() && (words[2][0] < '0' || words[2][0] > '9')) {
                key = KeyCodeFromName(words[2]);
            }
            if (key < 0) {
                return fail("unknown key '" + std::string(words[2]) + "' (a code 0-255 or a key name)");
            }
            // The wheel codes are refused as keys; wheel input goes through the wheel verb
            // instead.
            if (key == kKeyWheelForward || key == kKeyWheelBackward) {
                return fail("keys 136 and 137 are the wheel: use 'wheel +1' or 'wheel -1'");
            }
            event.kind = verb == "down" ? InputScriptEvent::kDown : InputScriptEvent::kUp;
            event.key = key;
            events.push_back(event);
        } else if (verb == "move") {
            if (args != 2) {
                return fail("move takes X and Y");
            }
            const auto x = ParseSigned(words[2]);
            const auto y = ParseSigned(words[3]);
            if (!x || !y) {
                return fail("move needs two whole numbers");
            }
            event.kind = InputScriptEvent::kMove;
            event.x = *x;
            event.y = *y;
            events.push_back(event);
        } else if (verb == "wheel") {
            if (args != 1 || (words[2] != "+1" && words[2] != "-1")) {
                return fail("wheel takes +1 (forward) or -1 (backward)");
            }
            event.kind = InputScriptEvent::kWheel;
            event.forward = words[2] == "+1";
            events.push_back(event);
        } else if (verb == "click") {
            if (args != 0 && args != 2) {
                return fail("click takes no position or X and Y");
            }
            if (args == 2) {
                const auto x = ParseSigned(words[2]);
                const auto y = ParseSigned(words[3]);
                if (!x || !y) {
                    return fail("click needs two whole numbers");
                }
                // The move takes the click's frame and is pushed first, so the cursor is in place
                // before the press.
                InputScriptEvent move = event;
                move.kind = InputScriptEvent::kMove;
                move.x = *x;
                move.y = *y;
                events.push_back(move);
            }
            event.kind = InputScriptEvent::kDown;
            event.key = kKeyLeftButton;
            events.push_back(event);
            event.kind = InputScriptEvent::kUp;
            event.frame = *frame + 1;
            events.push_back(event);
        } else {
            return fail("unknown event '" + std::string(verb) + "' (down, up, move, wheel, click)");
        }
    }
    // Example: "3 click 10 20" yields a move at 3, a down at 3 and an up at 4. A later line "4
    // down A" still comes after that up, because the sort is stable.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputScriptEvent& a, const InputScriptEvent& b) { return a.frame < b.frame; });
    script.events = std::move(events);
    return script;
}

InputScript LoadInputScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        InputScript script;
        script.error = path + ": cannot open the input file";
        return script;
    }
    std::ostringstream text;
    // The stream is read whole and in binary, so line ends reach the parser as they are, and '\r'
    // is then treated as a blank.
    text << in.rdbuf();
    // Only bad() is checked, since reaching the end of the file is expected here.
    if (in.bad()) {
        InputScript script;
        script.error = path + ": cannot read the input file";
        return script;
    }
    return ParseInputScript(text.str(), path);
}

CScriptedKeySource::CScriptedKeySource(std::vector<InputScriptEvent> events, ClientSize clientArea)
    : events_(std::move(events)), clientArea_(clientArea) {
    // The constructor accepts any list, so it orders the events by frame itself; events of one
    // frame keep their given order.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const InputScriptEvent& a, const InputScriptEvent& b) { return a.frame < b.frame; });
}

void CScriptedKeySource::SetFrame(uint64_t frame) {
    // next_ only moves forward: a frame lower than an earlier call applies nothing, and each event
    // is applied once. Events of one frame apply in order, so "5 down A" followed by "5 up A"
    // leaves A released.
    for (; next_ < events_.size() && events_[next_].frame <= frame; ++next_) {
        const InputScriptEvent& e = events_[next_];
        switch (e.kind) {
        case InputScriptEvent::kDown:
        case InputScriptEvent::kUp:
            // Codes outside the key array are ignored instead of written.
            if (e.key >= 0 && e.key < kKeyCount) {
                down_[e.key] = e.kind == InputScriptEvent::kDown;
            }
            break;
        case InputScriptEvent::kMove:
            cursor_ = MousePoint{e.x, e.y};
            break;
        // Several notches in one direction before the next TakeWheel merge into one flag.
        case InputScriptEvent::kWheel:
            (e.forward ? wheel_.forward : wheel_.backward) = true;
            break;
        }
    }
}

void CScriptedKeySource::ReadKeys(std::array<bool, kKeyCount>& down) {
    // Copies the whole held-key state on each call; that state changes only in SetFrame.
    down = down_;
}

WheelNotches CScriptedKeySource::TakeWheel() {
    // Clears the flags after reading, so each notch is reported once.
    const WheelNotches taken = wheel_;
    wheel_ = WheelNotches{};
    return taken;
}

} // namespace vordane
