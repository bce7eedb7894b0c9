#pragma once

#include "SCRIPT/ScriptBlock.h"

#include <cstdint>
#include <string>

namespace vordane {

// How often a layer tween runs again, as the tween tag reads it: `repeat` when the parameter is
// present, otherwise `yoyo`; numbers are read with the 32-bit atoi, so text that is no number is 0.
struct TweenRuns {
    int32_t repeat = 0;
    int32_t yoyo = 0;
};
TweenRuns ReadTweenRuns(const CParameters& parameters);

// The layer tag log entry a tween tag leaves so that loading a save shows the tween's outcome: the tag
// itself when it runs forever (repeat or yoyo -1), so that loading starts it again; otherwise a `lyprop`
// of the id that sets the property to the text of `to`, or of `from` when an odd number of yoyo runs
// brings it back. An absent value is "0", and values keep the tag's spelling (percent for the scales).
CScriptBlock TweenLogEntry(const CScriptBlock& tweenTag);

} // namespace vordane
