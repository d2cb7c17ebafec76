// FloatingComposite: lifted pixels laid back into the layer they came from.
#pragma once

#include "model/layers/ImageLayer.h"
#include "model/layers/LayerMask.h"
#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QRect>

#include <optional>

namespace velmora {

/// A layer's pixels after floating pixels were laid into them.
struct FloatingComposite {
  ImportedImage asset;
  LayerTransform placement;
  std::optional<LayerMask> mask;
};

/// Lays `floating`, placed by `placement`, over the pixels of `target` (its
/// deep image with the 8-bit edits folded in when it keeps one) in the
/// target's own pixel grid, resampled through the one kernel in premultiplied
/// space. The grid grows to the whole-pixel box holding both, so the pixels
/// already there keep their place and scale on the canvas; a mask without a
/// placement of its own grows with it, white in the new area. The result is
/// deep when the target or the floating pixels are (half-float when either
/// deep image is). Throws ProjectError::invalid when the target has no
/// pixels, ProjectError::tooLarge for a grid beyond 30,000 a side or
/// 200,000,000 pixels, ExportError::render when a bitmap cannot be made.
FloatingComposite compositeFloatingPixels(const PixelImage& floating,
                                          const LayerTransform& placement,
                                          const ImageLayer& target);

} // namespace velmora
