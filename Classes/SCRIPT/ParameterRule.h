#pragma once

#include <string>
#include <string_view>

namespace vordane {

class CCompute;

// The final text of a tag parameter value: a value that begins with k "$" characters loses them and is
// evaluated k times, each pass evaluating the text the previous one produced; any other value is used
// as written.
std::string EvaluateParameter(CCompute& compute, std::string_view value);

} // namespace vordane
