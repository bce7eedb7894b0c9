#pragma once

#include <cstdint>

namespace vordane {

class ISurface;

// What the graphics system needs to know to skip a frame: a frame is skipped only when drawing it would
// give the pixels already on screen. Whatever changes what a frame shows reports it here, in one of two
// ways:
// - a change of state moves the revision when it happens: display properties and the layer tree, the
//   pixels of a surface, transitions, the layout, and window events after which the window system no
//   longer holds the picture (an expose);
// - content that changes with time alone (a frame animation; movie frames) schedules, each time it is
//   drawn, the clock value at which it will show something else.
// And a frame whose pixels depend on the picture it is drawn over (a translucent layer with nothing opaque
// under it grows more opaque with every frame) is never skipped: each blit into the window's back buffer
// is noted in the record of the frame being drawn. Main thread only.

// A count of the changes of state.
uint64_t ScreenRevision();
void MarkScreenChanged();

// Content drawn at `nowMs` shows something else `delayMs` later. Delays of 2^31 ms and more never come.
void ScheduleScreenChange(uint32_t nowMs, uint32_t delayMs);
// True when a change scheduled by the last drawn frame has come at `nowMs`.
bool ScreenChangeDue(uint32_t nowMs);

// Starts the record of a frame drawn into `target` (the window's back buffer). Forgets the changes
// scheduled so far: the frame's own draws schedule them again.
void BeginFrameRecord(const ISurface* target);
// A blit into `target`. `readsTarget`: its result depends on the pixels under it (anything but an opaque
// copy); `coversTarget`: it writes every pixel of the target without reading them.
void NoteBlit(const ISurface& target, bool readsTarget, bool coversTarget);
// Ends the record. True when the frame's pixels do not depend on the picture it was drawn over, so that
// drawing it again gives the same pixels: an opaque blit covered all of the target (what was drawn before
// it is gone), or no blit read the target at all (opaque copies drawn again give the same pixels).
bool EndFrameRecord();

} // namespace vordane
