#include "SOUND/FFmpeg/SwrResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>

namespace vordane {
namespace {

// Above this the downsampling filter grows with the ratio (megabytes of taps per source at absurd rates).
constexpr int32_t kMaxRate = 384000;

} // namespace

std::unique_ptr<IResampler> CSwrResampler::Make(int32_t sourceRate, int32_t sourceChannels,
                                                int32_t outputRate) {
    if (sourceRate <= 0 || sourceRate > kMaxRate || outputRate <= 0 || outputRate > kMaxRate ||
        (sourceChannels != 1 && sourceChannels != 2)) {
        return nullptr;
    }
    // The source's channels are kept: a mono source is resampled once and then copied to both sides at
    // full level (as a mono buffer plays), which also halves the filter work of mono effects.
    AVChannelLayout layout;
    av_channel_layout_default(&layout, sourceChannels);
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLT, outputRate, &layout, AV_SAMPLE_FMT_S16,
                            sourceRate, 0, nullptr) < 0) {
        return nullptr;
    }
    if (swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<IResampler>(new CSwrResampler(context, sourceChannels == 1));
}

CSwrResampler::~CSwrResampler() {
    swr_free(&context_);
}

size_t CSwrResampler::Convert(const int16_t* in, size_t frames, float* out, size_t capacity) {
    // A null input would flush (end the stream with padding); an empty one only drains what is buffered.
    static const int16_t kNothing = 0;
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(frames ? in : &kNothing)};
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out)};
    const int converted =
        swr_convert(context_, outPlanes, static_cast<int>(std::min<size_t>(capacity, INT_MAX)), inPlanes,
                    static_cast<int>(std::min<size_t>(frames, INT_MAX)));
    const size_t n = converted > 0 ? static_cast<size_t>(converted) : 0;
    // Mono came out in the first n floats; spread it to both sides from the end, so nothing is overwritten
    // before it is read.
    for (size_t i = n; mono_ && i-- > 0;) {
        out[2 * i + 1] = out[i];
        out[2 * i] = out[i];
    }
    return n;
}

} // namespace vordane
