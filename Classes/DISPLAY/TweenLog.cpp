/*
 * Turns a tween tag's repeat and yoyo counts into the entry a save log keeps: either the tag
 * itself or a lyprop with the property's final text.
 */
#include "DISPLAY/TweenLog.h"

#include "RESOURCE/Numbers.h"

namespace vordane {

TweenRuns ReadTweenRuns(const CParameters& parameters) {
    TweenRuns runs;
    // A repeat parameter takes precedence, and yoyo is read only when repeat is absent.
    if (const std::string* repeat = parameters.Find("repeat")) {
        runs.repeat = AtoiWin32(*repeat);
    } else if (const std::string* yoyo = parameters.Find("yoyo")) {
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
    entry.parameters["id"] = in.Text("id");
    // The parameter's name, taken from the tag's `param`, becomes the lyprop key.
    entry.parameters[in.Text("param")] = in.Text(endsAtFrom ? "from" : "to", "0");
    return entry;
}

} // namespace vordane
