#pragma once

#include "GRAPHICS/PixelRect.h"
#include "GRAPHICS/Surface.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vordane {

// The six coefficients of a 2-D affine map: x' = a*x + b*y + tx, y' = c*x + d*y + ty (the layout of the
// display objects' matrix, which hands its world matrix and inverse over in this form).
struct CAffine {
    float a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;
    bool HasLinearPart() const { return a != 1 || b != 0 || c != 0 || d != 1; }
};

// An image layer's drawing state in a back end: the image brought through the layer's world matrix, the
// screen rectangle it covers, and the draw into the render target.
class ILayerImage {
public:
    virtual ~ILayerImage() = default;
    // Forgets the image and the mask: the next Prepare starts afresh.
    virtual void Reset() = 0;
    // Brings the state up to date before a draw. `matrixChanged`: the world matrix (and its inverse) were
    // just recomputed; `contentChanged`: scale, rotation, mirroring, clip, image or mask changed. `clip`:
    // the source rectangle inside the image, or null for the whole image.
    virtual void Prepare(std::shared_ptr<const ISurface> image, std::shared_ptr<const ISurface> mask,
                         const CPixelRect* clip, const CAffine& world, const CAffine& inverse,
                         bool matrixChanged, bool contentChanged) = 0;
    // Blends into `target` with the layer mode, opacity and colour key.
    virtual void Draw(ISurface& target, int mode, double opacity, uint32_t colourKey) = 0;
    // The screen rectangle: inclusive corners as integers, given as corner and size.
    virtual const CPixelRect& GetScreenRect() const = 0;
};

// Makes the drawing state of each new layer; the back end chosen at start-up supplies it.
using LayerImageMaker = std::function<std::unique_ptr<ILayerImage>()>;

} // namespace vordane
