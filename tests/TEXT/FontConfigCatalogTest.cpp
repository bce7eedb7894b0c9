/*
 * Checks that CFontConfigCatalog lists a fixed run of alias names first, then sorted families with
 * Japanese coverage and no duplicates, that the monospace flag drops proportional faces, that the
 * vertical flag prefixes every name with "@", and that names come in the charset the catalog was
 * built with. The last test gives CMainScript its own IFontCatalog and checks that the get_font
 * variable tag reads from it. The constants are family names in the Shift_JIS form the catalog
 * returns when built with kCharsetShiftJis.
 */
#include "TEXT/FreeType/FontConfigCatalog.h"

#include "RESOURCE/CharSet.h"
#include "SCRIPT/MainScript.h"
#include "SCRIPT/VdsVariables.h"
#include "TEXT/IpaFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vordane {
namespace {

const std::string kMsGothic = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
const std::string kMsPGothic = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
const std::string kMsMincho = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";
const std::string kMsPMincho = "\x82\x6C\x82\x72 \x82\x6F\x96\xBE\x92\xA9";
const std::string kMeiryo = "\x83\x81\x83\x43\x83\x8A\x83\x49";
const std::string kIpaGothic = "IPA\x83\x53\x83\x56\x83\x62\x83\x4E";     // IPAゴシック
const std::string kIpaPGothic = "IPA P\x83\x53\x83\x56\x83\x62\x83\x4E";  // IPA Pゴシック
const std::string kIpaMincho = "IPA\x96\xBE\x92\xA9";                     // IPA明朝
const std::string kIpaExGothic = "IPAex\x83\x53\x83\x56\x83\x62\x83\x4E"; // IPAexゴシック

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(FontConfigCatalogTest, WindowsNamesFirstThenJapaneseFamiliesSorted) {
    SKIP_WITHOUT_IPA_FONTS();
    CFontConfigCatalog catalog(kCharsetShiftJis);
    const std::vector<std::string> names = catalog.Families(false, false);
    const std::vector<std::string> aliases = {kMsGothic, "MS Gothic", kMsPGothic,       "MS PGothic",
                                              kMsMincho, "MS Mincho", kMsPMincho,       "MS PMincho",
                                              kMeiryo,   "Meiryo",    "MeiryoKe_Gothic"};
    // Guarantees at least one family after the aliases, so the slice below is never empty.
    ASSERT_GT(names.size(), aliases.size());
    // The aliases come in pairs of a charset name and its Latin name, with MeiryoKe_Gothic last,
    // in exactly this order.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(aliases.size())),
              aliases);
    const std::vector<std::string> families(names.begin() + static_cast<long>(aliases.size()), names.end());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    // A set no smaller than the list proves that no alias reappears among the families.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const std::string& family : {kIpaGothic, kIpaPGothic, kIpaMincho, kIpaExGothic}) {
        EXPECT_TRUE(Contains(families, family)) << family;
    }
    // Fonts without Japanese are not listed.
    EXPECT_FALSE(Contains(names, "DejaVu Sans"));
}

TEST(FontConfigCatalogTest, MonospaceKeepsFixedPitchFaces) {
    SKIP_WITHOUT_IPA_FONTS();
    CFontConfigCatalog catalog(kCharsetShiftJis);
    // With monospace set, the fixed-pitch faces stay and the proportional P variants, Meiryo and
    // the IPAex face are removed.
    const std::vector<std::string> names = catalog.Families(true, false);
    for (const std::string& fixed :
         {kMsGothic, std::string("MS Mincho"), std::string("MeiryoKe_Gothic"), kIpaGothic, kIpaMincho}) {
        EXPECT_TRUE(Contains(names, fixed)) << fixed;
    }
    for (const std::string& proportional : {kMsPGothic, std::string("Meiryo"), kIpaPGothic, kIpaExGothic}) {
        EXPECT_FALSE(Contains(names, proportional)) << proportional;
    }
}

TEST(FontConfigCatalogTest, VerticalNamesStartWithAt) {
    SKIP_WITHOUT_IPA_FONTS();
    CFontConfigCatalog catalog(kCharsetShiftJis);
    const std::vector<std::string> names = catalog.Families(false, false);
    const std::vector<std::string> vertical = catalog.Families(false, true);
    // The vertical list is the horizontal one, index for index, with "@" in front.
    ASSERT_EQ(vertical.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(vertical[i], "@" + names[i]);
    }
}

TEST(FontConfigCatalogTest, NamesComeInTheScriptCharset) {
    SKIP_WITHOUT_IPA_FONTS();
    // Built for UTF-8, the same catalog returns UTF-8 names, so the first alias reads as text.
    CFontConfigCatalog catalog(kCharsetUtf8);
    const std::vector<std::string> names = catalog.Families(false, false);
    EXPECT_EQ(names.front(), "ＭＳ ゴシック");
    EXPECT_TRUE(Contains(names, "IPAゴシック"));
}

// The interpreter answers get_font from the catalog it was given.
class CListedFonts : public IFontCatalog {
public:
    // Returns one name that shows which flags were passed: Families(true, true) gives "@Fixed".
    std::vector<std::string> Families(bool monospace, bool vertical) override {
        return {std::string(vertical ? "@" : "") + (monospace ? "Fixed" : "Any")};
    }
};

TEST(FontConfigCatalogTest, InterpreterUsesTheCatalogItIsGiven) {
    CListedFonts fonts;
    CMainScript::Services services;
    services.fontCatalog = &fonts;
    CMainScript script(services);
    EXPECT_EQ(&script.FontCatalog(), &fonts);
    // The tag asks for vertical names only, so the one entry stored under f.fonts.0 is "@Any".
    script.Dispatch(CScriptBlock(CScriptBlock::kTag, 1, "var",
                                 {{"name", "f.fonts"}, {"system", "get_font"}, {"vertical", "1"}}),
                    false);
    EXPECT_EQ(script.Variables().GetString("f.fonts.0"), "@Any");
    // A script built without services still has a catalog, and it lists nothing.
    EXPECT_TRUE(CMainScript().FontCatalog().Families(false, false).empty());
}

} // namespace
} // namespace vordane
