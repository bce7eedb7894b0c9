/*
 * Shows start-up messages: always on stderr through the base class, then as an SDL box only when a
 * display seems available.
 */
#include "APPLICATION/Sdl/SdlMessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace vordane {

bool CSdlMessageBox::DisplayExists() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The offscreen and dummy drivers have no screen, so a set DISPLAY or WAYLAND_DISPLAY would
    // not help.
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
        return false;
    }
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

void CSdlMessageBox::Show(const std::string& utf8Text, const std::string& utf8Caption, bool error) {
    CStderrMessageBox::Show(utf8Text, utf8Caption, error);
    if (!DisplayExists()) {
        return;
    }
    Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, utf8Caption.c_str(), utf8Text.c_str(), nullptr);
}

} // namespace vordane
