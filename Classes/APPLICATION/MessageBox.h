#pragma once

#include <string>

namespace vordane {

// Modal message boxes. Texts are UTF-8; every box is also written to standard error.
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // An OK box; `error` adds the error icon.
    virtual void Show(const std::string& utf8Text, const std::string& utf8Caption, bool error) = 0;
};

// Standard error only: for runs with no display (headless, --print-config, no window system).
class CStderrMessageBox : public IMessageBox {
public:
    void Show(const std::string& utf8Text, const std::string& utf8Caption, bool error) override;
};

} // namespace vordane
