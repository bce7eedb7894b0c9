#include "DISPLAY/AnimationLayer.h"

#include "APPLICATION/Clock.h"
#include "APPLICATION/EngineContext.h"
#include "GRAPHICS/ScreenRevision.h"

#include <optional>
#include <utility>

namespace vordane {
namespace {

uint32_t TimerNow() {
    return EngineContext::Instance().Timer().NowMs();
}

} // namespace

std::shared_ptr<IDisplayObject> CAnimationLayer::Clone(bool copyValues) const {
    auto copy = std::make_shared<CAnimationLayer>();
    if (copyValues) {
        copy->CopyDisplayValues(*this);
        copy->frames_ = frames_;
    }
    return copy;
}

void CAnimationLayer::Init(std::shared_ptr<IDisplayObject> first) {
    frames_.Init(std::move(first), TimerNow());
}

void CAnimationLayer::AddFrame(std::shared_ptr<IDisplayObject> frame, int32_t timeMs) {
    frames_.AddFrame(std::move(frame), timeMs);
}

// Frames receive no update pass, so they have no mouse events. What changes the picture is time alone, so
// each draw tells the graphics system when the next frame is due: that frame is drawn even when nothing
// else changed, transition or not.
void CAnimationLayer::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    const uint32_t now = TimerNow();
    IDisplayObject* frame = frames_.Select(now);
    if (std::optional<uint32_t> wait = frames_.TimeToNextChange(now)) {
        ScheduleScreenChange(now, *wait);
    }
    if (frame) {
        frame->Draw(world, alpha);
    }
}

} // namespace vordane
