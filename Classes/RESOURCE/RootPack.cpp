/*
 * Builds an ordered list of candidate names from the folder's single program and the folder's own
 * name, then returns the first one that FindInFolder finds in the game folder; a usable gameArg
 * skips the list.
 */
#include "RESOURCE/RootPack.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/Posix/RegularFile.h"
#include "RESOURCE/Posix/Resolver.h"

#include <optional>
#include <vector>

namespace vordane {
namespace {

bool EndsWithExe(const std::string& name) {
    // At least one character must come before the extension; e.g. "Game.EXE" passes once its tail
    // is folded to ".exe".
    if (name.size() < 5) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return tail == ".exe";
}

bool IsRegularFile(const std::string& path) {
    CRegularFile file;
    // Open returns true on failure, hence the negation; the file closes again when it leaves
    // scope.
    return !file.Open(path);
}

// A file directly in `folder` matched case-insensitively (a name holding a separator never matches).
std::optional<std::string> FindInFolder(const std::string& folder, const std::string& name) {
    // CResolver::FindFile would walk into subfolders, so a candidate holding a separator is
    // refused here.
    if (name.find_first_of("/\\") != std::string::npos) {
        return std::nullopt;
    }
    return CResolver::FindFile(folder, name, kCharsetUtf8);
}

} // namespace

std::string ChooseRootPack(const std::string& gameArg, const std::string& folder) {
    if (!gameArg.empty() && IsRegularFile(gameArg)) {
        // A path realpath cannot resolve is returned as given.
        return CanonicalPath(gameArg).value_or(gameArg);
    }
    std::vector<std::string> programs;
    for (const std::string& name : ListFolder(folder)) {
        if (EndsWithExe(name) && IsRegularFile(folder + "/" + name)) {
            programs.push_back(name);
        }
    }
    std::vector<std::string> candidates;
    // With zero or several programs, neither "<stem>.pfs" nor a program is tried.
    if (programs.size() == 1) {
        candidates.push_back(programs[0].substr(0, programs[0].size() - 4) + ".pfs");
    }
    std::string trimmed = folder;
    // Trailing slashes are trimmed first: "/games/foo/" gives "foo", while "/" stays as it is and
    // adds no candidate.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    size_t slash = trimmed.rfind('/');
    std::string folderName = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (!folderName.empty() && folderName != "/") {
        candidates.push_back(folderName + ".pfs");
    }
    candidates.push_back("root.pfs");
    if (programs.size() == 1) {
        candidates.push_back(programs[0]);
    }
    for (const std::string& candidate : candidates) {
        if (std::optional<std::string> found = FindInFolder(folder, candidate)) {
            return *found;
        }
    }
    return {};
}

} // namespace vordane
