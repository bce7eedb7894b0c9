#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vordane {

class CMessageLayers;

// The pages of the message layers as JSON lines, one per layer with text at each click wait or [stop]:
// {"wait":K,"state":S,"frame":F,"layer":"NAME","lines":[{"text":"…","x":X,"y":Y,"width":W},…]}.
// Names and texts in UTF-8; a line's text is its base text (ruby left out); X, Y the origin of its first
// glyph in the layer's coordinates; W its length along the writing direction. Empty lines and lines
// fading out after a page break are not listed.
std::string PageLinesJson(CMessageLayers& layers, uint64_t wait, int32_t state, uint64_t frame, int charset);

// The --dump-text file: created empty when opened, a group of lines appended (and flushed) at each wait.
class CTextDump {
public:
    bool Open(const std::string& path);
    // Returns false when the file cannot be written.
    bool Write(CMessageLayers& layers, int32_t state, uint64_t frame, int charset);

private:
    std::ofstream out_;
    uint64_t waits_ = 0;
};

} // namespace vordane
