#pragma once

#include "DISPLAY/AnimationFrames.h"
#include "DISPLAY/DisplayObject.h"

#include <cstdint>
#include <memory>

namespace vordane {

// A frame animation: shows one of its frames (image layers) depending on the time since it started, and
// starts again at the loop marker. The frames are composed under the animation's own world matrix and
// opacity, so a frame's properties are relative to the animation. Frames get no update pass (no events).
// The clock is the engine's millisecond timer, read when the animation starts and when it is drawn.
class CAnimationLayer : public CDisplayObject {
public:
    CAnimationLayer() = default;
    ~CAnimationLayer() override = default;

    // Without values: an empty animation. With values: the properties, the frames (shared, so their
    // images stay leased once per frame layer) and the start time, so a page copy keeps its phase.
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;

    // Starts again now with `first` as the only frame, under time 0.
    virtual void Init(std::shared_ptr<IDisplayObject> first);
    // Stores `frame` under `timeMs`, replacing an entry with the same time; an empty frame is the loop
    // marker (the cycle length).
    virtual void AddFrame(std::shared_ptr<IDisplayObject> frame, int32_t timeMs);

    void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;

    const TAnimationFrames<IDisplayObject>& Frames() const { return frames_; }

private:
    TAnimationFrames<IDisplayObject> frames_;
};

} // namespace vordane
