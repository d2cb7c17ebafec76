// CanvasPicture: the flattened document of a canvas and the tiles drawn from it at any zoom.
#pragma once

#include "platform/PixelImage.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace velmora {

struct CanvasDocument;

/// The document's layers flattened at one bitmap pixel per document pixel,
/// and the halved copies of it that reduced views draw from. Tiles are cut
/// from the zoomed document: at zoom z, document pixel (x, y) covers the
/// device pixels [x·z, (x + 1)·z) × [y·z, (y + 1)·z) of that space, whose
/// origin is the document's top-left corner. Main thread only.
class CanvasPicture {
public:
  /// Flattens `document` anew; the halved copies are made again on demand.
  void update(const CanvasDocument& document);
  /// Draws the document rectangle `region` of `document` anew, leaving the
  /// rest of the picture as it was.
  void update(const CanvasDocument& document, QRect region);
  void clear();

  /// The flattened document; null before `update` or when it could not be made.
  const PixelImage& image() const { return image_; }

  /// The tile `tile` of the zoomed document at `zoom`, premultiplied RGBA8
  /// of the tile's size, transparent outside the document. At zoom 2 and
  /// above each document pixel is a sharp square; below it the picture is
  /// resampled (averaging the area each device pixel covers). A null image
  /// when the bitmap cannot be made.
  QImage renderTile(QRect tile, double zoom);

private:
  /// The picture halved `level` times, or less when a halving failed.
  const PixelImage& reduced(int& level);
  QImage magnifiedTile(QRect tile, double zoom) const;

  PixelImage image_;
  /// levels_[k] is the picture halved k + 1 times.
  std::vector<PixelImage> levels_;
};

} // namespace velmora
