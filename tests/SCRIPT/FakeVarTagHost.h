/*
 * Declares in-memory fakes for each service a variable/tag host hands out, plus CFakeVarTagHost,
 * which owns one of each and returns it from the matching accessor. Tests set the public fields
 * first to choose what a service reports, such as the time, random numbers, files, layers, pages,
 * sound, window and fonts. Afterwards they read what the fakes recorded: formatted reports,
 * backlog request counts and the last font query flags. File access goes through a pointer that
 * starts at the owned memory store, so a test can swap in another IScriptFiles.
 */
#pragma once

#include "SCRIPT/Null/NullServices.h"
#include "SCRIPT/VarTagHost.h"
#include "SCRIPT/VdsVariables.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vordane::testing_support {

// Reports as (level, formatted line), unfiltered.
struct CRecordedReports {
    // Each entry pairs the level given to VReport with its fully formatted text.
    std::vector<std::pair<int, std::string>> lines;
};

// A clock that stands still at `now`; local time is UTC.
class CFixedClock : public IWallClock {
public:
    // Time never moves on its own; a test advances it by assigning now.
    int64_t Now() override { return now; }
    // Converts seconds since 1970 to a calendar date and time with no zone offset.
    CLocalTime LocalTime(int64_t t) override;
    int64_t now = 0;
};

// Yields the queued values in turn, then 0.
class CQueuedRandom : public IRandom {
public:
    // Values come back exactly as queued, with no masking to 16 bits.
    uint32_t Next16() override {
        if (values.empty()) {
            return 0;
        }
        uint32_t v = values.front();
        values.pop_front();
        return v;
    }
    std::deque<uint32_t> values;
};

// Files held in memory: name -> bytes in the game folder, name -> mtime in the save folder.
class CMemoryScriptFiles : public IScriptFiles {
public:
    bool Exists(const std::string& name, bool saveFolder) override {
        // saveFolder picks the map: game files are known by their contents, save files only by a
        // recorded write time.
        return saveFolder ? saveTimes.count(name) > 0 : game.count(name) > 0;
    }
    // Only game-folder entries can be opened; save-folder entries have no contents.
    std::unique_ptr<IFileReader> Open(const std::string& name) override;
    std::optional<int64_t> LastWriteTime(const std::string& name) override {
        auto it = saveTimes.find(name);
        // Only save-folder entries have a write time; a game-only name gives nullopt.
        return it == saveTimes.end() ? std::nullopt : std::optional<int64_t>(it->second);
    }
    std::map<std::string, std::string> game;
    std::map<std::string, int64_t> saveTimes;
};

class CFakeMessageLayers : public IMessageLayers {
public:
    // layers maps a layer id to its tags. An unknown id returns false and leaves out untouched,
    // while a known id replaces out's earlier contents.
    bool GetMessageTags(const std::string& id, bool allFont, std::vector<std::string>& out) override {
        auto it = layers.find(id);
        if (it == layers.end()) {
            return false;
        }
        // With allFont the shared fonts list comes first and the layer's tags follow. For example,
        // fonts {"f"} and layer tags {"a"} give {"f","a"}.
        out = allFont ? fonts : std::vector<std::string>();
        out.insert(out.end(), it->second.begin(), it->second.end());
        return true;
    }
    std::map<std::string, std::vector<std::string>> layers;
    std::vector<std::string> fonts;
};

class CFakeBacklog : public IBacklog {
public:
    int32_t PageCount() override { return static_cast<int32_t>(pages.size()); }
    // calls counts every request, including ones for pages out of range, which return false.
    bool GetPageTags(int32_t page, bool allFont, std::vector<std::string>& out) override {
        ++calls;
        if (page < 0 || page >= PageCount()) {
            return false;
        }
        // With allFont a single "font" tag precedes the page's own tags.
        out = allFont ? std::vector<std::string>{"font"} : std::vector<std::string>();
        out.insert(out.end(), pages[static_cast<size_t>(page)].begin(),
                   pages[static_cast<size_t>(page)].end());
        return true;
    }
    std::vector<std::vector<std::string>> pages;
    int calls = 0;
};

class CFakeLayerTree : public ILayerTree {
public:
    // Returns a copy, so callers cannot change the configured list.
    std::vector<CLayerInfo> CollectLayerInfo() override { return layers; }
    std::vector<CLayerInfo> layers;
};

// Only music state and the channel list are settable; every other sound call is
// CNullSoundSystem's.
class CFakeSoundSystem : public CNullSoundSystem {
public:
    bool IsMusicPlaying() override { return music; }
    std::vector<CSoundChannelInfo> Channels() override { return channels; }
    bool music = false;
    std::vector<CSoundChannelInfo> channels;
};

class CFakeWindow : public IWindow {
public:
    int32_t ScreenWidth() override { return width; }
    int32_t ScreenHeight() override { return height; }
    bool IsTurned() override { return turned; }
    bool IsFullScreen() override { return fullScreen; }
    // The defaults describe an 800 by 600 window, not turned and not full screen.
    int32_t width = 800;
    int32_t height = 600;
    bool turned = false;
    bool fullScreen = false;
};

class CFakeFontCatalog : public IFontCatalog {
public:
    // Records the flags of the latest query but returns families whatever they are.
    std::vector<std::string> Families(bool monospace, bool vertical) override {
        lastMonospace = monospace;
        lastVertical = vertical;
        return families;
    }
    std::vector<std::string> families;
    bool lastMonospace = false;
    bool lastVertical = false;
};

// A host over the fakes above, with a store that has the apostrophe as its quote.
class CFakeVarTagHost : public IVarTagHost {
public:
    CFakeVarTagHost() { vars.InsertQuote('\''); }
    CVdsVariables& Variables() override { return vars; }
    const std::string& CurrentFileName() override { return fileName; }
    // In format(printf, 3, 0), 3 is the format argument counting the implicit this as 1, and 0
    // marks a va_list, so only the format string is checked.
    __attribute__((format(printf, 3, 0))) void VReport(int level, const char* format, va_list args) override;
    IWallClock& WallClock() override { return clock; }
    IRandom& Random() override { return random; }
    // Goes through files, so reassigning that pointer redirects every file access; the new target
    // must outlive its use.
    IScriptFiles& Files() override { return *files; }
    IMessageLayers& MessageLayers() override { return messageLayers; }
    IBacklog& Backlog() override { return backlog; }
    ILayerTree& LayerTree() override { return layerTree; }
    ISoundSystem& SoundSystem() override { return sound; }
    IWindow& Window() override { return window; }
    IFontCatalog& FontCatalog() override { return fonts; }

    CVdsVariables vars;
    // This is the name CurrentFileName returns to the code under test.
    std::string fileName = "first.iet";
    CRecordedReports reports;
    CFixedClock clock;
    CQueuedRandom random;
    CMemoryScriptFiles memoryFiles;
    // Defaults to the owned memoryFiles.
    IScriptFiles* files = &memoryFiles;
    CFakeMessageLayers messageLayers;
    CFakeBacklog backlog;
    CFakeLayerTree layerTree;
    CFakeSoundSystem sound;
    CFakeWindow window;
    CFakeFontCatalog fonts;
};

} // namespace vordane::testing_support
