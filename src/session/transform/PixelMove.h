// PixelMove: the running move of selected pixels.
#pragma once

#include "model/selection/DocumentSelection.h"

#include <QPoint>

#include <memory>

namespace velmora {

class BrushStroke;

/// Selected pixels lifted off the active layer into a raster, shown moved by
/// whole document pixels while the user drags; the layer itself is not
/// touched until the move commits. Main thread only.
class PixelMove {
public:
  PixelMove(std::shared_ptr<BrushStroke> raster, DocumentSelection origin, bool duplicate);

  /// The raster of the active layer, after the lift; never null for a move
  /// the session started.
  const std::shared_ptr<BrushStroke> raster;
  /// The selection when the move began.
  const DocumentSelection origin;
  /// The pixels at the starting place stay there.
  const bool duplicate;
  /// The displacement the user wants, in whole document pixels.
  QPoint offset;
  /// The displacement the raster's tiles show.
  QPoint applied;

  /// Brings the raster's tiles to `offset`; `applied` follows on success.
  /// Throws what the raster's redraw throws.
  void apply();
  /// The canvas may draw the layer as its base picture (the pixels left
  /// behind, or all of them when duplicating) with the lifted pixels laid
  /// over: the layer has no mask and no enabled effect.
  bool drawsAsOverlay() const;
  /// The origin's outline moved by `offset`.
  DocumentSelection movedSelection() const;
};

} // namespace velmora
