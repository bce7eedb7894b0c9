#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vordane {

// Total physical memory in bytes, 0 when the system cannot tell.
uint64_t PhysicalMemoryBytes();
// The text of the process's cgroup memory limit (v2 memory.max, else v1 memory.limit_in_bytes), or nothing
// when neither can be read.
std::optional<std::string> CgroupMemoryLimitText();

} // namespace vordane
