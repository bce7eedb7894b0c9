/*
 * Turns the launcher's argument list into LauncherOptions and provides its usage text.
 * ParseLauncherOptions reads the arguments left to right. Long options take either '=value' or the
 * next argument as their value. The first bare argument becomes GAME, and everything else,
 * including all that follows '--', becomes an engine argument. MakePathsAbsolute then rewrites the
 * path options against the starting folder.
 */
#include "APPLICATION/Launcher.h"

namespace vordane {

// The options listed here are the same set ParseLauncherOptions accepts. Only the '--renderer=gl'
// form is shown, but a separate value argument works as well.
const char* LauncherUsage() {
    return "usage: vordane [options] [GAME] [-- ENGINE-ARGS]\n"
           "\n"
           "Plays the game in GAME: a game folder or a .pfs pack (default: the current folder).\n"
           "ENGINE-ARGS is the game's own command line (/s, -fsr, positional values).\n"
           "\n"
           "options:\n"
           "  --help              show this text\n"
           "  --version           show the engine version\n"
           "  --save-dir DIR      keep save data in DIR instead of the game's save folder\n"
           "  --renderer=gl|software\n"
           "                      choose the renderer (software is the same as the engine's -fsr)\n"
           "  --headless          run with no window and no audio device\n"
           "  --log-file FILE     append the engine's log to FILE instead of standard error\n"
           "  --print-config      print the start-up values as JSON and exit\n"
           "\n"
           "headless runs (with --headless):\n"
           "  --frames N          stop after N frames (default: when the script ends)\n"
           "  --input FILE        input events, one per line: FRAME down|up KEY, FRAME move X Y,\n"
           "                      FRAME wheel +1|-1, FRAME click [X Y]; '#' starts a comment\n"
           "  --capture F:FILE.png  write the picture of frame F (repeatable)\n"
           "  --dump-variables FILE  write every variable as JSON at the end\n"
           "  --dump-text FILE    write the text of the message layers at every click wait and\n"
           "                      [stop] as JSON lines\n"
           "  --audio-out FILE.wav  write what the game plays as a 16-bit stereo WAVE file, in step\n"
           "                      with the frames\n"
           "  --max-blocks-per-frame N  end the run with an error when a frame runs more blocks\n";
}

namespace {

// Accepts 1 to 18 decimal digits, so the largest value, 999999999999999999, stays below 2^64 and
// the sum cannot overflow. Signs, spaces and '0x' are rejected; leading zeros are allowed.
bool ParseCount(const std::string& text, uint64_t& out) {
    if (text.empty() || text.size() > 18) {
        return false;
    }
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

} // namespace

std::optional<LauncherOptions> ParseLauncherOptions(const std::vector<std::string>& args,
                                                    std::string& error) {
    LauncherOptions o;
    bool gameSeen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // Everything after '--' is passed on untouched, even arguments that look like launcher
            // options.
            o.engineArgs.insert(o.engineArgs.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // Only arguments starting with '--' are launcher options. A single-dash argument such as
        // '-fsr' falls through to the engine arguments.
        if (a.rfind("--", 0) == 0) {
            std::string name = a;
            std::optional<std::string> inlineValue;
            // The split is at the first '=', so '--save-dir=a=b' names --save-dir with the value
            // 'a=b'.
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                inlineValue = a.substr(eq + 1);
            }
            // When there is no inline value, the next argument is consumed as the value even if it
            // starts with '-'. An option at the very end with nothing after it is an error.
            auto value = [&](std::string& out) -> bool {
                if (inlineValue) {
                    out = *inlineValue;
                    return true;
                }
                if (i + 1 >= args.size()) {
                    error = name + " needs a value";
                    return false;
                }
                out = args[++i];
                return true;
            };
            // Flags reject '=value', so '--headless=1' is a usage error rather than being ignored.
            auto flag = [&](bool& out) -> bool {
                if (inlineValue) {
                    error = name + " takes no value";
                    return false;
                }
                out = true;
                return true;
            };
            bool ok = true;
            if (name == "--help") {
                ok = flag(o.help);
            } else if (name == "--version") {
                ok = flag(o.version);
            } else if (name == "--headless") {
                ok = flag(o.headless);
            } else if (name == "--print-config") {
                ok = flag(o.printConfig);
            } else if (name == "--save-dir") {
                ok = value(o.saveDir);
            } else if (name == "--log-file") {
                ok = value(o.logFile);
            } else if (name == "--frames" || name == "--max-blocks-per-frame") {
                std::string text;
                ok = value(text);
                uint64_t n = 0;
                // Example: '--frames 300' sets frames to 300, while '--frames -1' and '--frames
                // 1e3' fail.
                if (ok && !ParseCount(text, n)) {
                    error = name + " needs a whole number, not '" + text + "'";
                    ok = false;
                }
                (name == "--frames" ? o.frames : o.maxBlocksPerFrame) = n;
            } else if (name == "--input") {
                ok = value(o.inputFile);
            } else if (name == "--dump-variables") {
                ok = value(o.dumpVariables);
            } else if (name == "--dump-text") {
                ok = value(o.dumpText);
            } else if (name == "--audio-out") {
                ok = value(o.audioOut);
            } else if (name == "--capture") {
                std::string text;
                ok = value(text);
                size_t colon = text.find(':');
                uint64_t frame = 0;
                // The frame is the text before the first colon and the file is everything after
                // it. '10:out.png' adds (10, 'out.png'), while '10:' and 'out.png' are rejected.
                if (ok && (colon == std::string::npos || !ParseCount(text.substr(0, colon), frame) ||
                           colon + 1 == text.size())) {
                    error = "--capture needs FRAME:FILE.png, not '" + text + "'";
                    ok = false;
                }
                if (ok) {
                    // Captures accumulate in command-line order, and the same frame may appear
                    // more than once.
                    o.captures.emplace_back(frame, text.substr(colon + 1));
                }
            } else if (name == "--renderer") {
                ok = value(o.renderer);
                if (ok && o.renderer != "gl" && o.renderer != "software") {
                    error = "--renderer must be gl or software, not '" + o.renderer + "'";
                    ok = false;
                }
            } else {
                // Any other '--' name is an error, so a misspelt option is reported instead of
                // reaching the engine.
                error = "unknown option " + name;
                ok = false;
            }
            if (!ok) {
                return std::nullopt;
            }
            continue;
        }
        // Only the first bare argument is GAME. Later ones, and empty arguments, become engine
        // arguments.
        if (!gameSeen && !a.empty() && a[0] != '-') {
            o.game = a;
            gameSeen = true;
            continue;
        }
        o.engineArgs.push_back(a);
    }
    return o;
}

void MakePathsAbsolute(LauncherOptions& options, const std::string& workDir) {
    auto absolute = [&](std::string& path) {
        // A path is absolute when it starts with '/', and an empty path stays empty. Example:
        // workDir '/home/u' with 'saves' gives '/home/u/saves'; workDir '/home/u/' gives the same,
        // because no second slash is added.
        if (!path.empty() && path[0] != '/') {
            path = workDir + (!workDir.empty() && workDir.back() == '/' ? "" : "/") + path;
        }
    };
    // renderer and engineArgs are not paths and are left alone.
    for (std::string* path : {&options.game, &options.saveDir, &options.logFile, &options.inputFile,
                              &options.dumpVariables, &options.dumpText, &options.audioOut}) {
        absolute(*path);
    }
    for (auto& capture : options.captures) {
        absolute(capture.second);
    }
}

} // namespace vordane
