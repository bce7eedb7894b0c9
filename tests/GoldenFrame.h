#pragma once

// Golden frames: captured pictures compared byte for byte with PNG files in tests/golden that a person
// has looked at. Set VORDANE_UPDATE_GOLDEN=1 to write new ones (then look at them before committing). A
// mismatch writes the actual picture and a difference image into golden-failures/ of the build folder.

#include "GRAPHICS/Png.h"
#include "GRAPHICS/Surface.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vordane::test {

// A decoded capture: B, G, R, A bytes per pixel as the engine stores them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    uint32_t Pixel(int x, int y) const {
        const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
};

// Reads a PNG with libpng's own simplified reader (independent of the engine's loader).
inline bool ReadPicture(const std::string& bytes, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.bgra.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Compares the PNG bytes `actual` with tests/golden/<name>.png (or writes them there, see above).
inline void ExpectGoldenPicture(const std::string& name, const std::string& actual) {
    ASSERT_FALSE(actual.empty()) << "no picture for " << name;
    const std::string goldenPath = std::string(VORDANE_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    const char* update = std::getenv("VORDANE_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
        std::ofstream(goldenPath, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(goldenPath, std::ios::binary);
    const std::string expectedBytes((std::istreambuf_iterator<char>(in)), {});
    Picture expected, got;
    ASSERT_TRUE(ReadPicture(expectedBytes, expected)) << "no golden picture " << goldenPath;
    ASSERT_TRUE(ReadPicture(actual, got));
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    size_t differing = 0;
    CSurface diff;
    diff.Init(got.width, got.height, kFormatRgb, 0);
    diff.Lock();
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            uint8_t* d = diff.GetRow(y) + x * 4;
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * got.width + x) * 4 + c;
                const int delta = std::abs(int(got.bgra[i]) - int(expected.bgra[i]));
                d[c] = static_cast<uint8_t>(std::min(255, delta * 16));
                same = same && delta == 0;
            }
            differing += same ? 0 : 1;
        }
    }
    diff.Unlock();
    if (differing != 0) {
        const std::string out = std::string(VORDANE_BINARY_DIR) + "/golden-failures/";
        std::filesystem::create_directories(out);
        std::ofstream(out + name + ".actual.png", std::ios::binary) << actual;
        std::string diffBytes;
        CPng().Save(diff, diffBytes, 6);
        std::ofstream(out + name + ".diff.png", std::ios::binary) << diffBytes;
        ADD_FAILURE() << differing << " pixels differ from " << goldenPath << "; see " << out << name
                      << ".actual.png and .diff.png";
    }
}

} // namespace vordane::test
