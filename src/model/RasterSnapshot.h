// RasterSnapshot: a layer bitmap kept as a base image plus the patches painted since.
#pragma once

#include "platform/PixelImage.h"

#include <QRect>

#include <optional>

namespace velmora {

/// Never changed once an asset holds it. `base` (the pixels before the strokes)
/// sits at `baseRect` inside a `width` × `height` bitmap.
struct RasterSnapshot {
  int width = 0;
  int height = 0;
  std::optional<PixelImage> base;
  QRect baseRect;
};

} // namespace velmora
