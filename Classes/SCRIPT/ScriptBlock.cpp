#include "SCRIPT/ScriptBlock.h"

#include <map>
#include <string>

namespace vordane {

void CScriptBlock::Serialize(CSerializer& serializer) const {
    serializer.Write(type, 1);
    serializer.Write(line, 2);
    serializer.Write(command, 3);
    // A sorted list of pairs has the bytes of the ordered map it stands for.
    serializer.Write(parameters.Entries(), 4);
}

void CScriptBlock::Deserialize(CSerializer& serializer) {
    serializer.Read(type, 1);
    serializer.Read(line, 2);
    serializer.Read(command, 3);
    std::map<std::string, std::string> read; // a repeated key keeps its first value, as in a map
    if (serializer.Read(read, 4)) {
        parameters = CParameters(read);
    }
}

} // namespace vordane
