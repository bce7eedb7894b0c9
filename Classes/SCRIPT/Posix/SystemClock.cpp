/*
 * Now gives Unix seconds from the C clock, and LocalTime splits them into calendar fields in the
 * local zone.
 */
#include "SCRIPT/Posix/SystemClock.h"

#include <ctime>

namespace vordane {

int64_t CSystemWallClock::Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

CLocalTime CSystemWallClock::LocalTime(int64_t unixSeconds) {
    const auto t = static_cast<time_t>(unixSeconds);
    struct tm parts {};
    CLocalTime out;
    // On failure the default CLocalTime is returned; tm_year and tm_mon are shifted to a full year
    // and a 1-based month.
    if (!localtime_r(&t, &parts)) {
        return out;
    }
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    return out;
}

} // namespace vordane
