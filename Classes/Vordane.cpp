#include "Vordane.h"

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Log.h"
#include "APPLICATION/Sdl/SdlWindow.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"

namespace vordane {

CVordane::CVordane(bool headless) : headless_(headless) {}

CVordane::~CVordane() = default;

bool CVordane::Create(std::string& error) {
    const CDynamicVariables& values = CDynamicVariables::Instance();
    if (!headless_) {
        CSdlWindow::Style style;
        style.frameless = values.Bool("ini.Frameless");
        style.resizable = !style.frameless && values.Bool("ini.Resizable");
        window_ = std::make_unique<CSdlWindow>();
        if (window_->Create(values.Integer("ini.Width"), values.Integer("ini.Height"), style, error)) {
            return true;
        }
        CLog::Instance().Line("window created " + std::to_string(window_->ClientWidth()) + "x" +
                              std::to_string(window_->ClientHeight()));
    }
    const std::string boot = values.String("ini.Boot");
    std::unique_ptr<CFile> file = EngineContext::Instance().FileFactory().Create();
    if (boot.empty() || file->Open(boot) || !file->ReadAll(bootScript_)) {
        error = "cannot read the boot script '" + boot + "'";
        return true;
    }
    return false;
}

void CVordane::Run() {
    if (window_) {
        window_->WaitUntilClosed();
    }
}

} // namespace vordane
