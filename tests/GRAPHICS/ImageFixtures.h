/*
 * Builds image files in memory for the graphics tests. MakePng drives libpng's writer from a
 * PngShape and streams every written chunk into a std::string through AppendBytes. MakeJpeg drives
 * libjpeg from a JpegShape and copies its memory destination into a string. Pixel data comes from
 * a std::mt19937 seeded by the shape, so a given shape gives the same bytes on every run. Tests
 * that patch a PNG header field with PutBigEndian32 then call FixPngCrc on the same chunk, so
 * libpng's CRC check still passes.
 */
#pragma once

// Image files made by the tests: PNGs of any kind through libpng's writer, JPEGs through libjpeg's
// compressor, and a CRC fixer for patched PNG chunks.

#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// The defaults give a 5x4, 8-bit, non-interlaced RGB image; tests set only the fields they vary.
struct PngShape {
    int width = 5;
    int height = 4;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Key/value pairs written as uncompressed text chunks. They are queued ahead of
    // compressedTexts in the same png_set_text call.
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, std::string>> compressedTexts; // zTXt
    unsigned seed = 1;
};

// Samples per pixel for a colour type. Palette images, and any type not listed, count one sample:
// the index.
inline int PngChannels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // palette index
    }
}

// libpng write callback. The io pointer is the std::string given to png_set_write_fn, so each
// block libpng writes is appended to that string. No flush function is registered.
inline void AppendBytes(png_structp png, png_bytep data, size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

// Random pixel rows of the given kind, written with libpng (default error handling: the fixtures are valid).
inline std::string MakePng(const PngShape& shape) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error jumps back here, and the fixture aborts instead of returning a partial file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::abort();
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, shape.width, shape.height, shape.bitDepth, shape.colorType,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // The palette has four entries to match the 0x03 mask applied to palette row bytes below, so
    // at 8-bit depth each index falls inside the palette.
    png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    if (shape.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 4);
    }
    // Each png_text points into shape's strings, so shape must stay alive until png_write_info has
    // run.
    std::vector<png_text> texts;
    for (auto& [k, v] : shape.texts) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(k.c_str());
        t.text = const_cast<char*>(v.c_str());
        texts.push_back(t);
    }
    for (auto& [k, v] : shape.compressedTexts) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_zTXt;
        t.key = const_cast<char*>(k.c_str());
        t.text = const_cast<char*>(v.c_str());
        t.text_length = v.size();
        texts.push_back(t);
    }
    if (!texts.empty()) {
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    }
    png_write_info(png, info);
    // Bytes per row, rounded up to whole bytes. Width 5 RGB at depth 8 gives (5*3*8+7)/8 = 15.
    // Width 5 grey at depth 1 gives (5+7)/8 = 1.
    const size_t rowBytes = (size_t(shape.width) * PngChannels(shape.colorType) * shape.bitDepth + 7) / 8;
    std::mt19937 random(shape.seed);
    // Rows are separate vectors, so pointers collects each row's start for png_write_image. That
    // call also handles the interlace passes.
    std::vector<std::vector<uint8_t>> rows(shape.height, std::vector<uint8_t>(rowBytes));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        for (auto& b : row) {
            b = uint8_t(random() & (shape.colorType == PNG_COLOR_TYPE_PALETTE ? 0x03 : 0xFF));
        }
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    // Passing no info here means no chunks follow the image data apart from IEND.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Recomputes the CRC of the chunk that starts at `offset` (its length field).
inline void FixPngCrc(std::string& bytes, size_t offset) {
    auto* p = reinterpret_cast<uint8_t*>(bytes.data()) + offset;
    uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    uint32_t crc = static_cast<uint32_t>(crc32(0, p + 4, length + 4));
    uint8_t* c = p + 8 + length;
    c[0] = uint8_t(crc >> 24), c[1] = uint8_t(crc >> 16), c[2] = uint8_t(crc >> 8), c[3] = uint8_t(crc);
}

// Stores v most significant byte first, the byte order of PNG header fields. Bytes at through at +
// 3 must already exist.
inline void PutBigEndian32(std::string& bytes, size_t at, uint32_t v) {
    bytes[at] = char(v >> 24), bytes[at + 1] = char(v >> 16), bytes[at + 2] = char(v >> 8),
    bytes[at + 3] = char(v);
}

// The default size, 33x17, is not a multiple of 8 or 16 in either direction.
struct JpegShape {
    int width = 33;
    int height = 17;
    int components = 3;    // 1 grey, 3 YCbCr, 4 CMYK
    bool subsample = true; // 4:2:0 when true, else 4:4:4
    int quality = 85;
    bool progressive = false;
    unsigned seed = 2;
};

// A smooth random picture (gradients plus noise), so that the lossy codec has something to keep.
inline std::string MakeJpeg(const JpegShape& shape) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = shape.width;
    c.image_height = shape.height;
    c.input_components = shape.components;
    // Any components value other than 1 or 3 is treated as CMYK.
    c.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : shape.components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set first. The quality
    // and sampling changes after it override the defaults.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, shape.quality, TRUE);
    if (shape.components == 3) {
        // Only component 0's factors change; the other components keep factor 1. A value of 2
        // therefore gives 4:2:0 and 1 gives 4:4:4.
        int h = shape.subsample ? 2 : 1;
        c.comp_info[0].h_samp_factor = h;
        c.comp_info[0].v_samp_factor = h;
    }
    if (shape.progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::mt19937 random(shape.seed);
    std::vector<uint8_t> row(size_t(shape.width) * shape.components);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < shape.width; ++x) {
            for (int k = 0; k < shape.components; ++k) {
                int v = (x * 7 + int(c.next_scanline) * 5 + k * 60) % 256 + int(random() % 16);
                row[size_t(x) * shape.components + k] = uint8_t(v > 255 ? 255 : v);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied into the returned string before the destination buffer is released with
    // free.
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

} // namespace fixtures
