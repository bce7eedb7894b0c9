#pragma once

#include "DISPLAY/DisplayObject.h"
#include "GRAPHICS/GraphicRenderer.h"
#include "GRAPHICS/ImageRef.h"
#include "GRAPHICS/LayerImage.h"
#include "GRAPHICS/SurfaceFactory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vordane {

// An image layer: a display object that shows an image (optionally through a grey mask) and answers
// mouse events.
class ILayer : public virtual IDisplayObject {
public:
    // A mouse event action (click, roll-over, roll-out, drag-in, drag, drag-out). Copies made by Clone and
    // by the page forwarding call the same target. Handlers run in the update pass, while the layer tree
    // is being walked: they record the event or post script work to the interpreter's deferred actions,
    // and never change the tree themselves.
    using Handler = std::function<void()>;

    virtual std::shared_ptr<ISurface> GetSurface() const = 0;
    virtual std::shared_ptr<ISurface> GetMask() const = 0;
    // The references themselves: a copy keeps a cache entry in use.
    virtual CImageRef GetSurfaceRef() const = 0;
    virtual CImageRef GetMaskRef() const = 0;
    virtual int32_t GetClickableThreshold() const = 0;
    virtual bool GetDraggable() const = 0;
    virtual Handler GetOnClick() const = 0;
    virtual Handler GetOnRollOver() const = 0;
    virtual Handler GetOnRollOut() const = 0;
    virtual Handler GetOnDragIn() const = 0;
    virtual Handler GetOnDrag() const = 0;
    virtual Handler GetOnDragOut() const = 0;
    // Sets the image (a plain surface or a cache lease); clears the mask and the transformed image.
    virtual void SetSurface(CImageRef image) = 0;
    // An empty mask clears it. Otherwise it is taken only when it is grey (format 0), the image has format 1
    // or 2 and both have the same size; any other mask is ignored.
    virtual void SetMask(CImageRef mask) = 0;
    virtual void SetClickableThreshold(int32_t threshold) = 0;
    virtual void SetDraggable(bool draggable) = 0;
    virtual void SetOnClick(Handler handler) = 0;
    virtual void ClearOnClick() = 0;
    virtual void SetOnRollOver(Handler handler) = 0;
    virtual void ClearOnRollOver() = 0;
    virtual void SetOnRollOut(Handler handler) = 0;
    virtual void ClearOnRollOut() = 0;
    virtual void SetOnDragIn(Handler handler) = 0;
    virtual void ClearOnDragIn() = 0;
    virtual void SetOnDrag(Handler handler) = 0;
    virtual void ClearOnDrag() = 0;
    virtual void SetOnDragOut(Handler handler) = 0;
    virtual void ClearOnDragOut() = 0;
};

// An image layer: the image drawn through the world matrix into the renderer's current render target by
// the back end's layer image.
class CLayer : public virtual ILayer, public CDisplayObject {
public:
    // `images` makes the drawing state of this layer and of its clones.
    CLayer(std::shared_ptr<IGraphicRenderer> renderer, LayerImageMaker images);
    ~CLayer() override;

    // The clip size when a clip is set, else the image size (0 without an image).
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // A new layer on the same renderer; with copyValues every field, sharing image, mask and handlers.
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;

    std::shared_ptr<ISurface> GetSurface() const override { return image_.Get(); }
    std::shared_ptr<ISurface> GetMask() const override { return mask_.Get(); }
    CImageRef GetSurfaceRef() const override { return image_; }
    CImageRef GetMaskRef() const override { return mask_; }
    int32_t GetClickableThreshold() const override { return clickableThreshold_; }
    bool GetDraggable() const override { return draggable_; }
    Handler GetOnClick() const override { return onClick_; }
    Handler GetOnRollOver() const override { return onRollOver_; }
    Handler GetOnRollOut() const override { return onRollOut_; }
    Handler GetOnDragIn() const override { return onDragIn_; }
    Handler GetOnDrag() const override { return onDrag_; }
    Handler GetOnDragOut() const override { return onDragOut_; }
    void SetSurface(CImageRef image) override;
    void SetMask(CImageRef mask) override;
    void SetClickableThreshold(int32_t threshold) override { clickableThreshold_ = threshold; }
    void SetDraggable(bool draggable) override { draggable_ = draggable; }
    void SetOnClick(Handler handler) override { onClick_ = std::move(handler); }
    void ClearOnClick() override { onClick_ = nullptr; }
    void SetOnRollOver(Handler handler) override { onRollOver_ = std::move(handler); }
    void ClearOnRollOver() override { onRollOver_ = nullptr; }
    void SetOnRollOut(Handler handler) override { onRollOut_ = std::move(handler); }
    void ClearOnRollOut() override { onRollOut_ = nullptr; }
    void SetOnDragIn(Handler handler) override { onDragIn_ = std::move(handler); }
    void ClearOnDragIn() override { onDragIn_ = nullptr; }
    void SetOnDrag(Handler handler) override { onDrag_ = std::move(handler); }
    void ClearOnDrag() override { onDrag_ = nullptr; }
    void SetOnDragOut(Handler handler) override { onDragOut_ = std::move(handler); }
    void ClearOnDragOut() override { onDragOut_ = nullptr; }

    // The back end's drawing state of the image, with its screen rectangle.
    ILayerImage& GetLayerImage() { return *drawing_; }
    const ILayerImage& GetLayerImage() const { return *drawing_; }
    // The RGB value that is transparent in layer mode 3.
    uint32_t GetColorKey() const { return colorKey_; }
    // Sets the content bit for the colour key when the value changes.
    void SetColorKey(uint32_t rgb);
    // Brings the layer image up to date for a draw with this world matrix and these dirty flags.
    virtual void PrepareTransformed(const CMatrix2D& world, int32_t flags);

    const std::shared_ptr<IGraphicRenderer>& GetRenderer() const { return renderer_; }
    // The inverse of the world matrix as of the last pass, and whether it exists (a singular or
    // non-finite matrix has none: such a layer is neither hit nor drawn).
    const CMatrix2D& GetInverseMatrix() const { return inverse_; }
    bool IsInverseValid() const { return inverseValid_; }
    // The screen rectangle of the last prepared draw (inclusive edges).
    CRect GetScreenRect() const;
    // The image pixel under screen pixel (x, y) when the layer is hit there: inside the layer and, with a
    // clickable threshold, over a pixel whose alpha (the top byte of its value, whatever the format; the
    // mask is not looked at) is at least the threshold.
    std::optional<CPoint> HitTest(int32_t x, int32_t y) const;

    // Mouse event state: whether the pointer was inside at the last update, and the running drag (the
    // logical pointer position where it began, (-1, -1) when none, and the layer's position then).
    bool pointerInside = false;
    CPoint dragOrigin{-1, -1};
    CPoint dragStart;

protected:
    void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
    void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;
    // Copies every layer field of `other` (the display values are copied by the caller).
    void CopyLayerValues(const CLayer& other);

private:
    void RefreshInverse(const CMatrix2D& world, int32_t flags);
    // Click, roll-over, roll-out and dragging from the engine's input, run from the update pass.
    void DispatchPointerEvents();

    std::shared_ptr<IGraphicRenderer> renderer_;
    LayerImageMaker images_;
    CImageRef image_;
    CImageRef mask_;
    uint32_t colorKey_ = 0;
    int32_t clickableThreshold_ = 0;
    bool draggable_ = false;
    Handler onClick_;
    Handler onRollOver_;
    Handler onRollOut_;
    Handler onDragIn_;
    Handler onDrag_;
    Handler onDragOut_;
    CMatrix2D inverse_;
    bool inverseValid_ = false;
    bool inverseKnown_ = false;
    bool matrixChangedSincePrepare_ = true;
    bool contentChangedSincePrepare_ = true;
    std::unique_ptr<ILayerImage> drawing_;
};

// A back end's layer factory: layers bound to its renderer, drawn by the layer images it makes.
class CLayerFactory : public ILayerFactory {
public:
    CLayerFactory(std::shared_ptr<IGraphicRenderer> renderer, LayerImageMaker images)
        : renderer_(std::move(renderer)), images_(std::move(images)) {}
    std::shared_ptr<ILayer> CreateLayer() override { return std::make_shared<CLayer>(renderer_, images_); }
    const std::shared_ptr<IGraphicRenderer>& GetRenderer() const { return renderer_; }

private:
    std::shared_ptr<IGraphicRenderer> renderer_;
    LayerImageMaker images_;
};

} // namespace vordane
