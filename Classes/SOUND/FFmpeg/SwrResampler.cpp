#include "SOUND/FFmpeg/SwrResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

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
    AVChannelLayout in;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_default(&in, sourceChannels);
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &out, AV_SAMPLE_FMT_FLT, outputRate, &in, AV_SAMPLE_FMT_S16, sourceRate,
                            0, nullptr) < 0) {
        return nullptr;
    }
    // libswresample would mix a mono centre into each side at -3 dB; a mono buffer plays at full level on
    // both sides, so the matrix copies it unchanged.
    const double monoToStereo[2] = {1.0, 1.0};
    if ((sourceChannels == 1 && swr_set_matrix(context, monoToStereo, 1) < 0) || swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<IResampler>(new CSwrResampler(context));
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
        swr_convert(context_, outPlanes, static_cast<int>(capacity < INT_MAX ? capacity : INT_MAX), inPlanes,
                    static_cast<int>(frames < INT_MAX ? frames : INT_MAX));
    return converted > 0 ? static_cast<size_t>(converted) : 0;
}

} // namespace vordane
