/*
 * Converts a script block to its comma-separated tag text and splits such text back into elements.
 * Both functions walk the bytes one character at a time through CharLen, so a trail byte that
 * equals a comma or a backslash is never taken for one. ToTagText escapes commas with
 * AppendEscaped, and SplitTagText removes that escape.
 */
#include "SCRIPT/TagText.h"

#include "RESOURCE/CharSet.h"
#include "SCRIPT/ScriptBlock.h"

namespace vordane {
namespace {

void AppendEscaped(std::string& out, const std::string& value, int charset) {
    const char* p = value.data();
    const char* const end = p + value.size();
    while (p < end) {
        const size_t n = CharLen(p, end, charset);
        // Only a one-byte comma gets a backslash. For example, the value a,b is written as a\,b.
        if (n == 1 && *p == ',') {
            out += '\\';
        }
        out.append(p, n);
        p += n;
    }
}

} // namespace

std::string ToTagText(const CScriptBlock& block, int charset) {
    std::string out;
    switch (block.type) {
    case CScriptBlock::kText:
        out = "\\\\,";
        AppendEscaped(out, block.command, charset);
        break;
    case CScriptBlock::kLabel:
        out = "*," + block.command;
        break;
    case CScriptBlock::kError:
        out = "`," + block.command;
        break;
    default:
        out = block.command;
        break;
    }
    for (const auto& [name, value] : block.parameters) {
        out += ',';
        out += name;
        out += ',';
        AppendEscaped(out, value, charset);
    }
    return out;
}

std::vector<std::string> SplitTagText(const std::string& data, int charset) {
    std::vector<std::string> elements;
    if (data.empty()) {
        return elements;
    }
    std::string current;
    const char* p = data.data();
    const char* const end = p + data.size();
    while (p < end) {
        const size_t n = CharLen(p, end, charset);
        // A backslash is dropped and the character after it is kept as it is, so the text head \\,
        // splits into one element holding a single backslash. A backslash at the very end is
        // dropped with nothing after it.
        if (n == 1 && *p == '\\') {
            ++p;
            if (p < end) {
                const size_t m = CharLen(p, end, charset);
                current.append(p, m);
                p += m;
            }
            continue;
        }
        if (n == 1 && *p == ',') {
            elements.push_back(std::move(current));
            current.clear();
        } else {
            current.append(p, n);
        }
        p += n;
    }
    // The last element is pushed even when it is empty, so a trailing comma yields a final empty
    // element.
    elements.push_back(std::move(current));
    return elements;
}

} // namespace vordane
