#pragma once

#include "APPLICATION/Fps.h"

namespace vordane {

// The frame loop: events first, then one paced frame (update always, draw unless late).
class CGameApplication {
public:
    CGameApplication(IClock& clock, ISleeper& sleeper) : fps_(clock, sleeper, 60) {}
    virtual ~CGameApplication() = default;
    CGameApplication(const CGameApplication&) = delete;
    CGameApplication& operator=(const CGameApplication&) = delete;

    // Runs until the program is asked to end; returns the exit code.
    int Run();

protected:
    // Handles every pending event; false when the program must end before the next frame.
    virtual bool PumpEvents() = 0;
    virtual void Update() = 0;
    virtual void Render() = 0;
    // Set during a frame to end the loop after it (no frame runs afterwards).
    void EndLoop(int exitCode) {
        ending_ = true;
        exitCode_ = exitCode;
    }

    CFps fps_;

private:
    bool ending_ = false;
    int exitCode_ = 0;
};

} // namespace vordane
