// GIFFrameGeometry: how each frame of a GIF file is re-rendered for its layer.
#pragma once

#include "model/LayerTransform.h"

namespace velmora {

/// A rendered frame is `width` × `height` pixels; (a, b, c, d, tx, ty) is an
/// affine transform in normalized frame coordinates.
struct GIFFrameGeometry {
  int width = 0;
  int height = 0;
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  LayerSampling sampling = LayerSampling::high;

  friend bool operator==(const GIFFrameGeometry&, const GIFFrameGeometry&) = default;
};

} // namespace velmora
