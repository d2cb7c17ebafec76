// LayerShape: the style of a shape layer with its rendered image.
#pragma once

#include "model/shapes/LayerShapeStyle.h"
#include "platform/PixelImage.h"

namespace velmora {

/// A shape layer's style and the image rendered from it. When the layer is
/// built, `image` is the very image object installed as the layer's pixels.
struct LayerShape {
  LayerShapeStyle style;
  PixelImage image;

  /// Equal styles and the same image object.
  friend bool operator==(const LayerShape&, const LayerShape&) = default;
};

} // namespace velmora
