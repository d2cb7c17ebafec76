// BrushPatch: one painted tile of a brush stroke, as the layer keeps it after the stroke.
#pragma once

#include "platform/PixelImage.h"

#include <QRect>

namespace velmora {

/// A rectangle of pixels and its picture of exactly that size: premultiplied
/// RGBA8 for a layer, 8-bit grey for a mask.
struct BrushPatch {
  QRect rect;
  PixelImage image;
};

} // namespace velmora
