#pragma once

#include <span>
#include <string_view>

namespace vordane {

// A Windows Japanese face name and the installed family that stands in for it. Without these, fontconfig
// maps the Windows names to a font without kana, or to whichever Japanese font happens to rank first.
struct CFontAlias {
    std::string_view windowsName; // UTF-8
    std::string_view family;
    bool fixedPitch; // the Windows face's pitch
};

// Every alias, in the order the font list shows them.
std::span<const CFontAlias> FontAliases();

// The alias of a face name (ASCII letters compared without case); null when the name has none.
const CFontAlias* FindFontAlias(std::string_view utf8Face);

} // namespace vordane
