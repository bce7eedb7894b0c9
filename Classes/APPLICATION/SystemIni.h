#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vordane {

class CDynamicVariables;
class CIni;

// Fills the `ini.*` values from a parsed system.ini: the first pass in the table's order, then the
// "WINDOWS" section's overrides, each defaulting to the value the first pass gave.
void FillIniValues(const CIni& ini, CDynamicVariables& values);

// Parses system.ini bytes (always scanned as Shift_JIS) and fills the values; empty text gives defaults.
void LoadSystemIni(std::string_view text, CDynamicVariables& values);

// The names of the `ini.*` values in the order of the first pass.
std::vector<std::string> IniValueNames();

// Start-up refuses logical sizes outside 0..kMaxScreenSide. Returns the message naming the key, or "".
constexpr int kMaxScreenSide = 16384;
std::string CheckScreenSize(const CDynamicVariables& values);

} // namespace vordane
