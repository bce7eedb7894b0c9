#pragma once

#include "APPLICATION/MessageBox.h"

struct SDL_Window;

namespace vordane {

// An SDL message box over the game window (or without owner), after the text has gone to stderr.
class CSdlMessageBox : public CStderrMessageBox {
public:
    void SetOwner(SDL_Window* owner) { owner_ = owner; }
    void Show(const std::string& utf8Text, const std::string& utf8Caption, bool error) override;

    // Whether a window system is there to show boxes and windows on.
    static bool DisplayExists();

private:
    SDL_Window* owner_ = nullptr;
};

} // namespace vordane
