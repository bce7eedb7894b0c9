#pragma once

#include "SCRIPT/VarTagHost.h"

#include <string>

namespace vordane {

// File queries of scripts over the one resolver, rooted at the game folder or at the save folder (never
// by changing the current directory). Like resource reads they are not confined to those folders.
class CResolverScriptFiles : public IScriptFiles {
public:
    CResolverScriptFiles(std::string gameDir, std::string saveDir, int charset)
        : gameDir_(std::move(gameDir)), saveDir_(std::move(saveDir)), charset_(charset) {}

    bool Exists(const std::string& name, bool saveFolder) override;
    std::unique_ptr<IFileReader> Open(const std::string& name) override;
    std::optional<int64_t> LastWriteTime(const std::string& name) override;

private:
    std::string gameDir_;
    std::string saveDir_;
    int charset_;
};

} // namespace vordane
