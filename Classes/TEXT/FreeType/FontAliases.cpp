#include "TEXT/FreeType/FontAliases.h"

#include <array>

namespace vordane {
namespace {

constexpr std::array<CFontAlias, 11> kAliases{{
    {"ＭＳ ゴシック", "IPAGothic", true},
    {"MS Gothic", "IPAGothic", true},
    {"ＭＳ Ｐゴシック", "IPAPGothic", false},
    {"MS PGothic", "IPAPGothic", false},
    {"ＭＳ 明朝", "IPAMincho", true},
    {"MS Mincho", "IPAMincho", true},
    {"ＭＳ Ｐ明朝", "IPAPMincho", false},
    {"MS PMincho", "IPAPMincho", false},
    {"メイリオ", "IPAexGothic", false},
    {"Meiryo", "IPAexGothic", false},
    {"MeiryoKe_Gothic", "IPAexGothic", true},
}};

// Only A to Z fold, so the UTF-8 bytes of the full-width names pass through unchanged: "ms gothic"
// finds "MS Gothic", but "ＭＳ ゴシック" must match byte for byte.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameFaceName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::span<const CFontAlias> FontAliases() {
    return kAliases;
}

const CFontAlias* FindFontAlias(std::string_view utf8Face) {
    for (const CFontAlias& alias : kAliases) {
        if (SameFaceName(alias.windowsName, utf8Face)) {
            return &alias;
        }
    }
    return nullptr;
}

} // namespace vordane
