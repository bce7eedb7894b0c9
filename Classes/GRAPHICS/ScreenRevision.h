#pragma once

#include <cstdint>

namespace vordane {

// A count of the changes that can alter the picture on screen: display properties, pixels, the layer
// tree's structure, transitions. The graphics system compares it with the count it saw when it last drew
// and skips frames in which nothing changed. Main thread only.
uint64_t ScreenRevision();
void MarkScreenChanged();

} // namespace vordane
