// LayerShape and LayerText: the style of a shape or text layer with its rendered image.
#pragma once

#include "platform/PixelImage.h"
#include "text/LayerShapeStyle.h"
#include "text/LayerTextStyle.h"

namespace velmora {

/// A shape layer's style and the image rendered from it. When the layer is
/// built, `image` is the very image object installed as the layer's pixels.
struct LayerShape {
  LayerShapeStyle style;
  PixelImage image;

  /// Equal styles and the same image object.
  friend bool operator==(const LayerShape&, const LayerShape&) = default;
};

/// A text layer's style and the image rendered from it; as LayerShape.
struct LayerText {
  LayerTextStyle style;
  PixelImage image;

  friend bool operator==(const LayerText&, const LayerText&) = default;
};

} // namespace velmora
