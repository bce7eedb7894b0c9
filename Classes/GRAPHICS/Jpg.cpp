#include "GRAPHICS/Jpg.h"

#include "GRAPHICS/SurfaceLimits.h"
#include "RESOURCE/File.h"

#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace vordane {
namespace {

// A file larger than this is not read into memory at all (its size may come from a pack entry).
constexpr int64_t kMaxJpegFile = 64ll * 1024 * 1024;
// libjpeg's own working memory (progressive coefficient buffers, say) and its number of scans are bounded.
constexpr long kMaxDecoderMemory = 256l * 1024 * 1024;
constexpr int kMaxScans = 1000;

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (truncated data, say) are not errors: the image decodes with libjpeg's fill.
void OutputMessage(j_common_ptr) {}

void ProgressMonitor(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        ERREXIT(cinfo, JERR_NOT_COMPILED);
    }
}

// One decompressor with its error manager; destroyed on every exit path.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_progress_mgr progress;
    bool created = false;
    ~Decoder() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
};

// Each step that may end in a libjpeg error runs in a function of its own around setjmp, with only
// trivially destructible locals, so the jump skips no destructor.
bool ReadHeader(Decoder& d, const uint8_t* data, size_t length) {
    std::memset(&d.cinfo, 0, sizeof d.cinfo);
    d.cinfo.err = jpeg_std_error(&d.error.base);
    d.error.base.error_exit = ErrorExit;
    d.error.base.output_message = OutputMessage;
    if (setjmp(d.error.jump)) {
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    d.progress.progress_monitor = ProgressMonitor;
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    d.cinfo.dct_method = JDCT_IFAST;
    d.cinfo.do_fancy_upsampling = FALSE;
    d.cinfo.do_block_smoothing = FALSE;
    d.cinfo.quantize_colors = FALSE;
    d.cinfo.dither_mode = JDITHER_NONE;
    d.cinfo.out_color_space = d.cinfo.num_components == 3 ? JCS_EXT_BGRX : JCS_GRAYSCALE;
    return true;
}

// Decodes every scanline: row y goes to rows(y). With `alpha`, its bytes for row y go into the fourth
// byte of each pixel (the rows then hold 4 bytes per pixel).
struct RowTarget {
    ISurface* surface; // rows come from the surface, or
    uint8_t* buffer;   // from a plain buffer of `pitch` bytes per row
    size_t pitch;
    const uint8_t* alpha; // width bytes per row, or null
};

bool ReadScanlines(Decoder& d, const RowTarget& target, JDIMENSION width, JDIMENSION height, int components) {
    if (setjmp(d.error.jump)) {
        return false;
    }
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_width != width || d.cinfo.output_height != height ||
        d.cinfo.output_components != components) {
        return false;
    }
    while (d.cinfo.output_scanline < height) {
        const JDIMENSION y = d.cinfo.output_scanline;
        JSAMPROW row = target.surface ? target.surface->GetRow(static_cast<int32_t>(y))
                                      : target.buffer + static_cast<size_t>(y) * target.pitch;
        if (!row) {
            return false;
        }
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) {
            return false;
        }
        if (target.alpha) {
            const uint8_t* a = target.alpha + static_cast<size_t>(y) * width;
            for (JDIMENSION x = 0; x < width; ++x) {
                row[static_cast<size_t>(x) * 4 + 3] = a[x];
            }
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

bool StartsLikeJpeg(const uint8_t* data, size_t length) {
    return data && length >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

} // namespace

void CJpg::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"jpg", "jpeg", "JPG", "JPEG"};
}

bool CJpg::LoadFromFile(ISurface* surface, CFile& file) {
    int64_t size = file.GetSize();
    if (size < 2 || size > kMaxJpegFile || file.Seek(0, 0) != 0) {
        return true;
    }
    // File size + 4096 zeroed bytes, as the decoder has always been given.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 4096]());
    if (!buffer || file.Read(buffer.get(), static_cast<size_t>(size)) != static_cast<size_t>(size)) {
        return true;
    }
    return DecodeJpeg(surface, buffer.get(), static_cast<size_t>(size), nullptr, 0);
}

bool CJpg::DecodeJpeg(ISurface* surface, const uint8_t* data, size_t length, const uint8_t* alpha,
                      size_t alphaLength) {
    if (!surface || !StartsLikeJpeg(data, length)) {
        return true;
    }
    Decoder main;
    if (!ReadHeader(main, data, length)) {
        return true;
    }
    const JDIMENSION width = main.cinfo.image_width;
    const JDIMENSION height = main.cinfo.image_height;
    const int components = main.cinfo.num_components;
    if (components != 3 && !(components == 1 && !alpha)) {
        return true;
    }
    const int format = components == 1 ? kFormatGrey : alpha ? kFormatRgba : kFormatRgb;
    // Sizes are checked before anything is allocated.
    if (!CheckedImageBytes(width, height, components == 1 ? 1 : 4)) {
        return true;
    }

    if (alpha) {
        // The alpha plane must be one grey channel of exactly the main image's size.
        Decoder plane;
        if (!StartsLikeJpeg(alpha, alphaLength) || !ReadHeader(plane, alpha, alphaLength) ||
            plane.cinfo.num_components != 1 || plane.cinfo.image_width != width ||
            plane.cinfo.image_height != height) {
            return true;
        }
        const size_t need = static_cast<size_t>(width) * height;
        if (need > scratchCapacity_) {
            scratch_.reset(new (std::nothrow) uint8_t[need]);
            scratchCapacity_ = scratch_ ? need : 0;
            if (!scratch_) {
                return true;
            }
        }
        if (!ReadScanlines(plane, {nullptr, scratch_.get(), width, nullptr}, width, height, 1)) {
            return true;
        }
    }

    if (surface->Init(static_cast<int32_t>(width), static_cast<int32_t>(height), format, 0)) {
        return true;
    }
    surface->Lock();
    bool ok = ReadScanlines(main, {surface, nullptr, 0, alpha ? scratch_.get() : nullptr}, width, height,
                            components == 3 ? 4 : 1);
    surface->Unlock();
    return !ok;
}

} // namespace vordane
