/*
 * Reads 8-bit grey, RGB and RGBA PNG files into surfaces and encodes surfaces back to PNG, on
 * libpng. Loading first checks the signature, the IHDR position and that every chunk fits in the
 * file. It then feeds libpng through ReadSource and ReadCallback, from the file or from a
 * whole-file copy, reads the header and text chunks, and only then sets transforms and decodes
 * into locked surface rows. Each libpng step runs in its own setjmp function so ErrorCallback's
 * longjmp lands there, and ReadStructs and WriteStructs free libpng state on every return. Load
 * and save return true on failure.
 */
#include "GRAPHICS/Png.h"

#include "GRAPHICS/SurfaceLimits.h"
#include "RESOURCE/File.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace vordane {
namespace {

// Guards against hostile files: ancillary chunks are bounded, and so is the in-memory copy of a file.
constexpr png_alloc_size_t kChunkMallocMax = 8u * 1024 * 1024;
// libpng's cap on the number of ancillary chunks it keeps for one file.
constexpr png_uint_32 kChunkCacheMax = 1000;
constexpr int64_t kMaxInMemoryFile = 256ll * 1024 * 1024;

// The io pointer handed to libpng: with `file` set, bytes stream from it; otherwise they come from
// `data` at `position`, which grows with each read up to `size`.
struct ReadSource {
    CFile* file;         // streaming source, or
    const uint8_t* data; // whole-file buffer
    size_t size;
    size_t position;
};

void ReadCallback(png_structp png, png_bytep out, size_t n) {
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (source->file) {
        // A short read is an error: libpng must never be handed stale bytes.
        if (source->file->Read(out, n) != n) {
            png_error(png, "short read");
        }
        return;
    }
    // Written as a subtraction so a large `n` cannot wrap position + n. E.g. size 100, position
    // 96, n 8: 4 < 8, so libpng gets an error instead of bytes past the buffer.
    if (source->size - source->position < n) {
        png_error(png, "short read");
    }
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
}

void WriteCallback(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        out->append(reinterpret_cast<const char*>(data), n);
    } catch (...) {
        failed = true; // never let an exception cross libpng's frames
    }
    // png_error is called after the catch block has ended, so the jump does not leave from inside
    // a handler.
    if (failed) {
        png_error(png, "out of memory");
    }
}

void FlushCallback(png_structp) {}

// Every png_error ends here: the jump returns to the setjmp of the step function that is running,
// which then returns false to its caller.
[[noreturn]] void ErrorCallback(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings are dropped; with benign errors allowed, libpng reports bad ancillary data this way
// too.
void WarningCallback(png_structp, png_const_charp) {}

// Each step that may end in png_error runs in a function of its own around setjmp, with only trivially
// destructible locals, so the jump skips no destructor.
bool ReadInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    return true;
}

// Must run after ReadInfo and before ReadImage. Output is in B, G, R order, RGB gains a 0xFF
// fourth byte to match 4-byte surface rows, and interlaced images are assembled by png_read_image
// over all passes. png_read_update_info makes png_get_rowbytes report the transformed row size.
bool SetTransforms(png_structp png, png_infop info, int colorType) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_bgr(png);
    if (colorType == PNG_COLOR_TYPE_RGB) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool ReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

bool WriteImage(png_structp png, png_infop info, const ISurface& surface, int level, png_textp texts,
                int textCount, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    const int format = surface.GetFormat();
    const int colorType = format == kFormatGrey  ? PNG_COLOR_TYPE_GRAY
                          : format == kFormatRgb ? PNG_COLOR_TYPE_RGB
                                                 : PNG_COLOR_TYPE_RGB_ALPHA;
    // No row filters, so only the zlib level affects the output size.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.GetWidth()),
                 static_cast<png_uint_32>(surface.GetHeight()), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (textCount > 0) {
        png_set_text(png, info, texts, textCount);
    }
    png_write_info(png, info);
    png_set_bgr(png);
    if (format == kFormatRgb) {
        png_set_filler(png, 0, PNG_FILLER_AFTER); // on writing: strip the fourth byte
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// Owns the libpng read structures for every exit path.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every return of the load, including after a longjmp, because the jump only goes back
    // to a step function, which then returns normally.
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// Walks the chunk list up to IEND: every chunk must fit in the bytes the file has. libpng allocates (and
// clears) a buffer of a chunk's declared length before reading it, and with benign errors allowed its own
// length check is only a warning, so a 200-byte file could otherwise ask for gigabytes.
bool ChunksFitInFile(CFile& file) {
    const int64_t size = file.GetSize();
    // Chunks start after the 8-byte signature; each takes 4 length bytes, 4 type bytes, its data
    // and a 4-byte CRC, hence 12 + length. E.g. a 200-byte file whose first chunk declares 1000
    // bytes: 8 + 12 + 1000 > 200, refused.
    int64_t at = 8;
    while (at + 12 <= size) {
        uint8_t header[8];
        if (file.Seek(at, 0) != 0 || file.Read(header, sizeof header) != sizeof header) {
            return false;
        }
        const uint32_t length = uint32_t{header[0]} << 24 | uint32_t{header[1]} << 16 | uint32_t{header[2]} << 8 |
                                uint32_t{header[3]};
        // PNG chunk lengths above 2^31 - 1 are invalid; the sum is done in 64 bits so it cannot
        // wrap.
        if (length > 0x7FFFFFFFu || at + 12 + int64_t{length} > size) {
            return false;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) {
            return true;
        }
        at += 12 + int64_t{length};
    }
    // Running out of bytes before an IEND chunk fails the file.
    return false;
}

} // namespace

void CPng::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"png", "PNG"};
}

bool CPng::LoadFromFile(ISurface* surface, CFile& file) {
    uint8_t head[16];
    // The 16 bytes hold the signature start, then the first chunk's type at offset 12 (after 8
    // signature and 4 length bytes), which must be IHDR. Seek rewinds because ChunksFitInFile
    // moved the position.
    if (file.Read(head, sizeof head) != sizeof head || std::memcmp(head, "\x89PNG", 4) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0 || !ChunksFitInFile(file) || file.Seek(0, 0) != 0) {
        return true;
    }
    std::string whole;
    ReadSource source{&file, nullptr, 0, 0};
    // The copy is capped at kMaxInMemoryFile; `whole` must outlive the decode, since `source`
    // points into it.
    if (inMemory_) {
        int64_t size = file.GetSize();
        if (size < 0 || size > kMaxInMemoryFile) {
            return true;
        }
        whole.resize(static_cast<size_t>(size));
        if (file.Read(whole.data(), whole.size()) != whole.size()) {
            return true;
        }
        source = {nullptr, reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), 0};
    }

    ReadStructs s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (!s.png) {
        return true;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        return true;
    }
    // Set before the header is read: images wider or taller than kMaxSurfaceSide are refused by
    // libpng, and chunk buffers are capped.
    png_set_user_limits(s.png, kMaxSurfaceSide, kMaxSurfaceSide);
    png_set_chunk_malloc_max(s.png, kChunkMallocMax);
    png_set_chunk_cache_max(s.png, kChunkCacheMax);
    // Files that loaded with older libpng versions still load: bad ancillary data is not fatal.
    png_set_benign_errors(s.png, 1);
    png_set_option(s.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_read_fn(s.png, &source, ReadCallback);
    if (!ReadInfo(s.png, s.info)) {
        return true;
    }

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // Cleared only once the header has been read, so a file that fails earlier leaves the previous
    // file's texts in place.
    texts_.clear();
    png_textp texts = nullptr;
    int textCount = 0;
    png_get_text(s.png, s.info, &texts, &textCount);
    for (int i = 0; i < textCount; ++i) {
        const char* value = texts[i].text ? texts[i].text : "";
        // compression > 0 marks an iTXt entry, whose length is in itxt_length; a null text gives
        // an empty value, and a repeated key keeps the last value.
        size_t length = texts[i].compression > 0 ? texts[i].itxt_length : texts[i].text_length;
        texts_[texts[i].key] = std::string(value, texts[i].text ? length : 0);
    }
    // A null surface asks for the header and texts only, which counts as success.
    if (!surface) {
        return false;
    }

    // Only bit depth 8 with grey, RGB or RGBA is accepted; palette, grey-alpha and 16-bit images
    // keep format -1 and fail.
    int format = -1;
    if (bitDepth == 8) {
        format = colorType == PNG_COLOR_TYPE_GRAY        ? kFormatGrey
                 : colorType == PNG_COLOR_TYPE_RGB       ? kFormatRgb
                 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? kFormatRgba
                                                         : -1;
    }
    if (format < 0 || !SetTransforms(s.png, s.info, colorType)) {
        return true;
    }
    const size_t bpp = format == kFormatGrey ? 1 : 4;
    // After the transforms each row must be exactly width * bpp bytes, e.g. width 100 RGB: 100 * 4
    // = 400, the size of a surface row.
    if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * bpp) {
        return true;
    }
    // Sizes are checked before Init allocates; a nonzero Init result is a failure.
    if (!CheckedImageBytes(width, height, static_cast<int64_t>(bpp)) ||
        surface->Init(static_cast<int32_t>(width), static_cast<int32_t>(height), format, 0)) {
        return true;
    }
    // The row pointers are taken after Lock and used only before Unlock.
    std::vector<png_bytep> rows(height);
    surface->Lock();
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = surface->GetRow(static_cast<int32_t>(y));
    }
    // Zero height decodes nothing and succeeds; otherwise a null first row fails the load.
    bool ok = height == 0 || (rows[0] != nullptr && ReadImage(s.png, rows.data()));
    surface->Unlock();
    return !ok;
}

bool CPng::SavePng(const ISurface& surface, std::string& out, int level, const TextMap& texts) {
    const int format = surface.GetFormat();
    if (format != kFormatGrey && format != kFormatRgb && format != kFormatRgba) {
        return true;
    }
    if (surface.GetWidth() <= 0 || surface.GetHeight() <= 0) {
        return true;
    }
    // Clamped to zlib's range 0..9: -3 becomes 0, 12 becomes 9.
    level = level < 0 ? 0 : level > 9 ? 9 : level;
    std::vector<png_bytep> rows(static_cast<size_t>(surface.GetHeight()));
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        // libpng copies each row before transforming it, so the surface is only read.
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(surface.GetRow(y));
        if (!rows[static_cast<size_t>(y)]) {
            return true;
        }
    }
    // Each png_text points into the caller's map strings, which stay alive for the whole call.
    std::vector<png_text> chunks;
    for (const auto& [key, value] : texts) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(value.c_str());
        t.text_length = value.size();
        chunks.push_back(t);
    }

    WriteStructs s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (!s.png) {
        return true;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        return true;
    }
    // Encoded into a local string and appended only on success, so `out` is left unchanged on
    // failure.
    std::string encoded;
    png_set_write_fn(s.png, &encoded, WriteCallback, FlushCallback);
    if (!WriteImage(s.png, s.info, surface, level, chunks.data(), static_cast<int>(chunks.size()),
                    rows.data())) {
        return true;
    }
    out += encoded;
    return false;
}

// SavePng with no text chunks.
bool CPng::Save(const ISurface& surface, std::string& out, int level) {
    return SavePng(surface, out, level, {});
}

} // namespace vordane
