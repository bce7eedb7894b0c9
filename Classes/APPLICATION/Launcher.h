#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vordane {

// What the program was asked to do: the launcher's own options, GAME, and the engine arguments that are
// joined into the engine's command line.
struct LauncherOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool printConfig = false;
    std::string saveDir;
    std::string renderer; // "", "gl" or "software"
    std::string logFile;
    std::string game; // a folder or a pack file; empty means the current folder
    // Headless runs.
    uint64_t frames = 0;
    std::string inputFile;
    std::string dumpVariables;
    std::string dumpText;
    std::string audioOut;
    uint64_t maxBlocksPerFrame = 0;
    std::vector<std::pair<uint64_t, std::string>> captures; // frame, PNG file
    std::vector<std::string> engineArgs;
};

// Reads argv. Returns nullopt and sets `error` on a usage error.
std::optional<LauncherOptions> ParseLauncherOptions(const std::vector<std::string>& args, std::string& error);

// Makes every relative path of the options (GAME, --save-dir, --log-file, --input, --dump-variables,
// --dump-text, --audio-out and the --capture files) absolute against `workDir`, the folder the command was
// typed in, so that they keep their meaning after start-up enters the game folder. An empty GAME stays empty
// (the current folder).
void MakePathsAbsolute(LauncherOptions& options, const std::string& workDir);

const char* LauncherUsage();

} // namespace vordane
