#pragma once

#include "RESOURCE/CharSet.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/ScriptMessages.h"
#include "SCRIPT/VdsParser.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vordane::test {

// How a parser fixture sets line tags before parsing: the default (on, NUL prefix) or off.
enum class LineTags { kOn, kOff };

// One block as "type:line:command{key=value,...}"; error messages are shown by a short name
// (!invalid, !noini, !undefined, !scpmode, !unknown, !required(tag,parameter)).
inline std::string FormatBlock(const CScriptBlock& block) {
    std::string command = block.command;
    if (block.type == CScriptBlock::kError) {
        if (command == kMsgInvalidTag) {
            command = "!invalid";
        } else if (command == kMsgNoTagIni) {
            command = "!noini";
        } else if (command == kMsgLineTagUndefined) {
            command = "!undefined";
        } else if (command == kMsgScpsupportMode) {
            command = "!scpmode";
        } else if (command == kMsgUnknownDirective) {
            command = "!unknown";
        } else if (command.starts_with(kMsgRequiredHead) && command.ends_with(kMsgRequiredTail)) {
            std::string inner = command.substr(
                kMsgRequiredHead.size(), command.size() - kMsgRequiredHead.size() - kMsgRequiredTail.size());
            size_t mid = inner.find(kMsgRequiredMiddle);
            if (mid != std::string::npos) {
                command = "!required(" + inner.substr(0, mid) + "," +
                          inner.substr(mid + kMsgRequiredMiddle.size()) + ")";
            }
        }
    }
    std::string out = std::to_string(block.type) + ":" + std::to_string(block.line) + ":" + command;
    if (!block.parameters.empty()) {
        out += "{";
        bool first = true;
        for (const auto& [key, value] : block.parameters) {
            out += first ? "" : ",";
            out += key + "=" + value;
            first = false;
        }
        out += "}";
    }
    return out;
}

inline std::vector<CScriptBlock> ParseBlocks(std::string_view input, int charset, LineTags lineTags,
                                             std::optional<std::string_view> tagIni) {
    CVdsParser parser(tagIni);
    parser.SetCharset(charset);
    if (lineTags == LineTags::kOff) {
        parser.SetLineTag(false, '\0');
    }
    parser.Parse(input);
    return parser.TakeBlocks();
}

inline std::vector<std::string> ParseToRows(std::string_view input, int charset, LineTags lineTags,
                                            std::optional<std::string_view> tagIni) {
    std::vector<std::string> rows;
    for (const CScriptBlock& block : ParseBlocks(input, charset, lineTags, tagIni)) {
        rows.push_back(FormatBlock(block));
    }
    return rows;
}

// Ten line-end fragments of 100 tags each after every text line: a 20 KB script that would expand
// to 2.2 million blocks, past the parser's block bound.
inline std::string ExpandingScript() {
    std::string fragment;
    for (int i = 0; i < 100; ++i) {
        fragment += "[a]";
    }
    std::string script = "[&linetag allow=0]\n";
    for (int i = 0; i < 10; ++i) {
        script += "[&scpsupport mode=add command=\"" + fragment + "\"]\n";
    }
    for (int i = 0; i < 2200; ++i) {
        script += "x\n";
    }
    return script;
}

} // namespace vordane::test
