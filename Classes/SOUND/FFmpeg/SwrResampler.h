#pragma once

#include "SOUND/Resampler.h"

#include <cstdint>
#include <memory>

struct SwrContext;

namespace vordane {

// The resampler on libswresample.
class CSwrResampler : public IResampler {
public:
    // A resampler from `sourceRate` Hz with `sourceChannels` (1 or 2) to stereo at `outputRate` Hz; null
    // when libswresample refuses the rates or a rate lies outside what the engine plays.
    static std::unique_ptr<IResampler> Make(int32_t sourceRate, int32_t sourceChannels, int32_t outputRate);
    ~CSwrResampler() override;
    size_t Convert(const int16_t* in, size_t frames, float* out, size_t capacity) override;

private:
    CSwrResampler(SwrContext* context, bool mono) : context_(context), mono_(mono) {}
    SwrContext* context_;
    bool mono_;
};

} // namespace vordane
