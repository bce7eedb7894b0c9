/*
 * Keeps the main-thread state behind frame skipping in file-local variables: a revision counter
 * bumped on each change of state, the earliest pending timed change, and the record of the frame
 * being drawn. BeginFrameRecord clears the record and the pending change, NoteBlit updates the
 * record for blits into the recorded target, and EndFrameRecord reports whether drawing the frame
 * again would give the same pixels.
 */
#include "GRAPHICS/ScreenRevision.h"

#include "APPLICATION/Clock.h"

#include <cstdint>

namespace vordane {
namespace {

uint64_t revision = 0;

bool changeScheduled = false;
uint32_t changeAtMs = 0;

const ISurface* recordTarget = nullptr;
bool targetCovered = false; // an opaque blit replaced every pixel
bool readsPrevious = false; // a blit read pixels of the previous picture

} // namespace

uint64_t ScreenRevision() {
    return revision;
}

void MarkScreenChanged() {
    ++revision;
}

void ScheduleScreenChange(uint32_t nowMs, uint32_t delayMs) {
    // Longer delays are dropped. Otherwise the earlier of the pending and the new change time is
    // kept, as compared by TimeDiff.
    if (delayMs > static_cast<uint32_t>(INT32_MAX)) {
        return;
    }
    const uint32_t at = nowMs + delayMs;
    if (!changeScheduled || TimeDiff(at, changeAtMs) < 0) {
        changeAtMs = at;
        changeScheduled = true;
    }
}

bool ScreenChangeDue(uint32_t nowMs) {
    return changeScheduled && TimeDiff(nowMs, changeAtMs) >= 0;
}

void BeginFrameRecord(const ISurface* target) {
    recordTarget = target;
    targetCovered = false;
    readsPrevious = false;
    changeScheduled = false;
}

void NoteBlit(const ISurface& target, bool readsTarget, bool coversTarget) {
    // Blits into other surfaces do not count. After a covering blit, later blits that read the
    // target only see this frame's pixels, so they are ignored.
    if (&target != recordTarget || targetCovered) {
        return;
    }
    if (coversTarget) {
        targetCovered = true;
    } else if (readsTarget) {
        readsPrevious = true;
    }
}

bool EndFrameRecord() {
    recordTarget = nullptr;
    return targetCovered || !readsPrevious;
}

} // namespace vordane
