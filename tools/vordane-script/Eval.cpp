#include "Commands.h"

#include <cstdio>

namespace vordane::script_tool {

int RunEval(int, char**) {
    std::fputs("vordane-script: 'eval' is not available in this build yet\n", stderr);
    return 2;
}

} // namespace vordane::script_tool
