/*
 * Runs frames until EndLoop or a failed PumpEvents: waits for pacing, updates, and draws unless
 * late.
 */
#include "GameApplication.h"

namespace vordane {

int CGameApplication::Run() {
    while (!ending_) {
        if (!PumpEvents()) {
            break;
        }
        fps_.Wait();
        Update();
        if (!fps_.IsLate()) {
            Render();
        }
    }
    return exitCode_;
}

} // namespace vordane
