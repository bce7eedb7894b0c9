#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vordane {

// Pulls the mixer in step with the engine's millisecond clock when no audio device does it: headless
// runs on the virtual clock (audio time then equals virtual time, so runs are reproducible) and runs
// whose device could not be opened (sounds still end on time). Each call pulls the frames due since
// the first call: floor(elapsed ms x rate / 1000), elapsed counted in 64 bits across the clock's wrap.
class CMixerClock {
public:
    // Mixes `frames` interleaved stereo frames into `out`.
    using Pull = std::function<void(float* out, size_t frames)>;
    // Receives every pulled block in order; none discards them.
    using Sink = std::function<void(const float* samples, size_t frames)>;

    CMixerClock(int32_t rate, Pull pull, Sink sink = {});

    void Advance(uint32_t nowMs);
    int64_t FramesPulled() const { return pulled_; }

private:
    static constexpr size_t kBlockFrames = 1024;

    int32_t rate_;
    Pull pull_;
    Sink sink_;
    bool started_ = false;
    uint32_t last_ = 0;
    int64_t elapsedMs_ = 0;
    int64_t pulled_ = 0;
    std::vector<float> block_;
};

} // namespace vordane
