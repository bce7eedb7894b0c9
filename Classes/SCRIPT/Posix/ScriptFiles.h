#pragma once

#include "SCRIPT/VarTagHost.h"

#include <string>

namespace vordane {

// File queries of scripts. They open through the engine's file factory (a loose file, then the packs);
// save-folder queries open relative to the save folder (never a change of the current directory), so loose
// files and relatively named packs are looked for there, and the root pack, named by a full path, still
// takes part. Like resource reads they are not confined to those folders.
class CResolverScriptFiles : public IScriptFiles {
public:
    CResolverScriptFiles(std::string saveDir, int charset)
        : saveDir_(std::move(saveDir)), charset_(charset) {}

    bool Exists(const std::string& name, bool saveFolder) override;
    std::unique_ptr<IFileReader> Open(const std::string& name) override;
    std::optional<int64_t> LastWriteTime(const std::string& name) override;

private:
    std::string saveDir_;
    int charset_;
};

} // namespace vordane
