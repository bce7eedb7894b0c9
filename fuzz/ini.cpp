// Any bytes as system.ini: the reader and the ini.* values must neither crash nor read out of bounds.

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Ini.h"
#include "APPLICATION/SystemIni.h"
#include "RESOURCE/CharSet.h"
#include "SCRIPT/DynamicVariables.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vordane;
    // An exact-size copy, so reading one byte past the text is caught.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (int kind : {kCharsetShiftJis, kCharsetUtf8}) {
        CIni ini;
        ini.Parse(text, kind);
        for (const auto& [section, keys] : ini.Sections()) {
            for (const auto& [key, value] : keys) {
                (void)ini.GetInteger(section, key, 0);
            }
        }
    }
    ScopedContext context;
    LoadSystemIni(text, CDynamicVariables::Instance());
    (void)CheckScreenSize(CDynamicVariables::Instance());
    return 0;
}
