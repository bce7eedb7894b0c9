// Any bytes as a headless input file: the parser must neither crash nor read out of bounds, and the
// events it accepts must replay through the input object without touching memory outside its tables.

#include "APPLICATION/Headless/ScriptedKeySource.h"
#include "APPLICATION/Input.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vordane;
    // An exact-size copy, so reading one byte past the text is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const InputScript script = ParseInputScript(text, "fuzz");
    if (!script.ok()) {
        if (!script.events.empty() || script.error.rfind("fuzz:", 0) != 0) {
            __builtin_trap();
        }
        return 0;
    }
    auto owned = std::make_unique<CScriptedKeySource>(script.events, ClientSize{640, 480});
    CScriptedKeySource* source = owned.get();
    CInput input(std::move(owned));
    uint64_t previous = 0;
    // Only the frames that carry events, so a huge frame number costs nothing.
    for (const InputScriptEvent& event : script.events) {
        if (event.frame < previous) {
            __builtin_trap(); // events must come in frame order
        }
        previous = event.frame;
        source->SetFrame(event.frame);
        input.Update(static_cast<uint32_t>(event.frame * 17066 / 1024));
        (void)input.IsDownEdge(event.key);
        (void)input.IsPush(event.key);
        (void)input.IsUpEdge(kKeyWheelForward);
        (void)input.IsDown(kKeyWheelBackward);
        (void)input.GetMousePoint();
        (void)input.IsMouseInClient();
    }
    return 0;
}
