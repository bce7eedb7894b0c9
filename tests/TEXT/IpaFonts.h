#pragma once

#include "TEXT/FreeType/FontConfigUse.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace vordane::test {

// The name of the file a path leads to, symbolic links followed ("" when it does not exist).
inline std::string RealFileName(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? std::string() : real.filename().string();
}

// The file of an installed family ("" when fontconfig has no such family).
inline std::string InstalledFontFile(const char* family) {
    const CFontConfigUse fontconfig;
    std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(FcPatternCreate(), FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    std::unique_ptr<FcObjectSet, void (*)(FcObjectSet*)> objects(FcObjectSetBuild(FC_FILE, nullptr),
                                                                 FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, void (*)(FcFontSet*)> fonts(FcFontList(nullptr, pattern.get(), objects.get()),
                                                           FcFontSetDestroy);
    FcChar8* file = nullptr;
    if (!fonts || fonts->nfont == 0 ||
        FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &file) != FcResultMatch) {
        return {};
    }
    return RealFileName(reinterpret_cast<const char*>(file));
}

// The first IPA family the setup script installs that is missing ("" when all are there).
inline std::string MissingIpaFont() {
    const CFontConfigUse fontconfig;
    for (const char* family : {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho", "IPAexGothic"}) {
        if (InstalledFontFile(family).empty()) {
            return family;
        }
    }
    return {};
}

} // namespace vordane::test

#define SKIP_WITHOUT_IPA_FONTS()                                                                             \
    do {                                                                                                     \
        const std::string missingIpaFont = ::vordane::test::MissingIpaFont();                                \
        if (!missingIpaFont.empty()) {                                                                       \
            GTEST_SKIP() << missingIpaFont << " is not installed (scripts/setup installs the IPA fonts)";    \
        }                                                                                                    \
    } while (false)
