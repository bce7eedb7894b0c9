/*
 * Prints a message box as one line on standard error, prefixed with the program name, then 'error:
 * ' when asked, then the caption when there is one.
 */
#include "APPLICATION/MessageBox.h"

#include <cstdio>

namespace vordane {

void CStderrMessageBox::Show(const std::string& utf8Text, const std::string& utf8Caption, bool error) {
    std::string line = "vordane: ";
    if (error) {
        line += "error: ";
    }
    if (!utf8Caption.empty()) {
        line += utf8Caption + ": ";
    }
    line += utf8Text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace vordane
