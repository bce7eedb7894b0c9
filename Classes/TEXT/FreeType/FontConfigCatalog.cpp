#include "TEXT/FreeType/FontConfigCatalog.h"

#include "RESOURCE/CodePage.h"
#include "TEXT/FreeType/FontAliases.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>
#include <string_view>

namespace vordane {
namespace {

struct FcPatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FcObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Views the pattern's own storage, so it stays valid only while the font set lives. It is empty
// when no value sits at `index`, which ends the index loops below.
std::string_view StringOf(FcPattern* font, const char* object, int index) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(font, object, index, &value) != FcResultMatch) {
        return {};
    }
    return reinterpret_cast<const char*>(value);
}

// The family name a Japanese reader knows the font by: the one tagged "ja", else the first.
std::string_view JapaneseFamily(FcPattern* font) {
    for (int i = 0;; ++i) {
        const std::string_view family = StringOf(font, FC_FAMILY, i);
        if (family.empty()) {
            break;
        }
        if (StringOf(font, FC_FAMILYLANG, i).starts_with("ja")) {
            return family;
        }
    }
    return StringOf(font, FC_FAMILY, 0);
}

} // namespace

// A name holding characters the charset lacks comes back from the round trip different from the
// input, and is refused.
std::optional<std::string> CFontConfigCatalog::InCharset(const std::string& utf8) const {
    std::string bytes = FromUtf8(utf8, charset_);
    if (ToUtf8(bytes, charset_) != utf8) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> CFontConfigCatalog::Families(bool monospace, bool vertical) {
    std::unique_ptr<FcPattern, FcPatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FONTFORMAT, FC_SPACING, nullptr));
    if (!fontconfig_.Ready() || !pattern || !objects) {
        return {};
    }
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    std::unique_ptr<FcFontSet, FcFontSetDeleter> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts) {
        return {};
    }
    std::set<std::string_view> installed;
    std::set<std::string> families;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        for (int f = 0; !StringOf(font, FC_FAMILY, f).empty(); ++f) {
            installed.insert(StringOf(font, FC_FAMILY, f));
        }
        const std::string_view format = StringOf(font, FC_FONTFORMAT, 0);
        if (format != "TrueType" && format != "CFF") {
            continue;
        }
        // A font that reports no spacing stays proportional and is dropped from a monospace list;
        // dual-width fonts count as monospace.
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        if (monospace && spacing != FC_MONO && spacing != FC_DUAL) {
            continue;
        }
        if (std::optional<std::string> name = InCharset(std::string(JapaneseFamily(font)))) {
            families.insert(std::move(*name));
        }
    }

    std::vector<std::string> names;
    std::set<std::string> listed;
    // `listed` keys on the name without "@", so an alias and a fontconfig family spelled the same
    // appear once, in the alias position.
    const auto add = [&](std::string name) {
        if (listed.insert(name).second) {
            names.push_back(vertical ? "@" + name : std::move(name));
        }
    };
    for (const CFontAlias& alias : FontAliases()) {
        if (installed.count(alias.family) == 0 || (monospace && !alias.fixedPitch)) {
            continue;
        }
        if (std::optional<std::string> name = InCharset(std::string(alias.windowsName))) {
            add(std::move(*name));
        }
    }
    for (const std::string& family : families) {
        add(family);
    }
    return names;
}

} // namespace vordane
