#include "DISPLAY/Layer.h"

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Input.h"
#include "DISPLAY/DisplayMath.h"

namespace vordane {
namespace {

CAffine ToAffine(const CMatrix2D& m) {
    CAffine a;
    a.a = m.a;
    a.b = m.b;
    a.tx = m.tx;
    a.c = m.c;
    a.d = m.d;
    a.ty = m.ty;
    return a;
}

// Runs a copy: a handler may clear or replace itself on the layer while it runs.
void Run(const ILayer::Handler& handler) {
    if (handler) {
        ILayer::Handler copy = handler;
        copy();
    }
}

} // namespace

CLayer::CLayer(std::shared_ptr<IGraphicRenderer> renderer, LayerImageMaker images)
    : renderer_(std::move(renderer)), images_(std::move(images)), drawing_(images_()) {}

CLayer::~CLayer() = default;

int32_t CLayer::GetWidth() const {
    const CRect clip = GetClip();
    if (clip.IsSet()) {
        return clip.GetWidth();
    }
    return image_ ? image_->GetWidth() : 0;
}

int32_t CLayer::GetHeight() const {
    const CRect clip = GetClip();
    if (clip.IsSet()) {
        return clip.GetHeight();
    }
    return image_ ? image_->GetHeight() : 0;
}

std::shared_ptr<IDisplayObject> CLayer::Clone(bool copyValues) const {
    auto copy = std::make_shared<CLayer>(renderer_, images_);
    if (copyValues) {
        copy->CopyDisplayValues(*this);
        copy->CopyLayerValues(*this);
    }
    return copy;
}

void CLayer::CopyLayerValues(const CLayer& other) {
    image_ = other.image_; // a lease is shared, not loaded again
    mask_ = other.mask_;
    colorKey_ = other.colorKey_;
    clickableThreshold_ = other.clickableThreshold_;
    draggable_ = other.draggable_;
    onClick_ = other.onClick_;
    onRollOver_ = other.onRollOver_;
    onRollOut_ = other.onRollOut_;
    onDragIn_ = other.onDragIn_;
    onDrag_ = other.onDrag_;
    onDragOut_ = other.onDragOut_;
    inverse_ = other.inverse_;
    inverseValid_ = other.inverseValid_;
    inverseKnown_ = other.inverseKnown_;
    pointerInside = other.pointerInside;
    dragOrigin = other.dragOrigin;
    dragStart = other.dragStart;
    // The copy builds its own transformed image; it never writes into one the source uses.
    matrixChangedSincePrepare_ = true;
    contentChangedSincePrepare_ = true;
}

void CLayer::SetSurface(CImageRef image) {
    image_ = std::move(image);
    mask_.Reset();
    drawing_->Reset();
    contentChangedSincePrepare_ = true;
    AddDirtyFlags(DIRTY_CONTENT | DIRTY_COLORKEY);
}

void CLayer::SetMask(CImageRef mask) {
    if (!mask) {
        mask_.Reset();
        AddDirtyFlags(DIRTY_CONTENT);
        return;
    }
    if (!image_ || (image_->GetFormat() != kFormatRgb && image_->GetFormat() != kFormatRgba) ||
        mask->GetFormat() != kFormatGrey || mask->GetWidth() != image_->GetWidth() ||
        mask->GetHeight() != image_->GetHeight()) {
        return; // a mask that does not fit is ignored without a message
    }
    mask_ = std::move(mask);
    AddDirtyFlags(DIRTY_CONTENT);
}

void CLayer::SetColorKey(uint32_t rgb) {
    if (rgb == colorKey_) {
        return;
    }
    colorKey_ = rgb;
    AddDirtyFlags(DIRTY_COLORKEY);
}

void CLayer::RefreshInverse(const CMatrix2D& world, int32_t flags) {
    if ((flags & DIRTY_TRANSFORM) == 0 && inverseKnown_) {
        return;
    }
    inverse_ = world;
    inverseValid_ = inverse_.Invert();
    inverseKnown_ = true;
    matrixChangedSincePrepare_ = true;
}

void CLayer::OnUpdate(const CMatrix2D& world, float, int32_t flags) {
    RefreshInverse(world, flags);
    DispatchPointerEvents();
}

void CLayer::DispatchPointerEvents() {
    // Invisible layers never get here: the update pass stops above them.
    if (!draggable_ && !onClick_ && !onRollOver_ && !onRollOut_ && !onDragIn_ && !onDrag_ && !onDragOut_) {
        return;
    }
    if (!EngineContext::Instance().LayerInteraction()) {
        return;
    }
    CInput& input = EngineContext::Instance().Input();
    const MousePoint client = input.GetClientMousePoint();
    const bool inside = HitTest(client.x, client.y).has_value();
    const bool pressed = input.IsDownEdge(kKeyLeftButton);
    if (inside && !draggable_ && pressed) {
        Run(onClick_);
    }
    if (inside && !pointerInside) {
        Run(onRollOver_);
    } else if (!inside && pointerInside) {
        Run(onRollOut_);
    }
    if (draggable_) {
        if (dragOrigin.GetX() != -1) {
            // The new position moves the transform bit, so this frame's draw already shows it.
            const MousePoint mouse = input.GetMousePoint();
            SetLeft(SaturateInt32(int64_t{mouse.x} + dragStart.GetX() - dragOrigin.GetX()));
            SetTop(SaturateInt32(int64_t{mouse.y} + dragStart.GetY() - dragOrigin.GetY()));
            if (!input.IsDown(kKeyLeftButton)) {
                Run(onDragOut_);
                dragOrigin = CPoint(-1, -1);
            } else {
                Run(onDrag_);
            }
        } else if (inside && pressed) {
            Run(onDragIn_);
            const MousePoint mouse = input.GetMousePoint();
            dragOrigin = CPoint(mouse.x, mouse.y);
            dragStart = CPoint(GetLeft(), GetTop());
        }
    }
    pointerInside = inside;
}

void CLayer::OnDraw(const CMatrix2D& world, float alpha, int32_t flags) {
    RefreshInverse(world, flags);
    // Without an image, or with a matrix that has no inverse (nothing to sample through), nothing shows.
    if (!image_ || !inverseValid_ || !renderer_) {
        return;
    }
    PrepareTransformed(world, flags);
    ISurface* target = renderer_->GetRenderTarget();
    if (!target) {
        return;
    }
    drawing_->Draw(*target, GetLayerMode(), alpha, colorKey_);
    ClearDirtyFlags(DIRTY_COLORKEY);
}

void CLayer::PrepareTransformed(const CMatrix2D& world, int32_t flags) {
    if (!image_ || GetXScale() <= 0 || GetYScale() <= 0 || GetAlpha() <= 0 || !GetVisible()) {
        return;
    }
    const bool contentChanged = (flags & DIRTY_CONTENT) != 0 || contentChangedSincePrepare_;
    const CRect clip = GetClip();
    CPixelRect clipRect;
    if (clip.IsSet()) {
        clipRect = {clip.GetLeft(), clip.GetTop(), clip.GetWidth(), clip.GetHeight()};
    }
    drawing_->Prepare(image_.Get(), mask_.Get(), clip.IsSet() ? &clipRect : nullptr, ToAffine(world),
                      ToAffine(inverse_), matrixChangedSincePrepare_, contentChanged);
    matrixChangedSincePrepare_ = false;
    contentChangedSincePrepare_ = false;
}

CRect CLayer::GetScreenRect() const {
    const CPixelRect& r = drawing_->GetScreenRect();
    return CRect(r.left, r.top, r.width, r.height, CRect::kCornerAndSize);
}

std::optional<CPoint> CLayer::HitTest(int32_t x, int32_t y) const {
    if (!image_) {
        return std::nullopt;
    }
    std::optional<CPoint> p = HitContentPixel(*this, inverse_, inverseValid_, x, y);
    if (!p) {
        return std::nullopt;
    }
    uint32_t value = 0;
    // A clip reaching beyond the image: pixels outside it are not there to be hit.
    if (!image_->TryGetPixel(p->GetX(), p->GetY(), value)) {
        return std::nullopt;
    }
    // The top byte of the value: the alpha of format 2, the loaders' 0xFF of format 1, and 0 for grey
    // images, whose value sits in the low byte.
    if (static_cast<int32_t>(value >> 24) < clickableThreshold_) {
        return std::nullopt;
    }
    return p;
}

} // namespace vordane
