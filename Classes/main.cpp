// The program entry: launcher options, start-up, the application object and the fixed shut-down order.

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Launcher.h"
#include "APPLICATION/Log.h"
#include "APPLICATION/PrintConfig.h"
#include "APPLICATION/Sdl/SdlMessageBox.h"
#include "APPLICATION/Startup.h"
#include "APPLICATION/SystemIni.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"
#include "Vordane.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace vordane;

namespace {

// Runs one session and returns the exit code; the application object lives in a unique_ptr scoped
// inside this function, so it is destroyed on every return path before main tears down the
// process-wide objects.
int Run(const LauncherOptions& options, std::chrono::steady_clock::time_point launched) {
    // The SDL message box is used only when a display exists and the run is neither headless nor
    // printing the configuration; otherwise messages go to stderr.
    const bool withDisplay = !options.headless && !options.printConfig && CSdlMessageBox::DisplayExists();
    CStderrMessageBox stderrBox;
    CSdlMessageBox sdlBox;
    IMessageBox& box = withDisplay ? static_cast<IMessageBox&>(sdlBox) : stderrBox;

    // A value from ConfigureEngine means stop now with that exit code; an empty optional means
    // carry on.
    if (std::optional<int> exitCode = ConfigureEngine(options, box)) {
        return *exitCode;
    }
    CDynamicVariables& values = CDynamicVariables::Instance();
    // Printing the configuration writes the values as one JSON line to stdout and returns before
    // any window or engine is made.
    if (options.printConfig) {
        std::string json = DynamicValuesToJson(values) + "\n";
        std::fwrite(json.data(), 1, json.size(), stdout);
        return kExitOk;
    }
    // An empty string means the screen size passed; any other value is the failure cause, and the
    // application is then never built.
    std::string error = CheckScreenSize(values);
    bool desktopTooSmall = false;
    if (error.empty()) {
        HeadlessOptions headless;
        headless.frames = options.frames;
        headless.inputFile = options.inputFile;
        headless.dumpVariables = options.dumpVariables;
        headless.dumpText = options.dumpText;
        headless.audioOut = options.audioOut;
        headless.maxBlocksPerFrame = static_cast<size_t>(options.maxBlocksPerFrame);
        headless.captures = options.captures;
        // Passing null instead of the options makes the run windowed.
        auto app = std::make_unique<CVordane>(options.headless ? &headless : nullptr);
        app->SetLaunchTime(launched);
        // Create returns true on failure, so this branch is the success path.
        if (!app->Create(error)) {
            int exitCode = app->Run();
            // A missing capture turns a clean exit into a start-up failure, but a non-zero exit
            // code from Run is kept as it is.
            if (!app->CapturesWritten() && exitCode == kExitOk) {
                CLog::Instance().Line("--capture: not every requested frame was drawn and written");
                exitCode = kExitStartupFailure;
            }
            // The dump runs after Run returns, so it holds the final values; a write failure
            // replaces any exit code.
            if (!options.dumpVariables.empty() && !app->DumpVariables(options.dumpVariables)) {
                CLog::Instance().Line("cannot write " + options.dumpVariables);
                exitCode = kExitStartupFailure;
            }
            return exitCode;
        }
        // Read while app still exists, so the failure message below can tell that the desktop is
        // too small.
        desktopTooSmall = app->DesktopTooSmall();
    }
    CLog::Instance().Line("start-up failed: " + error);
    ShowStartupFailure(desktopTooSmall, box);
    return kExitStartupFailure;
}

} // namespace

int main(int argc, char** argv) {
    const auto launched = std::chrono::steady_clock::now();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // On failure options is empty and error holds the cause, printed above the usage text.
    std::optional<LauncherOptions> options = ParseLauncherOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "vordane: %s\n\n%s", error.c_str(), LauncherUsage());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(LauncherUsage(), stdout);
        return kExitOk;
    }
    if (options->version) {
        std::printf("vordane %s\n", VORDANE_VERSION);
        return kExitOk;
    }
    // Paths on the command line mean what they mean where the command was typed, also after start-up has
    // entered the game folder. A current folder that is gone leaves them as typed.
    std::error_code cwdError;
    std::string workDir = std::filesystem::current_path(cwdError).string();
    if (!cwdError) {
        MakePathsAbsolute(*options, workDir);
    }
    // The log file is opened before Run so that start-up messages reach it.
    if (!options->logFile.empty() && !CLog::Instance().OpenFile(options->logFile)) {
        std::fprintf(stderr, "vordane: cannot open the log file %s\n", options->logFile.c_str());
        return kExitUsage;
    }

    int exitCode = Run(*options, launched);

    // Shut-down order: the application object went first (inside Run); then the process-wide objects.
    EngineContext& context = EngineContext::Instance();
    context.DestroyInput();
    context.DestroyTimer();
    context.DestroyDynamicVariables();
    context.DestroyTweenRegistry();
    context.DestroyPackRegistry();
    // SDL is shut down last, after every engine object is gone.
    SDL_Quit();
    return exitCode;
}
