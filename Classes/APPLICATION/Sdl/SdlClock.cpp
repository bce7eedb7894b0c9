/*
 * Implements the engine timer with SDL's tick counter and SDL_Delay, and the wall-clock date and
 * time with std::time and localtime_r.
 */
#include "APPLICATION/Sdl/SdlClock.h"

#include <SDL.h>

#include <ctime>

namespace vordane {

uint32_t CSdlClock::NowMs() {
    // Truncated on purpose: the engine's millisecond time wraps at 2^32.
    return static_cast<uint32_t>(SDL_GetTicks64());
}

LocalDateTime CSdlClock::LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    LocalDateTime result;
    // On failure the fields keep LocalDateTime's defaults.
    if (localtime_r(&now, &parts) == nullptr) {
        return result;
    }
    // tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

void CSdlClock::Sleep(uint32_t ms) {
    SDL_Delay(ms);
}

} // namespace vordane
