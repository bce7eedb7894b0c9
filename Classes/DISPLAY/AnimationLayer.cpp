#include "DISPLAY/AnimationLayer.h"

#include "APPLICATION/Clock.h"
#include "APPLICATION/EngineContext.h"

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

// Frames receive no update pass, so they have no mouse events.
void CAnimationLayer::OnUpdate(const CMatrix2D&, float, int32_t) {}

void CAnimationLayer::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    if (IDisplayObject* frame = frames_.Select(TimerNow())) {
        frame->Draw(world, alpha);
    }
}

} // namespace vordane
