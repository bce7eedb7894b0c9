// The variable store read back from arbitrary save bytes (quote set, slot table, nested scopes): no
// crash, no unbounded recursion, and whatever was read writes and reads back to the same bytes.

#include "RESOURCE/Serializer.h"
#include "SCRIPT/VdsVariables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vordane;

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "variables_read fuzz: check on line %d failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

std::string Write(const CVdsVariables& vars) {
    CSerializer serializer;
    vars.Serialize(serializer);
    auto block = serializer.Finish();
    return std::string(reinterpret_cast<const char*>(block->Data()), block->Size());
}

void Read(CVdsVariables& vars, const std::string& bytes) {
    CSerializer serializer;
    serializer.Load(bytes.data(), bytes.size());
    vars.Deserialize(serializer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CVdsVariables vars;
    Read(vars, std::string(reinterpret_cast<const char*>(data), size));
    const std::string first = Write(vars);
    CVdsVariables again;
    Read(again, first);
    Check(Write(again) == first);
    return 0;
}
