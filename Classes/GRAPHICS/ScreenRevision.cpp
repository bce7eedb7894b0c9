#include "GRAPHICS/ScreenRevision.h"

namespace vordane {
namespace {
uint64_t revision = 0;
} // namespace

uint64_t ScreenRevision() {
    return revision;
}

void MarkScreenChanged() {
    ++revision;
}

} // namespace vordane
