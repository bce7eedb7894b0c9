#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vordane {

// The INI reader of system.ini (and tag.ini): sections of KEY=value lines, scanned byte by byte with the
// engine's own rules (a backslash escapes in section names and keys, ';' starts a comment only at line
// start, a line without '=' runs on into the next one).
class CIni {
public:
    using Section = std::map<std::string, std::string>;

    // Parses a whole text, up to its first NUL byte, scanning multi-byte characters of `kind`.
    void Parse(std::string_view text, int kind);

    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // Decimal conversion of the value (the 32-bit C runtime's), or `fallback` when absent or empty.
    int32_t GetInteger(const std::string& section, const std::string& key, int32_t fallback) const;
    // A non-zero GetInteger, or `fallback` when absent or empty: "yes" is false.
    bool GetBool(const std::string& section, const std::string& key, bool fallback) const;

    const std::map<std::string, Section>& Sections() const { return sections_; }

private:
    const std::string* Find(const std::string& section, const std::string& key) const;

    std::map<std::string, Section> sections_;
};

} // namespace vordane
