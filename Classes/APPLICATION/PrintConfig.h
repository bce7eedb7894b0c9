#pragma once

#include <string>

namespace vordane {

class CDynamicVariables;

// The dynamic values as one JSON object: the command line, the data paths, then the `ini.*` values in
// the order system.ini is read. Integers are numbers, booleans booleans, texts UTF-8.
std::string DynamicValuesToJson(const CDynamicVariables& values);

} // namespace vordane
