/*
 * Checks CJpg's JPEG decoding against TurboJPEG decoding the same fixture bytes. Grey output and
 * BGRX output from TurboJPEG are compared byte for byte with the surface rows, which Pixels
 * gathers at full pitch. CCountingSurface records Init calls, so failure cases can show that CJpg
 * rejects input before it sizes the surface. CHugeFile does the same for file reads. Further cases
 * cover the alpha plane merged into the fourth byte, reuse and growth of the scratch buffer,
 * truncated data and the extension list.
 */
#include "GRAPHICS/Jpg.h"

#include "GRAPHICS/ImageFixtures.h"
#include "GRAPHICS/MemoryFiles.h"

#include <turbojpeg.h>

#include <gtest/gtest.h>

namespace vordane {
namespace {

// Counts calls to Init. An inits of zero after a failed decode shows the surface was never sized.
class CCountingSurface : public CSurface {
public:
    bool Init(int32_t width, int32_t height, int32_t format, int32_t usage) override {
        ++inits;
        return CSurface::Init(width, height, format, usage);
    }
    int inits = 0;
};

// TurboJPEG with the same speed settings as the oracle.
std::vector<uint8_t> OracleDecode(const std::string& bytes, int pixelFormat, int& width, int& height) {
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                  &width, &height, &subsampling, &colorspace),
              0);
    // tjPixelSize is 4 for BGRX and 1 for grey, so a 33x17 BGRX image needs 33*17*4 = 2244 bytes.
    // The pitch argument of 0 below asks for tightly packed rows.
    std::vector<uint8_t> out(size_t(width) * height * tjPixelSize[pixelFormat]);
    EXPECT_EQ(tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                            out.data(), width, 0, height, pixelFormat, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE),
              0);
    tjDestroy(handle);
    return out;
}

// Rows are copied at full pitch. Matching the tightly packed oracle output therefore also requires
// the pitch to equal width times bytes per pixel.
std::vector<uint8_t> Pixels(const ISurface& s) {
    std::vector<uint8_t> out;
    for (int y = 0; y < s.GetHeight(); ++y) {
        const uint8_t* row = s.GetRow(y);
        out.insert(out.end(), row, row + s.GetPitch());
    }
    return out;
}

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

struct DecodeRow {
    const char* name;
    fixtures::JpegShape shape;
    int format;
};

TEST(JpgTest, DecodesLikeTheOracle) {
    fixtures::JpegShape s420, s444, grey, odd, progressive;
    s444.subsample = false;
    grey.components = 1;
    odd.width = 1;
    // One pixel wide and 31 rows tall: narrower than a block, and the height is not a block
    // multiple.
    odd.height = 31;
    progressive.progressive = true;
    const DecodeRow rows[] = {
        {"Baseline420", s420, kFormatRgb},
        {"Baseline444", s444, kFormatRgb},
        {"Grey", grey, kFormatGrey},
        {"OnePixelWide", odd, kFormatRgb},
        {"Progressive", progressive, kFormatRgb},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = fixtures::MakeJpeg(row.shape);
        int w = 0, h = 0;
        std::vector<uint8_t> expected =
            OracleDecode(bytes, row.format == kFormatGrey ? TJPF_GRAY : TJPF_BGRX, w, h);
        CJpg jpg;
        CSurface surface;
        // DecodeJpeg and LoadFromFile return false on success, so ASSERT_FALSE checks that the
        // decode worked.
        ASSERT_FALSE(jpg.DecodeJpeg(&surface, Bytes(bytes), bytes.size(), nullptr, 0));
        EXPECT_EQ(surface.GetFormat(), row.format);
        EXPECT_EQ(surface.GetWidth(), w);
        EXPECT_EQ(surface.GetHeight(), h);
        EXPECT_EQ(Pixels(surface), expected);
        if (row.format == kFormatRgb) {
            EXPECT_EQ(surface.GetRow(0)[3], 0xFF) << "the unused byte is 0xFF";
        }
        // The same through the file loader.
        CSurface fromFile;
        auto file = OpenMemoryFile(bytes);
        ASSERT_FALSE(jpg.LoadFromFile(&fromFile, *file));
        EXPECT_EQ(Pixels(fromFile), expected);
    }
}

// The alpha source is a one-component JPEG of the same 33x17 size with a different seed. Its grey
// values replace the fourth byte of each BGRX pixel in the expected buffer.
TEST(JpgTest, AlphaPlaneFillsTheFourthByte) {
    fixtures::JpegShape main, plane;
    plane.components = 1;
    plane.seed = 9;
    const std::string mainBytes = fixtures::MakeJpeg(main);
    const std::string planeBytes = fixtures::MakeJpeg(plane);
    int w = 0, h = 0;
    std::vector<uint8_t> expected = OracleDecode(mainBytes, TJPF_BGRX, w, h);
    std::vector<uint8_t> alpha = OracleDecode(planeBytes, TJPF_GRAY, w, h);
    // The alpha of pixel i goes to byte i * 4 + 3, the X slot of BGRX.
    for (size_t i = 0; i < alpha.size(); ++i) {
        expected[i * 4 + 3] = alpha[i];
    }
    CJpg jpg;
    CSurface surface;
    ASSERT_FALSE(
        jpg.DecodeJpeg(&surface, Bytes(mainBytes), mainBytes.size(), Bytes(planeBytes), planeBytes.size()));
    EXPECT_EQ(surface.GetFormat(), kFormatRgba);
    EXPECT_EQ(Pixels(surface), expected);
    // The scratch buffer is reused for an image of the same size, and grows for a larger one.
    const size_t capacity = jpg.GetScratchCapacity();
    // One byte per alpha pixel: 33 * 17 = 561.
    EXPECT_EQ(capacity, size_t(w) * h);
    ASSERT_FALSE(
        jpg.DecodeJpeg(&surface, Bytes(mainBytes), mainBytes.size(), Bytes(planeBytes), planeBytes.size()));
    EXPECT_EQ(jpg.GetScratchCapacity(), capacity);
    fixtures::JpegShape bigMain, bigPlane;
    bigMain.width = bigPlane.width = 64;
    bigPlane.components = 1;
    const std::string m2 = fixtures::MakeJpeg(bigMain), p2 = fixtures::MakeJpeg(bigPlane);
    ASSERT_FALSE(jpg.DecodeJpeg(&surface, Bytes(m2), m2.size(), Bytes(p2), p2.size()));
    // The wider pair keeps the default height of 17, so the scratch buffer grows to 64 * 17 = 1088
    // bytes.
    EXPECT_EQ(jpg.GetScratchCapacity(), 64u * 17u);
}

// Each row is expected to fail, which DecodeJpeg reports as true, without any call to Init.
TEST(JpgTest, FailuresLeaveTheSurfaceUntouched) {
    fixtures::JpegShape rgb, grey, cmyk, other;
    grey.components = 1;
    cmyk.components = 4;
    other.width = 34;
    const std::string rgbBytes = fixtures::MakeJpeg(rgb);
    const std::string greyBytes = fixtures::MakeJpeg(grey);
    const std::string cmykBytes = fixtures::MakeJpeg(cmyk);
    const std::string greyOtherSize = [&] {
        fixtures::JpegShape s = other;
        s.components = 1;
        return fixtures::MakeJpeg(s);
    }();
    // The SOF's height and width patched to 65000.
    std::string huge = rgbBytes;
    // Looks for an SOF0 or SOF2 marker. After FF Cx come a 2-byte length and a 1-byte precision,
    // so height and width sit at i+5..i+8. The bound i + 9 < size keeps all four writes inside the
    // string.
    for (size_t i = 2; i + 9 < huge.size(); ++i) {
        if (uint8_t(huge[i]) == 0xFF && (uint8_t(huge[i + 1]) == 0xC0 || uint8_t(huge[i + 1]) == 0xC2)) {
            huge[i + 5] = char(0xFD), huge[i + 6] = char(0xE8), huge[i + 7] = char(0xFD),
                     huge[i + 8] = char(0xE8);
            break;
        }
    }
    struct Row {
        const char* name;
        const std::string* data;
        size_t length;
        const std::string* alpha;
    };
    const Row rows[] = {
        {"Empty", &rgbBytes, 0, nullptr},
        {"OneByte", &rgbBytes, 1, nullptr},
        {"NoStartMarker", &greyBytes, greyBytes.size() - 2, nullptr}, // shifted below
        {"GreyWithAlpha", &greyBytes, greyBytes.size(), &greyBytes},
        {"ThreeComponentAlpha", &rgbBytes, rgbBytes.size(), &rgbBytes},
        {"AlphaOfAnotherSize", &rgbBytes, rgbBytes.size(), &greyOtherSize},
        {"Cmyk", &cmykBytes, cmykBytes.size(), nullptr},
        {"HugeFrame", &huge, huge.size(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CJpg jpg;
        CCountingSurface surface;
        const uint8_t* data = Bytes(*row.data);
        // Skipping two bytes drops the start-of-image marker. The row's length already leaves
        // those two bytes out.
        if (std::string(row.name) == "NoStartMarker") {
            data += 2;
        }
        EXPECT_TRUE(jpg.DecodeJpeg(&surface, data, row.length, row.alpha ? Bytes(*row.alpha) : nullptr,
                                   row.alpha ? row.alpha->size() : 0));
        EXPECT_EQ(surface.inits, 0);
    }
    CJpg jpg;
    // A null surface fails even with valid data.
    EXPECT_TRUE(jpg.DecodeJpeg(nullptr, Bytes(rgbBytes), rgbBytes.size(), nullptr, 0));
}

TEST(JpgTest, TruncatedDataDecodesWithTheLibraryFill) {
    fixtures::JpegShape shape;
    shape.width = 64;
    shape.height = 64;
    const std::string bytes = fixtures::MakeJpeg(shape);
    CJpg jpg;
    CSurface surface;
    // Cut in the middle of the entropy-coded data: a warning, not an error.
    ASSERT_FALSE(jpg.DecodeJpeg(&surface, Bytes(bytes), bytes.size() * 3 / 4, nullptr, 0));
    EXPECT_EQ(surface.GetWidth(), 64);
    EXPECT_EQ(surface.GetHeight(), 64);
    // Cut inside the headers: an error. Every prefix ends one way or the other, without a crash.
    for (size_t length = 0; length < bytes.size(); length += 11) {
        CSurface s;
        bool failed = jpg.DecodeJpeg(&s, Bytes(bytes), length, nullptr, 0);
        // Any prefix that decodes must still report the full 64-pixel width from the frame header.
        if (!failed) {
            EXPECT_EQ(s.GetWidth(), 64);
        }
    }
    // The test expects a 40-byte prefix to stop inside the headers, so this decode fails.
    EXPECT_TRUE(jpg.DecodeJpeg(&surface, Bytes(bytes), 40, nullptr, 0));
}

// A file whose size claims more than the loader will ever buffer: nothing is read or allocated.
class CHugeFile : public CFile {
public:
    // Reports 5 GiB (5 << 30) while Read returns nothing. reads counts the attempts, so the test
    // can show the refusal comes from the size alone.
    int64_t GetSize() const override { return int64_t{5} << 30; }
    int Seek(int64_t, int) override { return 0; }
    size_t Read(void*, size_t) override {
        ++reads;
        return 0;
    }
    int reads = 0;
};

TEST(JpgTest, OversizedFileIsNotRead) {
    CJpg jpg;
    CCountingSurface surface;
    CHugeFile file;
    EXPECT_TRUE(jpg.LoadFromFile(&surface, file));
    EXPECT_EQ(file.reads, 0);
    EXPECT_EQ(surface.inits, 0);
}

// Expects lower case before upper case, "jpg" before "jpeg", exactly these four.
TEST(JpgTest, ClaimsFourSpellings) {
    CJpg jpg;
    std::vector<std::string> ext;
    jpg.GetExtensions(ext);
    EXPECT_EQ(ext, (std::vector<std::string>{"jpg", "jpeg", "JPG", "JPEG"}));
}

} // namespace
} // namespace vordane
