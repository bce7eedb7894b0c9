/*
 * Tests CPng's PNG loading and saving on fixture files served through in-memory files. Decoded
 * surfaces are compared with libpng's simplified reader, asked for grey, BGRA or BGR output so
 * that its bytes line up with the surface rows. For RGB the test adds a 0xFF fourth byte to each
 * pixel. Most cases run with SetReadInMemory both false and true, so both read paths get the same
 * checks. Failure cases use CCountingSurface to show that unsupported kinds, hostile headers,
 * oversized chunks and corrupt data are rejected before Init. InflatedImageData unpacks the saved
 * IDAT stream so the row filter bytes can be checked.
 */
#include "GRAPHICS/Png.h"

#include "GRAPHICS/ImageFixtures.h"
#include "GRAPHICS/MemoryFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vordane {
namespace {

// Counts calls to Init. Zero after a failed load shows the surface was never sized.
class CCountingSurface : public CSurface {
public:
    bool Init(int32_t width, int32_t height, int32_t format, int32_t usage) override {
        ++inits;
        return CSurface::Init(width, height, format, usage);
    }
    int inits = 0;
};

// libpng's simplified reader as the oracle, in the engine's byte order.
std::vector<uint8_t> OracleDecode(const std::string& bytes, uint32_t format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // begin_read fills in the size and the file's own format. Overwriting format afterwards asks
    // finish_read to convert, and PNG_IMAGE_SIZE uses that new format. A row stride of 0 means
    // packed rows.
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = format;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
    return out;
}

std::vector<uint8_t> Pixels(const ISurface& s) {
    std::vector<uint8_t> out;
    for (int y = 0; y < s.GetHeight(); ++y) {
        const uint8_t* row = s.GetRow(y);
        out.insert(out.end(), row, row + s.GetPitch());
    }
    return out;
}

struct DecodeRow {
    const char* name;
    int colorType;
    bool interlaced;
    int format;
};

TEST(PngTest, DecodesTheThreeKindsLikeTheOracle) {
    const DecodeRow rows[] = {
        {"Grey", PNG_COLOR_TYPE_GRAY, false, kFormatGrey},
        {"GreyInterlaced", PNG_COLOR_TYPE_GRAY, true, kFormatGrey},
        {"Rgb", PNG_COLOR_TYPE_RGB, false, kFormatRgb},
        {"RgbInterlaced", PNG_COLOR_TYPE_RGB, true, kFormatRgb},
        {"Rgba", PNG_COLOR_TYPE_RGB_ALPHA, false, kFormatRgba},
        {"RgbaInterlaced", PNG_COLOR_TYPE_RGB_ALPHA, true, kFormatRgba},
    };
    for (const DecodeRow& row : rows) {
        for (bool inMemory : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (inMemory ? " in memory" : " streamed"));
            // 37 x 23 is not a multiple of 8 in either direction, so the interlaced variants end
            // with partial pass blocks.
            fixtures::PngShape shape;
            shape.width = 37;
            shape.height = 23;
            shape.colorType = row.colorType;
            shape.interlaced = row.interlaced;
            const std::string bytes = fixtures::MakePng(shape);
            CPng png;
            png.SetReadInMemory(inMemory);
            CSurface surface;
            auto file = OpenMemoryFile(bytes);
            ASSERT_FALSE(png.LoadFromFile(&surface, *file));
            EXPECT_EQ(surface.GetFormat(), row.format);
            EXPECT_EQ(surface.GetWidth(), 37);
            EXPECT_EQ(surface.GetHeight(), 23);
            std::vector<uint8_t> expected;
            if (row.format == kFormatGrey) {
                expected = OracleDecode(bytes, PNG_FORMAT_GRAY);
            } else if (row.format == kFormatRgba) {
                expected = OracleDecode(bytes, PNG_FORMAT_BGRA);
            } else {
                // The simplified reader has no four-byte RGB layout, so each BGR triple gets a
                // 0xFF appended to match the surface's pixels.
                std::vector<uint8_t> bgr = OracleDecode(bytes, PNG_FORMAT_BGR);
                for (size_t i = 0; i < bgr.size(); i += 3) {
                    expected.insert(expected.end(), {bgr[i], bgr[i + 1], bgr[i + 2], 0xFF}); // filler
                }
            }
            EXPECT_EQ(Pixels(surface), expected);
        }
    }
}

struct RejectRow {
    const char* name;
    int colorType;
    int bitDepth;
};

// Palette, grey+alpha, 16-bit and sub-byte grey files must all fail without a call to Init.
TEST(PngTest, OtherKindsAreRefusedWithoutInit) {
    const RejectRow rows[] = {
        {"Palette", PNG_COLOR_TYPE_PALETTE, 8}, {"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"Rgb16", PNG_COLOR_TYPE_RGB, 16},      {"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"Grey1", PNG_COLOR_TYPE_GRAY, 1},      {"Grey4", PNG_COLOR_TYPE_GRAY, 4},
    };
    for (const RejectRow& row : rows) {
        fixtures::PngShape shape;
        shape.colorType = row.colorType;
        shape.bitDepth = row.bitDepth;
        CPng png;
        CCountingSurface surface;
        auto file = OpenMemoryFile(fixtures::MakePng(shape));
        EXPECT_TRUE(png.LoadFromFile(&surface, *file)) << row.name;
        EXPECT_EQ(surface.inits, 0) << row.name;
    }
}

TEST(PngTest, TextChunksFillTheMapAndMetadataNeedsNoSurface) {
    fixtures::PngShape shape;
    shape.texts = {{"Title", "scene 1"}, {"Author", "x"}};
    CPng png;
    auto file = OpenMemoryFile(fixtures::MakePng(shape));
    // A null surface still succeeds and fills the text map from the file's text chunks.
    EXPECT_FALSE(png.LoadFromFile(nullptr, *file));
    EXPECT_EQ(png.GetTexts(), (CPng::TextMap{{"Author", "x"}, {"Title", "scene 1"}}));
    // The next file replaces the map.
    auto plain = OpenMemoryFile(fixtures::MakePng({}));
    EXPECT_FALSE(png.LoadFromFile(nullptr, *plain));
    EXPECT_TRUE(png.GetTexts().empty());
}

// The IDAT stream of a PNG, inflated.
std::string InflatedImageData(const std::string& png, size_t expectedSize) {
    std::string idat;
    for (size_t at = 8; at + 8 <= png.size();) {
        auto* p = reinterpret_cast<const uint8_t*>(png.data()) + at;
        uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0) {
            idat.append(png, at + 8, length);
        }
        at += 12 + length;
    }
    std::string out(expectedSize, '\0');
    uLongf size = expectedSize;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
              Z_OK);
    out.resize(size);
    return out;
}

TEST(PngTest, SaveRoundTripsEveryFormatWithoutRowFilters) {
    for (int format : {kFormatGrey, kFormatRgb, kFormatRgba}) {
        SCOPED_TRACE(format);
        CSurface source;
        ASSERT_FALSE(source.Init(19, 11, format, 0));
        // Seeding with the format gives each format its own fixed pixel data.
        std::mt19937 random(format);
        source.Lock();
        for (int y = 0; y < 11; ++y) {
            // Writes across the full pitch, so for RGB the fourth byte also gets random data,
            // which the expectation below replaces.
            for (int x = 0; x < source.GetPitch(); ++x) {
                source.GetRow(y)[x] = uint8_t(random());
            }
        }
        source.Unlock();
        CPng png;
        std::string bytes;
        // Level 6, with two text pairs, one of them with an empty value. Both pairs must come back
        // on load.
        ASSERT_FALSE(png.SavePng(source, bytes, 6, {{"Software", "vordane"}, {"k", ""}}));

        CSurface back;
        auto file = OpenMemoryFile(bytes);
        ASSERT_FALSE(png.LoadFromFile(&back, *file));
        EXPECT_EQ(back.GetFormat(), format);
        EXPECT_EQ(png.GetTexts(), (CPng::TextMap{{"Software", "vordane"}, {"k", ""}}));
        std::vector<uint8_t> expected = Pixels(source);
        if (format == kFormatRgb) {
            for (size_t i = 3; i < expected.size(); i += 4) {
                expected[i] = 0xFF; // the fourth byte is not stored
            }
        }
        EXPECT_EQ(Pixels(back), expected);

        // Stored bytes per row: 19 pixels times 1, 3 or 4, so RGB stores 57 bytes per row against
        // 76 in the surface.
        const size_t rowBytes = 19 * (format == kFormatGrey ? 1 : format == kFormatRgb ? 3 : 4);
        // Each stored row is preceded by one filter-type byte, so RGB inflates to 11 * (57 + 1) =
        // 638 bytes.
        const std::string raw = InflatedImageData(bytes, 11 * (rowBytes + 1));
        ASSERT_EQ(raw.size(), 11 * (rowBytes + 1));
        for (size_t y = 0; y < 11; ++y) {
            EXPECT_EQ(raw[y * (rowBytes + 1)], 0) << "row " << y << " uses filter None";
        }
    }
}

// An uninitialised surface makes Save fail and leaves the output string empty.
TEST(PngTest, SaveRefusesSurfacesWithoutPixels) {
    CPng png;
    CSurface empty;
    std::string bytes;
    EXPECT_TRUE(png.Save(empty, bytes, 6));
    EXPECT_TRUE(bytes.empty());
}

TEST(PngTest, HostileHeadersFailBeforeInit) {
    struct Row {
        const char* name;
        uint32_t width, height;
        int colorType;
    };
    const Row rows[] = {
        {"WiderThanTheLimit", 20000, 1, PNG_COLOR_TYPE_GRAY},
        {"TallerThanTheLimit", 1, 16385, PNG_COLOR_TYPE_GRAY},
        {"OverTheByteLimit", 16384, 16384, PNG_COLOR_TYPE_RGB_ALPHA},
        {"ZeroWidth", 0, 5, PNG_COLOR_TYPE_RGB},
    };
    for (const Row& row : rows) {
        fixtures::PngShape shape;
        shape.colorType = row.colorType;
        std::string bytes = fixtures::MakePng(shape);
        // IHDR width and height sit at bytes 16 and 20: the 8-byte signature, then a 4-byte length
        // and a 4-byte type. The IHDR CRC is refreshed so that only CPng's own checks can reject
        // the values. 16384 x 16384 RGBA is 16384*16384*4 = 1 GiB of pixels.
        fixtures::PutBigEndian32(bytes, 16, row.width);
        fixtures::PutBigEndian32(bytes, 20, row.height);
        fixtures::FixPngCrc(bytes, 8);
        for (bool inMemory : {false, true}) {
            CPng png;
            png.SetReadInMemory(inMemory);
            CCountingSurface surface;
            auto file = OpenMemoryFile(bytes);
            EXPECT_TRUE(png.LoadFromFile(&surface, *file)) << row.name;
            EXPECT_EQ(surface.inits, 0) << row.name;
        }
    }
}

TEST(PngTest, ChunkLongerThanTheFileFailsBeforeInit) {
    fixtures::PngShape shape;
    shape.texts = {{"Title", "x"}};
    std::string bytes = fixtures::MakePng(shape);
    // The text chunk follows IHDR at offset 33; claim 128 MiB for it (its CRC is not even reached).
    fixtures::PutBigEndian32(bytes, 33, 0x08000007);
    for (bool inMemory : {false, true}) {
        CPng png;
        png.SetReadInMemory(inMemory);
        CCountingSurface surface;
        auto file = OpenMemoryFile(bytes);
        EXPECT_TRUE(png.LoadFromFile(&surface, *file));
        EXPECT_EQ(surface.inits, 0);
        auto again = OpenMemoryFile(bytes);
        EXPECT_TRUE(png.LoadFromFile(nullptr, *again)) << "metadata reads are bounded too";
    }
}

TEST(PngTest, TruncatedAndCorruptFilesFailCleanly) {
    fixtures::PngShape shape;
    shape.width = 40;
    shape.height = 30;
    shape.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const std::string bytes = fixtures::MakePng(shape);
    // Every 5-byte prefix, from empty up to short of the whole file, must fail on both read paths.
    for (size_t length = 0; length < bytes.size(); length += 5) {
        for (bool inMemory : {false, true}) {
            CPng png;
            png.SetReadInMemory(inMemory);
            CSurface surface;
            auto file = OpenMemoryFile(bytes.substr(0, length));
            EXPECT_TRUE(png.LoadFromFile(&surface, *file)) << length;
        }
    }
    std::string badSignature = bytes;
    // Byte 1 is the 'P' of the standard PNG signature.
    badSignature[1] = 'X';
    CPng png;
    CSurface surface;
    auto file = OpenMemoryFile(badSignature);
    EXPECT_TRUE(png.LoadFromFile(&surface, *file));
    std::string badCrc = bytes;
    // The data byte is flipped without refreshing the chunk's CRC, so the load must fail on the
    // CRC mismatch.
    badCrc[33 + 20] ^= 0x55; // inside the first IDAT
    auto crcFile = OpenMemoryFile(badCrc);
    EXPECT_TRUE(png.LoadFromFile(&surface, *crcFile));
}

TEST(PngTest, CompressedTextBombIsDroppedAndTheImageStillLoads) {
    fixtures::PngShape shape;
    shape.texts = {{"Small", "ok"}};
    // 9 MiB of one repeated letter compresses into a small zTXt chunk. The 1000-byte compressed
    // text and the plain one must survive, and the image must still decode.
    shape.compressedTexts = {{"Bomb", std::string(9u << 20, 'x')}, {"Fine", std::string(1000, 'y')}};
    const std::string bytes = fixtures::MakePng(shape);
    ASSERT_LT(bytes.size(), 100000u) << "the bomb is small on disk";
    CPng png;
    CSurface surface;
    auto file = OpenMemoryFile(bytes);
    EXPECT_FALSE(png.LoadFromFile(&surface, *file));
    EXPECT_EQ(png.GetTexts().count("Bomb"), 0u) << "inflating past 8 MiB is refused";
    EXPECT_EQ(png.GetTexts().count("Small"), 1u);
    EXPECT_EQ(png.GetTexts().count("Fine"), 1u);
}

TEST(PngTest, TransparencyAndGammaChunksAreIgnored) {
    // An RGB image with a tRNS colour and a gAMA chunk still loads as format 1 with the stored bytes.
    fixtures::PngShape shape;
    std::string plain = fixtures::MakePng(shape);
    // Keeps the signature and IHDR (the first 33 bytes), then inserts gAMA at 33 and tRNS at 33 +
    // 16 = 49, followed by the rest of the original file. Each literal ends in four placeholder
    // bytes that FixPngCrc overwrites.
    std::string bytes = plain.substr(0, 33);
    const std::string trns("\x00\x00\x00\x06tRNS\x00\x01\x00\x02\x00\x03....", 18);
    const std::string gama("\x00\x00\x00\x04gAMA\x00\x00\xb1\x8f....", 16);
    bytes += gama + trns;
    fixtures::FixPngCrc(bytes, 33);
    fixtures::FixPngCrc(bytes, 49);
    bytes += plain.substr(33);
    CPng png;
    CSurface withChunks, without;
    auto a = OpenMemoryFile(bytes);
    auto b = OpenMemoryFile(plain);
    ASSERT_FALSE(png.LoadFromFile(&withChunks, *a));
    ASSERT_FALSE(png.LoadFromFile(&without, *b));
    EXPECT_EQ(withChunks.GetFormat(), kFormatRgb);
    EXPECT_EQ(Pixels(withChunks), Pixels(without));
}

TEST(PngTest, ClaimsBothSpellingsOfItsExtension) {
    CPng png;
    // The vector starts non-empty, which checks that GetExtensions replaces its contents rather
    // than appending.
    std::vector<std::string> ext{"stale"};
    png.GetExtensions(ext);
    EXPECT_EQ(ext, (std::vector<std::string>{"png", "PNG"}));
}

} // namespace
} // namespace vordane
