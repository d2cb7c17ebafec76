// CanvasPicture: the flattened document of a canvas and the tiles drawn from it at any zoom.
#pragma once

#include "render/CompositeDisplay.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace velmora {

struct CanvasDocument;
struct CanvasDrafts;

/// The document composite at one bitmap pixel per document pixel, and the
/// copies halved by 2 × 2 means that reduced views draw from. A change of
/// some layers redraws only their region, in the picture and in every
/// halved copy made so far. The bitmaps are this object's own: never shared.
///
/// Tiles are cut from the zoomed document: at zoom z, document pixel (x, y)
/// covers the device pixels [x·z, (x + 1)·z) × [y·z, (y + 1)·z) of that
/// space, whose origin is the document's top-left corner. One thread at a
/// time: a picture may be made on a worker and then handed to the canvas.
class CanvasPicture {
public:
  /// Composites `document` anew, with the edits in progress of `drafts`
  /// when given; the halved copies are made again on demand.
  void update(const CanvasDocument& document, const CompositeDisplay& display = {},
              const CanvasDrafts* drafts = nullptr);
  /// Composites the document rectangle `region` anew and brings the halved
  /// copies up to date there; a picture of another size is made anew.
  void update(const CanvasDocument& document, const CompositeDisplay& display, QRect region,
              const CanvasDrafts* drafts = nullptr);
  void clear();
  /// Makes ahead what tiles at `zoom` are drawn from (the halved copies and,
  /// for a reduced view, the resampled document), so that a picture made
  /// off the main thread draws its first frame without that work.
  void prepare(double zoom);

  /// The flattened document; null before `update` or when it could not be made.
  const QImage& image() const { return image_; }
  /// The halved copies made so far.
  int levelCount() const { return static_cast<int>(levels_.size()); }

  /// The tile `tile` of the zoomed document at `zoom`, premultiplied RGBA8
  /// of the tile's size, transparent outside the document. At zoom 2 and
  /// above each document pixel is a sharp square; below it the picture is
  /// resampled from the halved copy nearest above the zoom, averaging the
  /// area each device pixel covers; at 100 %, 50 %, 25 % … it is a copy of
  /// the picture or of a halved copy. A null image when the bitmap cannot be
  /// made.
  QImage renderTile(QRect tile, double zoom);

private:
  /// The picture halved `level` times, or fewer times when a copy cannot be made.
  const QImage& reduced(int& level);
  QImage magnifiedTile(QRect tile, double zoom) const;
  /// The whole document resampled at `zoom` (below 1), made once per zoom
  /// and picture; null when it would exceed `largestZoomedDocument` pixels.
  const QImage* zoomedDocument(double zoom);

  /// The most pixels the whole zoomed document may take (a few screens).
  static constexpr double largestZoomedDocument = 12'000'000;

  QImage image_;
  QImage zoomed_;
  double zoomedAt_ = 0;
  /// levels_[k] is the picture halved k + 1 times.
  std::vector<QImage> levels_;
};

} // namespace velmora
