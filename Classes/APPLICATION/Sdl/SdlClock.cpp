#include "APPLICATION/Sdl/SdlClock.h"

#include <SDL.h>

namespace vordane {

uint32_t CSdlClock::NowMs() {
    // Truncated on purpose: the engine's millisecond time wraps at 2^32.
    return static_cast<uint32_t>(SDL_GetTicks64());
}

void CSdlClock::Sleep(uint32_t ms) {
    SDL_Delay(ms);
}

} // namespace vordane
