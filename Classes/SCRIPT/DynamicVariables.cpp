/*
 * Gives access to the engine context's shared variable table and default-taking reads over it. A
 * typed match overwrites the fallback copy, which is then returned.
 */
#include "SCRIPT/DynamicVariables.h"

#include "APPLICATION/EngineContext.h"

namespace vordane {

CDynamicVariables& CDynamicVariables::Instance() {
    return EngineContext::Instance().DynamicVariables();
}

// Example: an absent name, or one holding an integer, returns fallback unchanged.
std::string CDynamicVariables::String(const std::string& name, std::string fallback) const {
    GetString(name, fallback);
    return fallback;
}

int32_t CDynamicVariables::Integer(const std::string& name, int32_t fallback) const {
    GetInteger(name, fallback);
    return fallback;
}

bool CDynamicVariables::Bool(const std::string& name, bool fallback) const {
    GetBool(name, fallback);
    return fallback;
}

} // namespace vordane
