#pragma once

#include "APPLICATION/Launcher.h"

#include <optional>
#include <string>

namespace vordane {

class IMessageBox;

// Exit codes of the program.
enum : int { kExitOk = 0, kExitStartupFailure = 1, kExitUsage = 2 };

// The start-up steps before the window: the command line, the data paths, system.ini, the screen-saver
// gate and the save folder, all stored in the dynamic value table. Returns an exit code when the program
// must end here (screen saver, failure), nullopt to go on.
std::optional<int> ConfigureEngine(const LauncherOptions& options, IMessageBox& box);

// The save folder for a game folder: `override` when given, else the game folder or SAVEPATH below it
// (one level created). When the folder cannot be written to, a folder under $XDG_DATA_HOME is used and
// the switch is logged.
std::string ChooseSaveFolder(const std::string& gameFolder, const std::string& savePath,
                             const std::string& override, int charset);

// Tells the user that making the window and the engine failed, in boxes without owner: first, when the
// logical screen does not fit the desktop, the message saying so (empty caption); then the start-up
// error box.
void ShowStartupFailure(bool desktopTooSmall, IMessageBox& box);

// Whether files can be created in `folder`.
bool IsWritableFolder(const std::string& folder);

} // namespace vordane
