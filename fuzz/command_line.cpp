// Any bytes as the engine's command line, and as argument lists joined for it.

#include "APPLICATION/CommandLine.h"
#include "APPLICATION/Launcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vordane;
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParseCommandLine(text);

    // Split at NUL bytes into an argument vector: joining must read back element by element.
    std::vector<std::string> args;
    std::string current;
    for (char c : text) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    std::string error;
    (void)ParseLauncherOptions(args, error);
    if (std::optional<std::string> joined = JoinCommandLine(args)) {
        auto parsed = ParseCommandLine(*joined);
        // Elements that are neither options nor quote-led come back as positional values in order.
        size_t positional = 0;
        bool plain = true;
        for (const std::string& a : args) {
            if (a.empty() || a[0] == '/' || a[0] == '-' || a.find(' ') != std::string::npos) {
                plain = false;
            }
        }
        if (plain) {
            for (const std::string& a : args) {
                auto it = parsed.find(std::to_string(positional++));
                if (it == parsed.end() || it->second != a) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
