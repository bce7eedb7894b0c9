/*
 * Implements the parse command: it reads a script file whole, finds its line-tag definitions (from
 * --tag-ini, or a tag.ini looked up beside the script), runs CVdsParser over the bytes and prints
 * each resulting block as one line of JSON. BlockToJson converts every string from the script's
 * charset to UTF-8, with U+FFFD where conversion fails, and output is written in chunks while
 * blocks are turned into text. Exit 2 covers usage errors, unreadable files and a failed final
 * flush.
 */
#include "Commands.h"

#include "APPLICATION/Json.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/Posix/Resolver.h"
#include "SCRIPT/VdsParser.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace vordane::script_tool {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

void PrintParseUsage(FILE* out) {
    std::fputs(
        "usage: vordane-script parse [--charset sjis|utf-8] [--tag-ini FILE] FILE\n"
        "\n"
        "Parses FILE exactly as the engine loads a script, directives and line tags included, and\n"
        "prints one JSON object per block, one per line, in order:\n"
        "  {\"type\":2,\"line\":3,\"command\":\"lyc\",\"parameters\":{\"file\":\"bg 01\",\"id\":\"1\"}}\n"
        "type 0 is text, 1 a label, 2 a tag, 3 an error. Strings are converted to UTF-8 (what cannot\n"
        "be converted becomes U+FFFD); error messages are the engine's CP932 texts.\n"
        "\n"
        "options:\n"
        "  --charset sjis|utf-8  the script character set (default sjis)\n"
        "  --tag-ini FILE        the line-tag definitions; by default tag.ini in FILE's folder, when\n"
        "                        there is one (without it, line tags with arguments are errors)\n"
        "  --help                this text\n"
        "\n"
        "Exits 0 when FILE was parsed, error blocks or not; 2 when FILE cannot be read.\n",
        out);
}

// Returns nothing for a path that is missing, is not a regular file or cannot be opened; an empty
// file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // bad() catches a read error during the copy; reaching the end of the file does not set it.
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(bytes).str();
}

std::string BlockToJson(const CScriptBlock& block, int charset) {
    // type and line are written as bare numbers; the command, and below each parameter key and
    // value, go through ToUtf8 and then AppendJsonString.
    std::string out = "{\"type\":" + std::to_string(block.type) + ",\"line\":" + std::to_string(block.line) +
                      ",\"command\":";
    AppendJsonString(out, ToUtf8(block.command, charset, kReplacement));
    out += ",\"parameters\":{";
    bool first = true;
    // Pairs appear in the order the parameters container iterates them; first puts commas only
    // between pairs.
    for (const auto& [key, value] : block.parameters) {
        if (!first) {
            out += ',';
        }
        first = false;
        AppendJsonString(out, ToUtf8(key, charset, kReplacement));
        out += ':';
        AppendJsonString(out, ToUtf8(value, charset, kReplacement));
    }
    // Every block ends with a newline, which makes the output one JSON object per line.
    out += "}}\n";
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Only a is lowered, and only for ASCII letters, so b must already be lower case, as every
        // literal passed in is. Example: "UTF8" matches "utf8", but "utf8" would never match
        // "UTF8".
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

int RunParse(int argc, char** argv) {
    int charset = kCharsetShiftJis;
    std::optional<std::string> tagIniPath;
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> value;
        // Accepts both "--opt VALUE" and "--opt=VALUE" and returns false only when the value is
        // missing at the end of argv. For text that merely starts with the option, such as
        // "--charsetx", it returns true with value left empty, and the caller reports it.
        auto takeValue = [&](std::string_view option) -> bool {
            if (arg == option) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "vordane-script parse: %s needs a value\n", argv[i]);
                    return false;
                }
                value = argv[++i];
                return true;
            }
            if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=') {
                value = arg.substr(option.size() + 1);
                return true;
            }
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            PrintParseUsage(stdout);
            return 0;
        }
        if (arg.starts_with("--charset")) {
            if (!takeValue("--charset")) {
                return 2;
            }
            // Charset names match in any case: sjis or shift_jis, utf-8 or utf8.
            if (value && (EqualsIgnoreCase(*value, "sjis") || EqualsIgnoreCase(*value, "shift_jis"))) {
                charset = kCharsetShiftJis;
            } else if (value && (EqualsIgnoreCase(*value, "utf-8") || EqualsIgnoreCase(*value, "utf8"))) {
                charset = kCharsetUtf8;
            } else {
                std::fprintf(stderr, "vordane-script parse: unknown charset '%s' (sjis or utf-8)\n", argv[i]);
                return 2;
            }
            continue;
        }
        if (arg.starts_with("--tag-ini")) {
            if (!takeValue("--tag-ini")) {
                return 2;
            }
            if (!value) {
                std::fprintf(stderr, "vordane-script parse: unknown option '%s'\n", argv[i]);
                return 2;
            }
            tagIniPath = std::string(*value);
            continue;
        }
        // A lone "-" is not an option and is taken as FILE.
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "vordane-script parse: unknown option '%s'\n", argv[i]);
            PrintParseUsage(stderr);
            return 2;
        }
        if (file) {
            std::fputs("vordane-script parse: one FILE only\n", stderr);
            return 2;
        }
        file = std::string(arg);
    }
    if (!file) {
        PrintParseUsage(stderr);
        return 2;
    }

    std::optional<std::string> script = ReadFile(*file);
    if (!script) {
        std::fprintf(stderr, "vordane-script parse: cannot read '%s'\n", file->c_str());
        return 2;
    }
    std::optional<std::string> tagIni;
    if (tagIniPath) {
        tagIni = ReadFile(*tagIniPath);
        if (!tagIni) {
            std::fprintf(stderr, "vordane-script parse: cannot read '%s'\n", tagIniPath->c_str());
            return 2;
        }
    } else {
        // The engine finds tag.ini in the game folder with its usual case-insensitive lookup.
        std::filesystem::path folder = std::filesystem::path(*file).parent_path();
        // A bare file name has an empty parent, so the current folder is searched.
        std::string base = folder.empty() ? std::string(".") : folder.string();
        // The lookup is done as Shift_JIS whatever --charset says. A tag.ini that is found but
        // cannot be read is treated as absent, with no message.
        if (auto found = CResolver::FindFile(base, "tag.ini", kCharsetShiftJis)) {
            tagIni = ReadFile(*found);
        }
    }

    // The parser gets a string_view of tagIni's text, which stays alive for the rest of this
    // function.
    CVdsParser parser(tagIni ? std::optional<std::string_view>(*tagIni) : std::nullopt);
    parser.SetCharset(charset);
    parser.Parse(*script);
    std::string out;
    for (const CScriptBlock& block : parser.Blocks()) {
        out += BlockToJson(block, charset);
        // Output is written once at least 64 KiB (1 << 16 bytes) have built up rather than per
        // block, and whatever remains is written after the loop.
        if (out.size() >= 1 << 16) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Exit 2 also when standard output cannot be flushed, since the output is then incomplete.
    return std::fflush(stdout) == 0 ? 0 : 2;
}

} // namespace vordane::script_tool
