#include "APPLICATION/Headless/HeadlessClock.h"

namespace vordane {

CHeadlessClock::CHeadlessClock(uint32_t period, uint64_t startTicks) : period_(period), ticks_(startTicks) {}

uint32_t CHeadlessClock::NowMs() {
    // 64-bit ticks, so the millisecond value wraps at 2^32 ms like the real one and not at 2^22.
    return static_cast<uint32_t>(ticks_ >> 10);
}

void CHeadlessClock::Sleep(uint32_t) {}

} // namespace vordane
