// LayerEffectsRenderer: draws a layer's pixels with its active effects into one
// image grown by a margin on every side.
#pragma once

#include "model/effects/LayerEffects.h"
#include "model/pixels/ImagePixelLimit.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <optional>

namespace velmora {

/// A layer drawn with its effects: `image` is the padded canvas, 8-bit sRGB
/// premultiplied RGBA, holding the layer's pixels at (margin, margin);
/// `margin` is a whole number of pixels.
struct LayerEffectsRender {
  PixelImage image;
  double margin = 0;
};

/// Shared rules of the functions below:
/// - the padded canvas is W × H pixels, origin top-left, y down; a layer of
///   w × h pixels sits in the rectangle L = (m, m, w, h), W = w + 2m,
///   H = h + 2m;
/// - grey masks are W × H 8-bit grey images (Format_Grayscale8) whose values
///   are coverage: 255 paints fully, 0 not at all;
/// - a layer image may be of any format and is read as 8-bit premultiplied
///   RGBA; a `layerOrigin` is the top-left corner of the layer's rectangle
///   (its size is the image's), drawn at whole pixels: the origin is rounded
///   to the nearest pixel;
/// - a blur of b pixels is a Gaussian of sigma b / 2 over the canvas with its
///   edges extended outward;
/// - effect colours and opacities are taken to the nearest of 256 levels, and
///   every blend rounds to the nearest 8-bit value;
/// - failing to get memory for a bitmap or a buffer throws
///   ExportError::render(). All functions may run on any thread.
namespace LayerEffectsRenderer {

/// The padded canvas may not hold more pixels than this.
inline constexpr std::int64_t maxPaddedPixels = maxImagePixels;

/// The margin the active effects `effects` need: the greatest of an outside
/// stroke's size, a drop shadow's distance + 3 × blur and 3 × an outer glow's
/// size (presence alone counts, whatever the opacity), rounded up, plus 2.
double margin(const LayerEffects& effects);

/// The padded canvas for a layer of `layerSize` pixels and `margin`, or
/// nothing when a side would be below 1 or the area above maxPaddedPixels.
std::optional<QSize> paddedSize(QSize layerSize, double margin);

/// Renders `image` through its optional `mask` (a null image: none) with the
/// enabled effects of `effects`: the masked layer laid into the padded
/// canvas, then the layer-effects pass (LayerEffectsPass) over it, the one
/// implementation of the effects that the canvas, the effects previews, the
/// live surface of a stroke and exports share (shadows move by fractions of
/// a pixel). Throws ProjectError::invalid() when an enabled effect is out of
/// range, ProjectError::tooLarge() when paddedSize gives nothing, and
/// ExportError::render() for a null image, a failed allocation or a failed
/// pass (ExportError::tooLarge() beyond the pass's pixel limit).
LayerEffectsRender render(const QImage& image, const QImage& mask, const LayerEffects& effects);

/// `render` through the process-wide cache (LayerEffectsRenderer::Cache).
/// Never throws: gives nothing when `effects` is absent, has no enabled
/// effect, has an invalid enabled one, or the render fails; the caller then
/// draws the layer as if it had no effects.
std::optional<LayerEffectsRender> cachedRender(const PixelImage& image, const PixelImage& mask,
                                               const std::optional<LayerEffects>& effects);

/// The layer's pixels through its mask: `image` itself (as 8-bit premultiplied
/// RGBA) without a mask; otherwise each pixel scaled by the mask's grey value,
/// the mask stretched to the image's size.
QImage maskedImage(const QImage& image, const QImage& mask);

/// 255 × the image's alpha inside the layer's rectangle, 0 elsewhere; blurred
/// when `blur` > 0.
QImage alphaPlane(const QImage& image, QPointF layerOrigin, QSize canvas, double blur);

/// Outer-glow coverage: the alpha plane blurred by `size`, times one minus the
/// unblurred alpha, so the glow shows only outside the opaque pixels.
QImage glowMask(const QImage& image, QPointF layerOrigin, QSize canvas, double size);

/// Stroke coverage: the alpha spread over a square of side 2r + 1 (r = size
/// rounded half away from zero, at least 1) minus the alpha, outside; the
/// alpha minus its shrunk version inside, where the canvas counts as
/// surrounded by transparency.
QImage strokeRing(const QImage& image, const StrokeEffect& stroke, QPointF layerOrigin,
                  QSize canvas);

/// Inner-shadow coverage: one minus the alpha plane blurred by the shadow's
/// blur, the layer's rectangle moved by the shadow's offset.
QImage shadowMask(const QImage& image, const InnerShadowEffect& shadow, QPointF layerOrigin,
                  QSize canvas);

/// How far a shadow at `angle` degrees (light direction, counter-clockwise
/// from +x with y up) and `distance` moves the layer's shape, in canvas
/// pixels (y down): (−cos θ, +sin θ) × distance.
QPointF shadowOffset(double angle, double distance);

} // namespace LayerEffectsRenderer

} // namespace velmora
