#pragma once

#include <string>

namespace vordane {

// Chooses the root pack at start-up: the first of these that exists as a regular file, names matched
// case-insensitively: `gameArg` itself when it names a file (a pack, or a Windows program with a pack
// appended); "<stem>.pfs" for the folder's one Windows program "<stem>.exe" (when there is exactly one);
// "<folder name>.pfs"; "root.pfs"; that one Windows program itself. Returns its absolute path, or an empty
// string when there is none. `folder` is the game folder (absolute).
std::string ChooseRootPack(const std::string& gameArg, const std::string& folder);

} // namespace vordane
