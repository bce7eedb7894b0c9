#include "DISPLAY/AnimationLayer.h"

#include "APPLICATION/Clock.h"
#include "APPLICATION/EngineContext.h"
#include "GRAPHICS/ScreenRevision.h"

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

// Frames receive no update pass, so they have no mouse events. The pass only tells the graphics system
// when time has brought another frame, so that the frame is drawn.
void CAnimationLayer::OnUpdate(const CMatrix2D&, float, int32_t) {
    if (frames_.Select(TimerNow()) != shown_) {
        MarkScreenChanged();
    }
}

void CAnimationLayer::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    IDisplayObject* frame = frames_.Select(TimerNow());
    shown_ = frame;
    if (frame) {
        frame->Draw(world, alpha);
    }
}

} // namespace vordane
