/*
 * Reports machine memory two ways: sysconf's page count times page size, 0 when either value is
 * unknown, and the raw text of the first cgroup limit file that opens, left unparsed for the
 * caller.
 */
#include "APPLICATION/Posix/PhysicalMemory.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vordane {

uint64_t PhysicalMemoryBytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

std::optional<std::string> CgroupMemoryLimitText() {
    for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::ifstream in(path);
        if (!in) {
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return std::nullopt;
}

} // namespace vordane
