#pragma once

#include "SCRIPT/VarTagHost.h"

namespace vordane {

// The system's wall clock and local time zone.
class CSystemWallClock : public IWallClock {
public:
    int64_t Now() override;
    CLocalTime LocalTime(int64_t unixSeconds) override;
};

} // namespace vordane
