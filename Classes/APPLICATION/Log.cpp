/*
 * Writes log lines to a descriptor that starts as standard error and can be switched to an
 * appended file. Descriptors 0 to 2 are never closed.
 */
#include "APPLICATION/Log.h"

#include "APPLICATION/EngineContext.h"

#include <fcntl.h>
#include <unistd.h>

namespace vordane {

CLog::~CLog() {
    if (fd_ > 2) {
        close(fd_);
    }
}

CLog& CLog::Instance() {
    return EngineContext::Instance().Log();
}

bool CLog::OpenFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The new file is opened before the old one is closed, so a failure leaves logging where it
    // was.
    if (fd_ > 2) {
        close(fd_);
    }
    fd_ = fd;
    return true;
}

void CLog::Line(std::string_view utf8) {
    std::string line(utf8);
    line += '\n';
    const char* p = line.data();
    size_t left = line.size();
    // Loops over partial writes and stops silently on an error.
    while (left > 0) {
        ssize_t n = write(fd_, p, left);
        if (n <= 0) {
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace vordane
