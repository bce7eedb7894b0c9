#pragma once

#include <string>
#include <string_view>

namespace vordane {

// Appends `utf8` as a JSON string literal (quotes included), escaping quotes, backslashes and control
// characters.
void AppendJsonString(std::string& out, std::string_view utf8);

} // namespace vordane
