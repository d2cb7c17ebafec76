// PerspectiveWarp: placed pixels mapped onto a distort quad, as a new axis-aligned image.
#pragma once

#include "model/layers/LayerMask.h"
#include "model/transform/DistortQuad.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QRect>

namespace velmora {

/// A warped image and the placement that puts it back on the canvas.
struct WarpedImage {
  PixelImage image;
  LayerTransform placement;
};

/// How `perspectiveWarp` renders.
struct PerspectiveWarpOptions {
  /// The image is an 8-bit grey mask; the result is one too (deep ignored).
  bool isMask = false;
  /// Longest side of the result when not at full resolution.
  double maxSide = 2048;
  /// One result pixel per document unit; `maxSide` is ignored.
  bool fullResolution = false;
  /// Keep 16-bit integer or half-float channels (a half-float source stays
  /// half-float, any other becomes 16-bit).
  bool deep = false;
};

/// Maps `image`, placed with `placement` (only its flips, which decide which
/// image corner lands on which quad corner, and its sampling count), onto
/// `quad`. The result covers the quad's box widened to whole pixels (origin
/// floor of the smallest coordinates, size up to the ceiling of the largest),
/// placed with rotation 0, no flips and the input's sampling; at full
/// resolution one pixel per unit, else scaled by min(maxSide / longer side,
/// 1) with each side at least 1. A convex quad is warped through its
/// projective map, any other valid quad as the two triangles on either side
/// of the diagonal p0–p2, each mapped affinely; both go through the
/// resampler's Lanczos kernel in premultiplied space. What lies outside the
/// quad is transparent (0 for a mask). A 1 × 1 mask comes back as the same
/// image object. Throws ProjectError::invalid for an invalid quad,
/// ProjectError::tooLarge for a box side outside 1 … 30,000 or more than
/// 200,000,000 pixels, ExportError::render when a bitmap cannot be made.
WarpedImage perspectiveWarp(const PixelImage& image, const LayerTransform& placement,
                            const DistortQuad& quad, const PerspectiveWarpOptions& options);

/// `mask`'s pixels warped like `perspectiveWarp` (with `options.isMask`
/// set) and, when its border reveals, laid on white outside the quad, so
/// the distorted mask reads its border value wherever the quad does not
/// reach. Throws what `perspectiveWarp` throws.
WarpedImage warpDistortedMask(const LayerMask& mask, const LayerTransform& placement,
                              const DistortQuad& quad, const PerspectiveWarpOptions& options);

/// A layer's pixels warped at full resolution with the transparent border
/// trimmed.
struct DistortedPixels {
  PixelImage image;
  LayerTransform placement;
  /// The part of the untrimmed result that was kept, in its pixels.
  QRect crop;
};

/// `perspectiveWarp` at full resolution (not a mask), then cut to the box of
/// the pixels whose alpha is not 0, the placement moved and sized alike. A
/// result with nothing visible or nothing to trim is returned whole. Throws
/// what `perspectiveWarp` throws.
DistortedPixels distortLayerPixels(const PixelImage& image, const LayerTransform& placement,
                                   const DistortQuad& quad, bool deep);

} // namespace velmora
