#pragma once

#include "SCRIPT/VarTagHost.h"

namespace vordane {

// Empty services for subsystems that are not there: no reports kept, no files, no message layers, an
// empty backlog and layer tree, silence, a 0x0 windowed screen and no fonts.

class CNullReportSink : public IReportSink {
public:
    void Report(int, const std::string&) override {}
};

class CNullScriptFiles : public IScriptFiles {
public:
    bool Exists(const std::string&, bool) override { return false; }
    std::unique_ptr<IFileReader> Open(const std::string&) override { return nullptr; }
    std::optional<int64_t> LastWriteTime(const std::string&) override { return std::nullopt; }
};

class CNullMessageLayers : public IMessageLayers {
public:
    bool GetMessageTags(const std::string&, bool, std::vector<std::string>&) override { return false; }
};

class CNullBacklog : public IBacklog {
public:
    int32_t PageCount() override { return 0; }
    bool GetPageTags(int32_t, bool, std::vector<std::string>&) override { return false; }
};

class CNullLayerTree : public ILayerTree {
public:
    std::vector<CLayerInfo> CollectLayerInfo() override { return {}; }
};

class CNullSoundSystem : public ISoundSystem {
public:
    bool IsMusicPlaying() override { return false; }
    std::vector<CSoundChannelInfo> Channels() override { return {}; }
    void UpdateStreams() override {}
    void ApplyVolumes(CVdsVariables&) override {}
};

class CNullWindow : public IWindow {
public:
    int32_t ScreenWidth() override { return 0; }
    int32_t ScreenHeight() override { return 0; }
    bool IsTurned() override { return false; }
    bool IsFullScreen() override { return false; }
};

class CNullFontCatalog : public IFontCatalog {
public:
    std::vector<std::string> Families(bool, bool) override { return {}; }
};

} // namespace vordane
