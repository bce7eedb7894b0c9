#pragma once

#include "APPLICATION/Clock.h"

namespace vordane {

// The real timer: SDL's millisecond counter (wrapping at 2^32 like the system timer), SDL_Delay and the
// local time from the C library. Linux timers already resolve below a millisecond, so nothing needs to
// be raised on creation or lowered at shutdown.
class CSdlClock : public ITimer {
public:
    uint32_t NowMs() override;
    LocalDateTime LocalTime() override;
    void Sleep(uint32_t ms) override;
};

} // namespace vordane
