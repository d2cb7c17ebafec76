// LayerText: the style of a text layer with its rendered image.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "platform/PixelImage.h"

namespace velmora {

/// A text layer's style and the image rendered from it. When the layer is
/// built, `image` is the very image object installed as the layer's pixels.
struct LayerText {
  LayerTextStyle style;
  PixelImage image;

  /// Equal styles and the same image object.
  friend bool operator==(const LayerText&, const LayerText&) = default;
};

} // namespace velmora
