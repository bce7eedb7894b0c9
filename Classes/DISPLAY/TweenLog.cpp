#include "DISPLAY/TweenLog.h"

#include "RESOURCE/Numbers.h"

namespace vordane {
namespace {

const std::string* Find(const CParameters& parameters, const char* key) {
    auto it = parameters.find(key);
    return it == parameters.end() ? nullptr : &it->second;
}

std::string TextOr(const CParameters& parameters, const char* key, const char* absent) {
    const std::string* value = Find(parameters, key);
    return value ? *value : std::string(absent);
}

} // namespace

TweenRuns ReadTweenRuns(const CParameters& parameters) {
    TweenRuns runs;
    if (const std::string* repeat = Find(parameters, "repeat")) {
        runs.repeat = AtoiWin32(*repeat);
    } else if (const std::string* yoyo = Find(parameters, "yoyo")) {
        runs.yoyo = AtoiWin32(*yoyo);
    }
    return runs;
}

CScriptBlock TweenLogEntry(const CScriptBlock& tweenTag) {
    const TweenRuns runs = ReadTweenRuns(tweenTag.parameters);
    if (runs.repeat == -1 || runs.yoyo == -1) {
        return tweenTag;
    }
    // Other negative counts also run forever, but are logged at their end value like finite tweens.
    const bool endsAtFrom = runs.repeat == 0 && runs.yoyo % 2 != 0;
    CScriptBlock entry(CScriptBlock::kTag, tweenTag.line, "lyprop");
    const auto& in = tweenTag.parameters;
    entry.parameters["id"] = TextOr(in, "id", "");
    entry.parameters[TextOr(in, "param", "")] = TextOr(in, endsAtFrom ? "from" : "to", "0");
    return entry;
}

} // namespace vordane
