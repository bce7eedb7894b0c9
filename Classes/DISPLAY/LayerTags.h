#pragma once

#include <string>

namespace vordane {

class CMainScript;
class ILayerScene;
class CLayerTagLog;

// What lydel does: removes the node at `id` with its subtree (the back page) and, with `touchLog`, the
// log entries of every removed id; with the engine's debug reporting on, reports the image cache. Only
// the child that SetChild removes is collected: an empty id removes the child "" and its subtree, not
// every log.
void DeleteLayers(CMainScript& script, ILayerScene& scene, CLayerTagLog& log, const std::string& id,
                  bool touchLog);

// Registers lyc, lydel (and animedel, the same handler), lyprop and lyedit. The scene and the log must
// outlive the interpreter's use of the tags.
void RegisterLayerTags(CMainScript& script, ILayerScene& scene, CLayerTagLog& log);

} // namespace vordane
