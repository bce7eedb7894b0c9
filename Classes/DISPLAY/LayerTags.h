#pragma once

namespace vordane {

class CMainScript;
class ILayerScene;
class CLayerTagLog;

// Registers lyc, lydel (and animedel, the same handler), lyprop and lyedit. The scene and the log must
// outlive the interpreter's use of the tags.
void RegisterLayerTags(CMainScript& script, ILayerScene& scene, CLayerTagLog& log);

} // namespace vordane
