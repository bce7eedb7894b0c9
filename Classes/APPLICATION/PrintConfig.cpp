/*
 * Serialises the dynamic value table to one JSON object. It first builds a key order, then appends
 * each present value with AppendJsonString after converting its text to UTF-8. Names from
 * IniValueNames follow the four host values, and any further names follow in the table's own
 * iteration order.
 */
#include "APPLICATION/PrintConfig.h"

#include "APPLICATION/Json.h"
#include "APPLICATION/SystemIni.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"

#include <algorithm>
#include <vector>

namespace vordane {

std::string DynamicValuesToJson(const CDynamicVariables& values) {
    std::vector<std::string> order = {"ApplicationArguments", "ApplicationPath", "GameDataPath", "SaveDataPath"};
    std::vector<std::string> iniNames = IniValueNames();
    order.insert(order.end(), iniNames.begin(), iniNames.end());
    // Names already placed are skipped, so each key is written once even when it appears in both
    // lists.
    for (const auto& [name, value] : values.Values()) {
        if (std::find(order.begin(), order.end(), name) == order.end()) {
            order.push_back(name);
        }
    }
    // Paths and arguments come from the host (UTF-8); system.ini texts are in the script charset.
    const int scriptCharset = ScriptCharset();
    std::string out = "{";
    bool first = true;
    for (const std::string& name : order) {
        auto it = values.Values().find(name);
        if (it == values.Values().end()) {
            continue;
        }
        // Only `ini.`-prefixed values are converted from the script charset. The name itself is
        // always treated as UTF-8, so ApplicationArguments tables pass through as UTF-8 too.
        const int charset = name.rfind("ini.", 0) == 0 ? scriptCharset : kCharsetUtf8;
        const std::string replacement = "\xEF\xBF\xBD";
        // `first` puts commas only between written members, so names skipped above leave no stray
        // comma.
        if (!first) {
            out += ',';
        }
        first = false;
        AppendJsonString(out, ToUtf8(name, kCharsetUtf8, replacement));
        out += ':';
        const CDynamicVariables::Value& v = it->second;
        if (const std::string* text = std::get_if<std::string>(&v)) {
            AppendJsonString(out, ToUtf8(*text, charset, replacement));
        } else if (const int32_t* n = std::get_if<int32_t>(&v)) {
            out += std::to_string(*n);
        } else if (const bool* b = std::get_if<bool>(&v)) {
            out += *b ? "true" : "false";
        } else if (const auto* table = std::get_if<CDynamicVariables::Table>(&v)) {
            out += '{';
            bool firstEntry = true;
            for (const auto& [key, text] : *table) {
                if (!firstEntry) {
                    out += ',';
                }
                firstEntry = false;
                AppendJsonString(out, ToUtf8(key, charset, replacement));
                out += ':';
                AppendJsonString(out, ToUtf8(text, charset, replacement));
            }
            out += '}';
        }
    }
    out += '}';
    return out;
}

} // namespace vordane
