#include "SCRIPT/ParameterRule.h"

#include "SCRIPT/Compute.h"

namespace vordane {

std::string EvaluateParameter(CCompute& compute, std::string_view value) {
    size_t passes = 0;
    while (passes < value.size() && value[passes] == '$') {
        ++passes;
    }
    std::string text(value.substr(passes));
    // The empty text evaluates to itself without side effects, so the remaining passes can stop there.
    for (size_t i = 0; i < passes && !text.empty(); ++i) {
        text = compute.Compute(text);
    }
    return text;
}

} // namespace vordane
