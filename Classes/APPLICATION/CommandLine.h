#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

// The engine's own command-line parser: "/name value" or "-name value" options and positional values
// under the keys "0", "1", ...; a later equal key replaces an earlier one.
std::map<std::string, std::string> ParseCommandLine(std::string_view text);

// Joins program arguments into one text that ParseCommandLine reads back element by element. An element
// that is empty, holds a space or starts with a quote is wrapped in '"' (in '\'' when it holds '"').
// Returns nullopt when an element needs wrapping and holds both quote kinds: it cannot be represented.
std::optional<std::string> JoinCommandLine(const std::vector<std::string>& args);

} // namespace vordane
