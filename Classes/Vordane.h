#pragma once

#include <memory>
#include <string>

namespace vordane {

class CSdlWindow;

// The application object: the window and, as they arrive, the graphics system and the interpreter.
class CVordane {
public:
    explicit CVordane(bool headless);
    ~CVordane();
    CVordane(const CVordane&) = delete;
    CVordane& operator=(const CVordane&) = delete;

    // Creates the window (none when headless) and loads the boot script named by ini.Boot.
    // Returns true on failure, with the cause in `error`.
    bool Create(std::string& error);

    // Runs until the window is closed; returns at once when headless.
    void Run();

    CSdlWindow* Window() const { return window_.get(); }

private:
    bool headless_;
    std::unique_ptr<CSdlWindow> window_;
    std::string bootScript_;
};

} // namespace vordane
