#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vordane {

// One parsed unit of a script: text, label, tag or error, with its line and its parameters.
// Parameter keys are ordered by unsigned byte value (std::string compares as unsigned char).
class CScriptBlock {
public:
    enum Type : int32_t { kText = 0, kLabel = 1, kTag = 2, kError = 3 };

    int32_t type = kText;
    int32_t line = 0;
    std::string command;
    std::map<std::string, std::string> parameters;
};

} // namespace vordane
