#include "GRAPHICS/GraphicLoaders.h"

#include "APPLICATION/EngineContext.h"
#include "GRAPHICS/Jpg.h"
#include "GRAPHICS/Png.h"
#include "SCRIPT/DynamicVariables.h"

#include "GRAPHICS/ImageFixtures.h"
#include "GRAPHICS/MemoryFiles.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

struct ProbeRow {
    const char* name;
    std::map<std::string, std::string> files; // name -> "png" or "jpg" content
    std::string request;
    std::vector<std::string> opens;
    bool fails;
    int format;
};

TEST(GraphicLoadersTest, ProbesExtensionsAndContentInOrder) {
    const std::vector<std::string> allSix = {"none",      "none.png", "none.PNG", "none.jpg",
                                             "none.jpeg", "none.JPG", "none.JPEG"};
    const ProbeRow rows[] = {
        {"ExactName", {{"a.png", "png"}}, "a.png", {"a.png"}, false, kFormatRgb},
        {"NoExtensionFindsUpperCasePng",
         {{"bg.PNG", "png"}},
         "bg",
         {"bg", "bg.png", "bg.PNG"},
         false,
         kFormatRgb},
        {"NoExtensionFindsJpeg",
         {{"bg.jpeg", "jpg"}},
         "bg",
         {"bg", "bg.png", "bg.PNG", "bg.jpg", "bg.jpeg"},
         false,
         kFormatGrey},
        {"PngNamedJpgLoadsByContent", {{"pic.jpg", "png"}}, "pic.jpg", {"pic.jpg"}, false, kFormatRgb},
        {"TrailingDotHasNoExtension", {{"bg.", "jpg"}}, "bg.", {"bg."}, false, kFormatGrey},
        {"MixedCaseIsUnclaimed", {{"x.Png", "png"}}, "x.Png", {"x.Png"}, false, kFormatRgb},
        {"MissingTriesAllSix", {}, "none", allSix, true, 0},
        {"UndecodableFails", {{"t.png", "text"}}, "t.png", {"t.png"}, true, 0},
        {"DotInFolderIsNotAnExtension",
         {{"d.png\\bg", "png"}},
         "d.png\\bg",
         {"d.png\\bg"},
         false,
         kFormatRgb},
    };
    const std::string png = fixtures::MakePng({});
    fixtures::JpegShape greySpec;
    greySpec.components = 1;
    const std::string jpg = fixtures::MakeJpeg(greySpec);
    for (const ProbeRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedContext context;
        auto store = std::make_shared<CMemoryStore>();
        for (const auto& [name, kind] : row.files) {
            store->files[name] = kind == "png" ? png : kind == "jpg" ? jpg : kind;
        }
        context.Context().SetFileFactory(std::make_unique<CMemoryFileFactory>(store));
        CGraphicLoaders loaders;
        ASSERT_FALSE(loaders.AddLoader(std::make_unique<CPng>()));
        ASSERT_FALSE(loaders.AddLoader(std::make_unique<CJpg>()));
        CSurface surface;
        EXPECT_EQ(loaders.Load(surface, row.request), row.fails);
        EXPECT_EQ(store->opens, row.opens);
        if (!row.fails) {
            EXPECT_EQ(surface.GetFormat(), row.format);
        }
    }
}

TEST(GraphicLoadersTest, NullLoaderIsRefusedAndRegistryClaimsNothing) {
    CGraphicLoaders loaders;
    EXPECT_TRUE(loaders.AddLoader(nullptr));
    std::vector<std::string> ext{"x"};
    loaders.GetExtensions(ext);
    EXPECT_TRUE(ext.empty());
}

struct ExtensionRow {
    const char* name;
    std::string path;
    std::string extension;
};

TEST(GraphicLoadersTest, ExtensionOfTheLastComponent) {
    ScopedContext context;
    const ExtensionRow rows[] = {
        {"Plain", "bg.png", "png"},
        {"LastDot", "a.b.jpeg", "jpeg"},
        {"None", "bg", ""},
        {"TrailingDot", "bg.", ""},
        {"DotInFolder", "img.d\\bg", ""},
        {"DotInFolderSlash", "img.d/bg", ""},
        // 0x95 0x5C is one Shift_JIS character: its second byte is not a separator.
        {"TrailByteIsNotASeparator", "a.b\x95\x5C", "b\x95\x5C"},
    };
    for (const ExtensionRow& row : rows) {
        EXPECT_EQ(CGraphicLoaders::Extension(row.path), row.extension) << row.name;
    }
}

} // namespace
} // namespace vordane
