/*
 * Runs the launcher's set-up before the window exists. It resolves the game folder and changes
 * into it, records host paths and arguments in CDynamicVariables, loads system.ini through the
 * engine's file factory, applies the screen-saver gate and picks a writable save folder.
 * ConfigureEngine drives these steps in order, and later steps read values that earlier ones
 * stored, such as SavePath from system.ini. The helpers resolve paths with realpath and readlink
 * and test writability with a throw-away file.
 */
#include "APPLICATION/Startup.h"

#include "APPLICATION/CommandLine.h"
#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Log.h"
#include "APPLICATION/MessageBox.h"
#include "APPLICATION/SystemIni.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/File.h"
#include "RESOURCE/FileName.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/RootPack.h"
#include "SCRIPT/DynamicVariables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace vordane {
namespace {

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink does not terminate the buffer, so the returned length builds the string; any
    // failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string RealPath(const std::string& path) {
    // realpath with a null buffer allocates the result, hence the free after copying.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
        return "";
    }
    std::string out(real);
    std::free(real);
    return out;
}

// The game folder for GAME: GAME itself when it is a folder, else the folder of the pack file it names.
bool FindGameFolder(const std::string& game, std::string& folder, std::string& error) {
    // An empty game means the current folder. stat follows symbolic links and the folder comes
    // from the resolved path, so a pack linked from elsewhere yields the folder holding its
    // target.
    std::string path = game.empty() ? "." : game;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "game not found: " + path;
        return false;
    }
    std::string real = RealPath(path);
    if (real.empty()) {
        error = "cannot resolve the game path: " + path;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        folder = real;
    } else if (S_ISREG(st.st_mode)) {
        folder = std::filesystem::path(real).parent_path().string();
    } else {
        error = "not a game folder or pack file: " + path;
        return false;
    }
    return true;
}

// "The desktop resolution is too small to start."
constexpr const char* kDesktopTooSmall = "デスクトップ解像度が不足しているため起動できません。";
// "Window creation or loading the start-up script failed, so the engine cannot start." / "Start-up error"
constexpr const char* kStartupFailed =
    "ウィンドウの生成に失敗したか、起動スクリプトの読み込みに失敗したため、"
    "エンジンを起動できません。";
constexpr const char* kStartupFailedCaption = "起動エラー";

std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used. An unset or empty HOME falls back to /tmp, giving
    // /tmp/.local/share.
    if (xdg && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/share";
}

} // namespace

void ShowStartupFailure(bool desktopTooSmall, IMessageBox& box) {
    if (desktopTooSmall) {
        box.Show(kDesktopTooSmall, "", false);
    }
    box.Show(kStartupFailed, kStartupFailedCaption, true);
}

bool IsWritableFolder(const std::string& folder) {
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    // The probe name carries the process id. O_EXCL makes creation fail rather than open an
    // existing file, and the probe is removed at once.
    std::string probe = ".vordane-probe-" + std::to_string(getpid());
    int fd = openat(dirFd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        close(fd);
        unlinkat(dirFd, probe.c_str(), 0);
    }
    close(dirFd);
    return ok;
}

std::string ChooseSaveFolder(const std::string& gameFolder, const std::string& savePath,
                             const std::string& override, int charset) {
    std::string folder;
    // An override is created with all missing levels. It is used resolved, or as given when it
    // cannot be resolved.
    if (!override.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(override, ec);
        folder = RealPath(override);
        if (folder.empty()) {
            folder = override;
        }
    } else if (savePath.empty()) {
        folder = gameFolder;
    } else {
        // SAVEPATH below the game folder, normalised: "..\save" is a sibling.
        folder = SaveFolderBelow(gameFolder, savePath, charset);
        mkdir(folder.c_str(), 0755); // one level; failure (an existing folder included) is ignored
    }
    if (IsWritableFolder(folder)) {
        return folder;
    }
    // Example: game folder /games/foo, with XDG_DATA_HOME unset and HOME=/home/u, gives
    // /home/u/.local/share/vordane/foo. This fallback is not tested for writability.
    std::string fallback = DataHome() + "/vordane/" + std::filesystem::path(gameFolder).filename().string();
    std::error_code ec;
    std::filesystem::create_directories(fallback, ec);
    CLog::Instance().Line("save folder " + folder + " is not writable; saving to " + fallback);
    return fallback;
}

std::optional<int> ConfigureEngine(const LauncherOptions& options, IMessageBox& box) {
    CDynamicVariables& values = CDynamicVariables::Instance();

    std::optional<std::string> commandLine = JoinCommandLine(options.engineArgs);
    if (!commandLine) {
        box.Show("an engine argument holds both kinds of quote and cannot be passed on", "", true);
        return kExitUsage;
    }
    // Arguments are joined and then reparsed into a table; a failed join ends with the usage exit
    // code.
    values.SetTable("ApplicationArguments", ParseCommandLine(*commandLine));
    values.SetString("ApplicationPath", ProgramPath());

    std::string folder, error;
    if (!FindGameFolder(options.game, folder, error)) {
        box.Show(error, "", true);
        return kExitStartupFailure;
    }
    // The process changes into the game folder before system.ini is opened by its relative name.
    if (chdir(folder.c_str()) != 0) {
        box.Show("cannot enter the game folder " + folder, "", true);
        return kExitStartupFailure;
    }
    values.SetString("GameDataPath", folder);
    EngineContext::Instance().PackRegistry().SetRootPackPath(ChooseRootPack(options.game, folder));

    std::string iniText;
    std::unique_ptr<CFile> ini = EngineContext::Instance().FileFactory().Create();
    if (!ini->Open("system.ini") && !ini->ReadAll(iniText)) {
        iniText.clear();
    }
    LoadSystemIni(iniText, values);

    // Screen-saver gate: a p or P argument ends the program silently. Without s or S, the title is
    // shown in a box and the program ends. With s or S, start-up continues.
    if (values.Bool("ini.ScreenSaver")) {
        CDynamicVariables::Table args;
        values.GetTable("ApplicationArguments", args);
        if (args.count("p") || args.count("P")) {
            return kExitOk;
        }
        if (!args.count("s") && !args.count("S")) {
            box.Show(ToUtf8(values.String("ini.ScreenSaverTitle"), ScriptCharset()), "", false);
            return kExitOk;
        }
    }

    // The save folder is chosen last because SAVEPATH comes from system.ini.
    values.SetString("SaveDataPath", ChooseSaveFolder(folder, values.String("ini.SavePath"), options.saveDir,
                                                      ScriptCharset()));
    return std::nullopt;
}

} // namespace vordane
