// GIFFrameGeometry: how each frame of a GIF file is re-rendered for its layer.
#pragma once

#include "model/transform/LayerTransform.h"

#include <QJsonObject>

namespace velmora {

/// A rendered frame is `width` × `height` pixels. (a, b, c, d, tx, ty) acts on
/// normalized frame coordinates: the file frame's point (u, v), the frame being
/// the unit square with v downward, lands at pixel
/// (width · (a·u + c·v + tx), height · (b·u + d·v + ty)). One geometry serves
/// every frame of a file; edited frames are never re-rendered through it.
struct GIFFrameGeometry {
  int width = 0;
  int height = 0;
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  LayerSampling sampling = LayerSampling::high;

  friend bool operator==(const GIFFrameGeometry&, const GIFFrameGeometry&) = default;

  /// Sides of 1…30000 pixels and at most 200,000,000 pixels; coefficients
  /// finite with magnitude at most 1,000,000; |a·d − b·c| above 1e-15.
  bool isValid() const;

  /// The stored form: keys "width", "height", "a", "b", "c", "d", "tx", "ty"
  /// and "sampling" (the title); all nine are always written.
  QJsonObject toJson() const;
  /// Requires the first eight keys, reads a missing "sampling" as `high`;
  /// throws DecodingError for a missing key, a wrong type, a non-integer side
  /// or an unknown sampling title. Validity is checked by the caller.
  static GIFFrameGeometry fromJson(const QJsonObject& object);
};

} // namespace velmora
