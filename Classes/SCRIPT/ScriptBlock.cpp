#include "SCRIPT/ScriptBlock.h"

namespace vordane {

void CScriptBlock::Serialize(CSerializer& serializer) const {
    serializer.Write(type, 1);
    serializer.Write(line, 2);
    serializer.Write(command, 3);
    serializer.Write(parameters, 4);
}

void CScriptBlock::Deserialize(CSerializer& serializer) {
    serializer.Read(type, 1);
    serializer.Read(line, 2);
    serializer.Read(command, 3);
    serializer.Read(parameters, 4);
}

} // namespace vordane
