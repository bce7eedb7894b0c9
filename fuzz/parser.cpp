// Fuzz target: the script parser, with and without tag.ini.
//
// Input layout: byte 0 holds options (bit 0 UTF-8, bit 1 tag.ini present, bit 2 line tags off, bits 3-5 a
// directive put in front of the script); with tag.ini present byte 1 is its length, and that many bytes
// follow; the rest is the script.

#include "RESOURCE/CharSet.h"
#include "SCRIPT/VdsParser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

const char* const kDirectives[] = {
    "",
    "[&autoinsert target=lineend command=\"[l]\"]",
    "[&autoinsert target=linehead command=\"x\n\"]",
    "[&autoinsert target=blankline command=\"\n\"]",
    "[&scpsupport mode=add command=\"a\n\"]",
    "[&scpsupport mode=add char=\x81\x42 command=\"\x81\x42\n\"][&linetag allow=0]",
    "[&linetag allow=1 prefix=#]",
    "[&autoinsert target=lineend command=\"\\\\y\n\"][&autoinsert target=linehead command=\"\\\\z\"]",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    uint8_t options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<std::string_view> tagIni;
    if (options & 2) {
        if (rest.empty()) {
            return 0;
        }
        size_t length = static_cast<uint8_t>(rest[0]);
        rest.remove_prefix(1);
        length = length < rest.size() ? length : rest.size();
        tagIni = rest.substr(0, length);
        rest.remove_prefix(length);
    }
    std::string script = kDirectives[(options >> 3) & 7];
    script.append(rest);

    vordane::CVdsParser parser(tagIni);
    parser.SetCharset((options & 1) ? vordane::kCharsetUtf8 : vordane::kCharsetShiftJis);
    if (options & 4) {
        parser.SetLineTag(false, '\0');
    }
    parser.Parse(script);

    int32_t previous = 1;
    for (const vordane::CScriptBlock& block : parser.Blocks()) {
        if (block.line < previous || block.type < 0 || block.type > 3 ||
            (block.type != vordane::CScriptBlock::kTag && !block.parameters.empty())) {
            __builtin_trap();
        }
        previous = block.line;
        // Parameter names are unique and ascending in unsigned byte order.
        const std::string* last = nullptr;
        for (const auto& [key, value] : block.parameters) {
            if (last && !(*last < key)) {
                __builtin_trap();
            }
            last = &key;
        }
    }
    if (parser.Line() != 0) {
        __builtin_trap();
    }
    return 0;
}
