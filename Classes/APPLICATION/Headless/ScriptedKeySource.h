#pragma once

#include "APPLICATION/KeySource.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

// One event of a headless input file, at the frame it takes effect.
struct InputScriptEvent {
    enum Kind { kDown, kUp, kMove, kWheel };
    uint64_t frame = 0;
    Kind kind = kDown;
    int key = 0;   // kDown, kUp: virtual-key code 0-255 (never 136 or 137)
    int32_t x = 0; // kMove: client-area pixels
    int32_t y = 0;
    bool forward = false; // kWheel
    bool operator==(const InputScriptEvent&) const = default;
};

struct InputScript {
    std::vector<InputScriptEvent> events; // in frame order; events of one frame in file order
    std::string error;                    // "FILE:LINE: reason" when the text was refused
    bool ok() const { return error.empty(); }
};

// Parses a headless input file: one event per line, `#` starts a comment,
//   FRAME down KEY | FRAME up KEY | FRAME move X Y | FRAME wheel +1|-1 | FRAME click [X Y]
// `click` moves (when X Y are given), holds button 1 in FRAME and releases it in FRAME+1. KEY is a
// decimal virtual-key code 0-255 or one of the names of KeyCodeFromName. The first bad line stops the
// parse and names the file line.
InputScript ParseInputScript(std::string_view text, std::string_view fileName);

// Reads and parses the input file at `path` (a file of the player's command line, not a game resource).
InputScript LoadInputScript(const std::string& path);

// The virtual-key code of a key name (case-insensitive): lbutton 1, rbutton 2, mbutton 4, xbutton1 5,
// xbutton2 6, backspace 8, tab 9, return/enter 13, shift 16, control/ctrl 17, alt 18, pause 19,
// escape/esc 27, space 32, pageup 33, pagedown 34, end 35, home 36, left 37, up 38, right 39, down 40,
// insert 45, delete 46, a-z 65-90, f1-f12 112-123. -1 for anything else.
int KeyCodeFromName(std::string_view name);

// Input for headless runs, replayed from a parsed input file. The player calls SetFrame(n) before the
// input update of frame n; every event up to that frame has then taken effect. The window is always in
// front and the buttons are never swapped.
class CScriptedKeySource : public IKeySource {
public:
    CScriptedKeySource(std::vector<InputScriptEvent> events, ClientSize clientArea);

    void SetFrame(uint64_t frame);
    void SetClientArea(ClientSize clientArea) { clientArea_ = clientArea; }

    void ReadKeys(std::array<bool, kKeyCount>& down) override;
    WheelNotches TakeWheel() override;
    bool HasFocus() override { return true; }
    bool ButtonsSwapped() override { return false; }
    MousePoint Cursor() override { return cursor_; }
    ClientSize ClientArea() override { return clientArea_; }

private:
    std::vector<InputScriptEvent> events_;
    size_t next_ = 0;
    std::array<bool, kKeyCount> down_{};
    WheelNotches wheel_;
    MousePoint cursor_;
    ClientSize clientArea_;
};

} // namespace vordane
