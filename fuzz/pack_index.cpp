// Pack index parsing: arbitrary bytes as the body of a pf0, pf1 and pf2 pack. The first 4 bytes choose the
// pack's start in its file (for pf0 offsets); every entry delivered must be a name the bytes could hold.
#include "RESOURCE/PackIndex.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vordane;
    if (size < 4) {
        return 0;
    }
    uint64_t base = static_cast<uint64_t>(data[0]) | static_cast<uint64_t>(data[1]) << 8 |
                    static_cast<uint64_t>(data[2]) << 16 | static_cast<uint64_t>(data[3]) << 24;
    std::span<const uint8_t> body(data + 4, size - 4);
    for (PackVersion version : {PackVersion::kPf0, PackVersion::kPf1, PackVersion::kPf2}) {
        uint32_t seen = 0;
        PackIndexResult result =
            ParsePackIndex(body, base, version, [&](std::string name, uint64_t, uint32_t) {
                ++seen;
                if (name.size() > body.size()) {
                    abort(); // a name longer than the bytes it came from
                }
            });
        if (seen != result.delivered || result.delivered > body.size()) {
            abort();
        }
    }
    return 0;
}
