/*
 * Maps system.ini keys onto `ini.*` dynamic values in two passes. The first pass reads each key
 * from its own section with a built-in default. The second rereads a subset from the WINDOWS
 * section and falls back to the value the first pass stored, so a WINDOWS entry overrides and an
 * absent one leaves the value alone. IniValueNames exposes the table order, and CheckScreenSize
 * validates the resulting width and height.
 */
#include "APPLICATION/SystemIni.h"

#include "APPLICATION/Ini.h"
#include "RESOURCE/CharSet.h"
#include "SCRIPT/DynamicVariables.h"

namespace vordane {
namespace {

enum class Kind { Text, Integer, Bool };

// One system.ini key: its first-pass section, the dynamic value it fills, its type and its
// default. Text settings use textDefault, while Integer and Bool settings use intDefault, where
// nonzero means true.
struct Setting {
    const char* section;
    const char* key;
    const char* value;
    Kind kind;
    const char* textDefault;
    int intDefault;
};

// The first pass, in this order.
const Setting kSettings[] = {
    {"SYSTEM", "BOOT", "ini.Boot", Kind::Text, "main.iet", 0},
    {"SYSTEM", "CHARSET", "ini.Charset", Kind::Text, "Shift_JIS", 0},
    {"SYSTEM", "SAVEPATH", "ini.SavePath", Kind::Text, "", 0},
    {"WINDOW", "WIDTH", "ini.Width", Kind::Integer, nullptr, 800},
    {"WINDOW", "HEIGHT", "ini.Height", Kind::Integer, nullptr, 600},
    {"WINDOW", "FPS", "ini.Fps", Kind::Integer, nullptr, 60},
    {"WINDOW", "FRAMELESS", "ini.Frameless", Kind::Bool, nullptr, 0},
    {"WINDOW", "RESIZABLE", "ini.Resizable", Kind::Bool, nullptr, 0},
    {"WINDOW", "FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", Kind::Bool, nullptr, 0},
    {"WINDOW", "SIDECUT", "ini.SideCut", Kind::Bool, nullptr, 0},
    {"WINDOW", "SCREEN_SAVER", "ini.ScreenSaver", Kind::Bool, nullptr, 0},
    {"WINDOW", "SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", Kind::Text, "", 0},
    {"SYSTEM", "FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", Kind::Bool, nullptr, 0},
};

// The "WINDOWS" overrides, in this order; the screen-saver keys are not among them.
const char* const kWindowsPass[] = {"WIDTH",    "HEIGHT",    "SIDECUT",           "BOOT",
                                    "CHARSET",  "SAVEPATH",  "FPS",               "FRAMELESS",
                                    "RESIZABLE", "FIXED_ASPECT_RATIO", "FORCE_SOFTWARE_RENDER"};

void Fill(const CIni& ini, const char* section, const Setting& s, CDynamicVariables& values, bool fromCurrent) {
    switch (s.kind) {
    case Kind::Text: {
        // Example: [WINDOW] WIDTH=1024 with [WINDOWS] WIDTH=1280 ends as 1280. Without the WINDOWS
        // key it stays 1024, and with neither key it is 800.
        std::string fallback = fromCurrent ? values.String(s.value) : s.textDefault;
        values.SetString(s.value, ini.GetString(section, s.key, fallback));
        break;
    }
    case Kind::Integer: {
        int32_t fallback = fromCurrent ? values.Integer(s.value) : s.intDefault;
        values.SetInteger(s.value, ini.GetInteger(section, s.key, fallback));
        break;
    }
    case Kind::Bool: {
        bool fallback = fromCurrent ? values.Bool(s.value) : s.intDefault != 0;
        values.SetBool(s.value, ini.GetBool(section, s.key, fallback));
        break;
    }
    }
}

} // namespace

void FillIniValues(const CIni& ini, CDynamicVariables& values) {
    for (const Setting& s : kSettings) {
        Fill(ini, s.section, s, values, false);
    }
    for (const char* key : kWindowsPass) {
        // The inner loop matches by key name, and each key in kWindowsPass names exactly one
        // setting.
        for (const Setting& s : kSettings) {
            if (std::string_view(s.key) == key) {
                Fill(ini, "WINDOWS", s, values, true);
            }
        }
    }
}

std::vector<std::string> IniValueNames() {
    std::vector<std::string> names;
    for (const Setting& s : kSettings) {
        // Order follows kSettings, which DynamicValuesToJson uses for its output.
        names.emplace_back(s.value);
    }
    return names;
}

void LoadSystemIni(std::string_view text, CDynamicVariables& values) {
    CIni ini;
    // The text is parsed as Shift_JIS whatever CHARSET key it holds.
    ini.Parse(text, kCharsetShiftJis);
    FillIniValues(ini, values);
}

std::string CheckScreenSize(const CDynamicVariables& values) {
    for (const char* key : {"WIDTH", "HEIGHT"}) {
        int32_t v = values.Integer(std::string_view(key) == "WIDTH" ? "ini.Width" : "ini.Height");
        // Zero is accepted, and the first bad side is reported, width before height. Example:
        // WIDTH=-5 gives "system.ini: WIDTH=-5 is outside 0.." followed by kMaxScreenSide. An
        // empty result means both sides are in range.
        if (v < 0 || v > kMaxScreenSide) {
            return std::string("system.ini: ") + key + "=" + std::to_string(v) + " is outside 0.." +
                   std::to_string(kMaxScreenSide);
        }
    }
    return "";
}

} // namespace vordane
