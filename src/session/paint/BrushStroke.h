// BrushStroke: the raster edit of a running brush, eraser, blur, clone or healing stroke.
#pragma once

#include "model/layers/ImageLayer.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QRect>

#include <vector>

namespace velmora {

/// Present on the session while a paint stroke runs. The stroke paints a
/// grid of `width` × `height` pixels placed on the document by
/// `paintTransform`; the layer's (or mask's) stored pixels cover
/// `sourceRect` of that grid, and every tile painted so far replaces the
/// pixels under its rectangle. The painting tool installs a new image in a
/// tile whenever it paints there, so the serial of a tile's image tells the
/// canvas which part changed. Main thread only.
class BrushStroke {
public:
  /// A painted part of the grid: its rectangle in grid pixels and its
  /// pixels (premultiplied RGBA8 for a layer, grey for a mask), or a null
  /// image while nothing is painted there yet.
  struct Tile {
    QRect rect;
    PixelImage image;
  };

  /// The layer being painted, as it was when the stroke began.
  ImageLayer layer;
  /// The stroke paints the layer's mask instead of its pixels.
  bool isMask = false;
  int width = 0;
  int height = 0;
  /// The part of the grid that the stored pixels cover.
  QRect sourceRect;
  /// Where the grid lies on the document.
  LayerTransform paintTransform;
  /// Grey level (0 … 1) of a mask stroke's grid beyond the stored mask.
  double maskBackground = 0;
  std::vector<Tile> tiles;

  /// The tiles that hold an image.
  std::vector<Tile> displayTiles() const {
    std::vector<Tile> shown;
    for (const Tile& tile : tiles)
      if (!tile.image.isNull() && !tile.rect.isEmpty())
        shown.push_back(tile);
    return shown;
  }
};

} // namespace velmora
