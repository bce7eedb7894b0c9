#include "Commands.h"

#include <cstdio>

namespace vordane::script_tool {

int RunParse(int, char**) {
    std::fputs("vordane-script: 'parse' is not available in this build yet\n", stderr);
    return 2;
}

} // namespace vordane::script_tool
