#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vordane {

class CVdsVariables;

// What the `var` tag needs from the engine, one narrow interface per service. The interpreter supplies
// the real ones; Classes/SCRIPT/Null/ holds empty ones for subsystems that do not exist yet.

// Receives one finished report line (already prefixed with the script file and line).
class IReportSink {
public:
    virtual ~IReportSink() = default;
    virtual void Report(int level, const std::string& line) = 0;
};

// Broken-down local time.
struct CLocalTime {
    int32_t year = 1970;
    int32_t month = 1; // 1-12
    int32_t day = 1;
    int32_t hour = 0; // 0-23
    int32_t minute = 0;
    int32_t second = 0;
};

// Wall-clock time in seconds since 1970-01-01 UTC, and its conversion to local time.
class IWallClock {
public:
    virtual ~IWallClock() = default;
    virtual int64_t Now() = 0;
    virtual CLocalTime LocalTime(int64_t unixSeconds) = 0;
};

// The interpreter's one random source, drawn as uniform integers 0-65535.
class IRandom {
public:
    virtual ~IRandom() = default;
    virtual uint32_t Next16() = 0;
};

// A file opened for reading from its first byte.
class IFileReader {
public:
    virtual ~IFileReader() = default;
    // Up to n bytes; 0 at the end or on an error.
    virtual size_t Read(void* buffer, size_t n) = 0;
};

// File queries of scripts, by engine name.
class IScriptFiles {
public:
    virtual ~IScriptFiles() = default;
    // Whether `name` opens by the resource rule, looked up from the game folder or from the save folder.
    virtual bool Exists(const std::string& name, bool saveFolder) = 0;
    // Opens `name` by the resource rule from the game folder; null when it cannot be opened.
    virtual std::unique_ptr<IFileReader> Open(const std::string& name) = 0;
    // Last-write time (seconds since 1970 UTC) of `name` in the save folder; none when it does not exist.
    virtual std::optional<int64_t> LastWriteTime(const std::string& name) = 0;
};

// The message layers' recorded contents as tag texts.
class IMessageLayers {
public:
    virtual ~IMessageLayers() = default;
    // False when the replay list has no entry for `id`; with `allFont`, the font settings come first.
    virtual bool GetMessageTags(const std::string& id, bool allFont, std::vector<std::string>& out) = 0;
};

// The backlog's pages.
class IBacklog {
public:
    virtual ~IBacklog() = default;
    virtual int32_t PageCount() = 0;
    // False unless 0 <= page < PageCount(); with `allFont`, the font settings come first.
    virtual bool GetPageTags(int32_t page, bool allFont, std::vector<std::string>& out) = 0;
};

// One layer of the layer tree as `get_layer_info` reports it.
struct CLayerInfo {
    std::string id; // full id, parts joined with "."
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t alpha = 0;
    int32_t xscale = 100; // percent
    int32_t yscale = 100;
    int32_t rotate = 0;
    int32_t layermode = 0;
    bool visible = false;
};

class ILayerTree {
public:
    virtual ~ILayerTree() = default;
    // Every layer below the root at every depth, in collection order.
    virtual std::vector<CLayerInfo> CollectLayerInfo() = 0;
};

// One sound-effect channel.
struct CSoundChannelInfo {
    std::string id;
    bool playing = false;
    int32_t gain = 0;
};

class ISoundSystem {
public:
    virtual ~ISoundSystem() = default;
    // Whether the music channel in use is playing.
    virtual bool IsMusicPlaying() = 0;
    virtual std::vector<CSoundChannelInfo> Channels() = 0;
    // The interpreter's per-frame upkeep: the music streams are refilled after the deferred actions,
    // and the volume variables (s.bgmvol, s.sevol, s.segain.<name>) applied before any block runs.
    virtual void UpdateStreams() = 0;
    virtual void ApplyVolumes(CVdsVariables& variables) = 0;
};

class IWindow {
public:
    virtual ~IWindow() = default;
    // The game screen in pixels, before any turn of the screen.
    virtual int32_t ScreenWidth() = 0;
    virtual int32_t ScreenHeight() = 0;
    // Whether the screen orientation is turned (width and height then exchange).
    virtual bool IsTurned() = 0;
    virtual bool IsFullScreen() = 0;
};

class IFontCatalog {
public:
    virtual ~IFontCatalog() = default;
    // Installed Japanese font family names in the script charset, vertical ones starting with "@".
    virtual std::vector<std::string> Families(bool monospace, bool vertical) = 0;
};

// Everything the `var` tag reaches, supplied by the interpreter.
class IVarTagHost {
public:
    virtual ~IVarTagHost() = default;
    virtual CVdsVariables& Variables() = 0;
    // The script file being run, for the "%s(%d): " prefix of reports.
    virtual const std::string& CurrentFileName() = 0;
    // Reports through the interpreter's one report function (debug mode and level, call-depth indent,
    // the Shift_JIS format in the script's charset).
    __attribute__((format(printf, 3, 0))) virtual void VReport(int level, const char* format,
                                                               va_list args) = 0;
    virtual IWallClock& WallClock() = 0;
    virtual IRandom& Random() = 0;
    virtual IScriptFiles& Files() = 0;
    virtual IMessageLayers& MessageLayers() = 0;
    virtual IBacklog& Backlog() = 0;
    virtual ILayerTree& LayerTree() = 0;
    virtual ISoundSystem& SoundSystem() = 0;
    virtual IWindow& Window() = 0;
    virtual IFontCatalog& FontCatalog() = 0;
};

} // namespace vordane
