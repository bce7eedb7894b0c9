/*
 * Turns a command-line text into a key-to-value map, and joins an argument list back into such a
 * text. The two are paired so that joined arguments parse back as positional values "0", "1", ...
 * in their order.
 */
#include "APPLICATION/CommandLine.h"

namespace vordane {

std::map<std::string, std::string> ParseCommandLine(std::string_view text) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    const size_t n = text.size();
    int positional = 0;
    auto skipSpaces = [&] {
        while (i < n && text[i] == ' ') {
            ++i;
        }
    };
    while (true) {
        skipSpaces();
        if (i >= n) {
            break;
        }
        std::string key;
        // An option name runs from after the '/' or '-' to the next space, so "/w=800" gives the
        // key "w=800". An option followed directly by another option, or at the end of the text,
        // gets the empty value: "-a -b" yields a="" and b="".
        if (text[i] == '/' || text[i] == '-') {
            size_t start = ++i;
            while (i < n && text[i] != ' ') {
                ++i;
            }
            key.assign(text.substr(start, i - start));
            if (i < n) {
                skipSpaces();
                if (i < n && (text[i] == '/' || text[i] == '-')) {
                    out[key] = "";
                    continue;
                }
            }
        } else {
            key = std::to_string(positional++);
        }
        char terminator = ' ';
        // A value that opens with a quote runs to the same quote, which is then skipped, so '"a
        // b"' gives a b. Without a closing quote the value takes the rest of the text.
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            terminator = text[i++];
        }
        size_t start = i;
        while (i < n && text[i] != terminator) {
            ++i;
        }
        out[key] = std::string(text.substr(start, i - start));
        if (i < n) {
            ++i;
            skipSpaces();
        }
    }
    return out;
}

std::optional<std::string> JoinCommandLine(const std::vector<std::string>& args) {
    std::string out;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        bool wrap = a.empty() || a.find(' ') != std::string::npos || a[0] == '"' || a[0] == '\'';
        if (k) {
            out += ' ';
        }
        if (!wrap) {
            out += a;
            continue;
        }
        bool hasDouble = a.find('"') != std::string::npos;
        bool hasSingle = a.find('\'') != std::string::npos;
        if (hasDouble && hasSingle) {
            return std::nullopt;
        }
        // The quote kind the element does not hold is used, so 'say "hi"' is written inside single
        // quotes and read back up to the closing one.
        char quote = hasDouble ? '\'' : '"';
        out += quote;
        out += a;
        out += quote;
    }
    return out;
}

} // namespace vordane
