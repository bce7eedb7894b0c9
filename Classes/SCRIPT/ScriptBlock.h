#pragma once

#include "RESOURCE/Serializer.h"
#include "SCRIPT/Parameters.h"

#include <cstdint>
#include <string>

namespace vordane {

// One parsed unit of a script: text, label, tag or error, with its line and its parameters.
// Parameter keys are ordered by unsigned byte value (std::string compares as unsigned char).
// Serialised as four keyed fields: 1 type, 2 line, 3 command, 4 parameters.
class CScriptBlock : public ISerializable {
public:
    enum Type : int32_t { kText = 0, kLabel = 1, kTag = 2, kError = 3 };

    CScriptBlock() = default;
    CScriptBlock(int32_t type, int32_t line, std::string command, CParameters parameters = {})
        : type(type), line(line), command(std::move(command)), parameters(std::move(parameters)) {}

    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;

    bool operator==(const CScriptBlock& other) const {
        return type == other.type && line == other.line && command == other.command &&
               parameters == other.parameters;
    }

    int32_t type = kTag;
    int32_t line = 0;
    std::string command;
    CParameters parameters;
};

} // namespace vordane
