// The tag text reader on arbitrary input, in the three charsets: splitting never reads past the text,
// and a tag block built from the elements (names and values without backslashes, every value ending on
// a whole character) is written as tag text and read back to the same elements.

#include "RESOURCE/CharSet.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/TagText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vordane;

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "tag_text fuzz: check on line %d failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

// Whether the text ends on a whole character (its last lead byte has all its trail bytes).
bool EndsWhole(const std::string& text, int charset) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const size_t n = CharLen(p, end, charset);
        if (n != static_cast<size_t>(CharTrail(static_cast<uint8_t>(*p), charset)) + 1) {
            return false;
        }
        p += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int charset = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> elements = SplitTagText(text, charset);
    size_t total = 0;
    for (const std::string& element : elements) {
        total += element.size();
    }
    Check(total <= text.size());

    CScriptBlock block(CScriptBlock::kTag, 1, "t");
    for (size_t i = 0; i + 1 < elements.size(); i += 2) {
        const std::string& name = elements[i];
        const std::string& value = elements[i + 1];
        if (name.empty() || name.find_first_of(",\\") != std::string::npos ||
            value.find('\\') != std::string::npos || !EndsWhole(name, charset) ||
            !EndsWhole(value, charset) || block.parameters.contains(name)) {
            continue;
        }
        block.parameters[name] = value;
    }
    const std::vector<std::string> back = SplitTagText(ToTagText(block, charset), charset);
    Check(back.size() == 1 + 2 * block.parameters.size());
    Check(back[0] == "t");
    size_t i = 1;
    for (const auto& [name, value] : block.parameters) {
        Check(back[i] == name && back[i + 1] == value);
        i += 2;
    }
    return 0;
}
