// The reading-mode tags and the tags that store the interpreter's event and key handler blocks.

#include "SCRIPT/MainScript.h"

#include "RESOURCE/Numbers.h"

namespace vordane {
namespace {

// Names separated by commas; a comma is never a trail byte in the script charsets, and empty names are
// dropped.
std::vector<std::string> NameList(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    // Looping while start is at most the size also takes the piece after the last comma. For
    // example, "a,,b" gives ["a", "b"], and the empty text gives no names.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        // Two adjacent commas, or a leading or trailing comma, leave an empty piece, which this
        // test drops.
        if (comma > start) {
            names.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return names;
}

// "0" and "1" switch a setting; any other value (or none) leaves it as it is.
void Allow(const CScriptBlock& block, const std::function<void(bool)>& set) {
    // An absent parameter reads as the empty text, so it fails both comparisons and the setting
    // stays unchanged.
    const std::string allow = block.parameters.Text("allow");
    if (allow == "0" || allow == "1") {
        set(allow == "1");
    }
}

// An optional flag: true unless "0"; absent leaves the setting unchanged.
void OptionalFlag(const CScriptBlock& block, const char* key, bool& setting) {
    if (const std::string* value = block.parameters.Find(key)) {
        // Any value but "0" sets the flag, so stopbyclick="" or stopbyclick="yes" both give true.
        setting = *value != "0";
    }
}

// A stored handler block jumps within the file it was bound in when it names a label but no file.
CScriptBlock HandlerBlock(CMainScript& script, const CScriptBlock& block) {
    CScriptBlock stored = block;
    // The file is filled in at binding time. A handler run later from another file still jumps
    // back to the file where it was bound.
    if (!stored.parameters.Find("file") && stored.parameters.Find("label")) {
        stored.parameters["file"] = script.CurrentFileName();
    }
    return stored;
}

// Pairs a tag-name suffix with the event slot its seton/delon tags write.
struct EventTag {
    const char* name;
    CMainScript::EEvent event;
};

const EventTag kEventTags[] = {
    {"automodein", CMainScript::kEventAutoModeIn},
    {"automodeout", CMainScript::kEventAutoModeOut},
    {"commandskipin", CMainScript::kEventCommandSkipIn},
    {"commandskipout", CMainScript::kEventCommandSkipOut},
    {"controlskipin", CMainScript::kEventControlSkipIn},
    {"controlskipout", CMainScript::kEventControlSkipOut},
    {"hidein", CMainScript::kEventHideIn},
    {"hideout", CMainScript::kEventHideOut},
    {"backlogin", CMainScript::kEventBacklogIn},
    {"backlogout", CMainScript::kEventBacklogOut},
    {"dirchg", CMainScript::kEventDirectionChange},
};

} // namespace

void RegisterModeTags(CMainScript& script) {
    script.RegisterTag("automode", [](CMainScript& s, CScriptBlock& b, bool) {
        Allow(b, [&](bool on) { s.SetAutoModeAllowed(on); });
        // This runs on every [automode]: a tag without layer passes the empty text to
        // SetIndicator.
        s.MessageWindows().SetIndicator(b.parameters.Text("layer"));
        CMainScript::CModeSettings& modes = s.Modes();
        OptionalFlag(b, "stopbyclick", modes.stopByClick);
        OptionalFlag(b, "stopbystop", modes.stopByStop);
        // A present syncse replaces the whole channel list; an empty value leaves it empty.
        if (const std::string* channels = b.parameters.Find("syncse")) {
            modes.syncChannels = NameList(*channels);
        }
        return false;
    });
    script.RegisterTag("skip", [](CMainScript& s, CScriptBlock& b, bool) {
        Allow(b, [&](bool on) { s.SetSkipAllowed(on); });
        return false;
    });
    script.RegisterTag("hide", [](CMainScript& s, CScriptBlock& b, bool) {
        CMainScript::CModeSettings& modes = s.Modes();
        Allow(b, [&](bool on) { modes.hideAllowed = on; });
        if (const std::string* window = b.parameters.Find("window")) {
            modes.hiddenLayers = NameList(*window);
        }
        return false;
    });
    script.RegisterTag("rclick", [](CMainScript& s, CScriptBlock& b, bool) {
        CMainScript::CModeSettings& modes = s.Modes();
        Allow(b, [&](bool on) { modes.rightClickAllowed = on; });
        if (const std::string* file = b.parameters.Find("file")) {
            modes.rightClickFile = *file;
        }
        return false;
    });
    // The rclick and hide commands only set request flags, which the next wait serves. The
    // automode and skip commands switch the mode at once through the setters, which ignore a mode
    // that is not allowed.
    script.RegisterTag("exec", [](CMainScript& s, CScriptBlock& b, bool) {
        const std::string command = b.parameters.Text("command");
        if (command == "rclick") {
            s.Modes().rightClickRequested = true;
        } else if (command == "automode") {
            s.SetAutoMode(true);
        } else if (command == "skip") {
            s.SetCommandSkip(!s.IsCommandSkip());
        } else if (command == "hide") {
            s.Modes().hideRequested = true;
        }
        // Of all the tags registered here, only [exec] returns true.
        return true;
    });

    script.RegisterTag("setonpush", [](CMainScript& s, CScriptBlock& b, bool) {
        // A second setonpush for the same key code replaces the earlier binding.
        s.KeyBindings()[AtoiWin32(b.parameters.Text("key"))] = HandlerBlock(s, b);
        return false;
    });
    script.RegisterTag("delonpush", [](CMainScript& s, CScriptBlock& b, bool) {
        s.KeyBindings().erase(AtoiWin32(b.parameters.Text("key")));
        return false;
    });
    // Each table entry yields a pair of tags, e.g. "automodein" gives setonautomodein and
    // delonautomodein. The event is copied into each lambda so every pair keeps its own slot.
    for (const EventTag& tag : kEventTags) {
        const CMainScript::EEvent event = tag.event;
        script.RegisterTag(std::string("seton") + tag.name, [event](CMainScript& s, CScriptBlock& b, bool) {
            s.EventBlock(event) = HandlerBlock(s, b);
            return false;
        });
        script.RegisterTag(std::string("delon") + tag.name, [event](CMainScript& s, CScriptBlock&, bool) {
            // An empty block has an empty command, so RunHandlerBlock reports it as not run and
            // the event moves nothing.
            s.EventBlock(event) = CScriptBlock();
            return false;
        });
    }
}

} // namespace vordane
