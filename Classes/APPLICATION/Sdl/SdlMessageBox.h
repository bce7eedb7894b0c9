#pragma once

#include "APPLICATION/MessageBox.h"

namespace vordane {

// An SDL message box without owner, after the text has gone to stderr.
class CSdlMessageBox : public CStderrMessageBox {
public:
    void Show(const std::string& utf8Text, const std::string& utf8Caption, bool error) override;

    // Whether a window system is there to show boxes and windows on.
    static bool DisplayExists();
};

} // namespace vordane
