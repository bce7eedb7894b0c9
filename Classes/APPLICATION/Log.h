#pragma once

#include <string>
#include <string_view>

namespace vordane {

// Where the engine's log lines go: standard error, or a file chosen with --log-file. Lines are UTF-8 and
// each is written with one write call, so lines of several processes never interleave.
class CLog {
public:
    CLog() = default;
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    static CLog& Instance();

    // Appends to `path` from now on. Returns false (and keeps the current output) when it cannot be opened.
    bool OpenFile(const std::string& path);
    void Line(std::string_view utf8);

private:
    int fd_ = 2;
};

} // namespace vordane
