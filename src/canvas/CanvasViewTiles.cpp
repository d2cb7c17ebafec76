// The tiles of the canvas: composited on the shared pool, kept per zoom,
// copied between zooms that show whole document pixels, patched where an
// edit changed the picture, and drawn.
#include "canvas/CanvasView.h"

#include "canvas/AdjustmentCache.h"
#include "canvas/CanvasWorkPool.h"
#include "io/cmyk/CMYK.h"
#include "kernels/adjust/ColorCube.h"
#include "kernels/rows/RowBands.h"
#include "model/document/CanvasDocument.h"
#include "platform/PoolFuture.h"
#include "render/composite/ScaledPictureCache.h"
#include "session/core/EditorSession.h"
#include "session/paint/PixelCommitController.h"
#include "session/tools/TextDraftController.h"
#include "session/view/ViewportController.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QThreadPool>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

/// The most tiles kept; beyond it the tiles outside the view are dropped.
static constexpr qsizetype tileBudget = 384;

/// The zoomed rectangle whose tiles a change of the document rectangle
/// `region` reaches at `zoom`: reduced tiles resample a few pixels around
/// each of theirs.
static QRectF zoomedReach(QRect region, double zoom) {
  return QRectF(region.x() * zoom, region.y() * zoom, region.width() * zoom, region.height() * zoom)
      .adjusted(-16, -16, 16, 16);
}

/// Tiles made on the pool, with the request they answer.
struct CanvasView::ComposedPicture {
  QHash<QPoint, QImage> tiles;
  double zoom = 0;
  std::uint64_t generation = 0;
  QUuid documentID;
  bool failed = false;
};

/// What a composite on the pool draws from.
struct CanvasView::CompositeInputs {
  CanvasDocument document;
  CompositeDisplay display;
  CanvasDrafts drafts;
  double zoom = 0;
  CanvasCaches caches;
  /// Keep the caches the caches point at alive while the composite runs.
  std::shared_ptr<AdjustmentCache> keep;
  std::shared_ptr<ScaledPictureCache> keepPictures;
  QByteArray cube;
  std::optional<ImageLayer> alone;

  /// The zoomed rectangle `area` composited, the proof over it; null when
  /// it cannot be made.
  QImage compose(QRect area) const;
};

/// Lays the part of `picture` (the zoomed rectangle `area`) that shows the
/// page of a document of `documentSize` at `zoom` over white paper and
/// through the proof table `cube`.
static void proofRegion(QImage& picture, QRect area, double zoom, QSize documentSize,
                        const QByteArray& cube) {
  const QRect page(0, 0, static_cast<int>(std::lround(documentSize.width() * zoom)),
                   static_cast<int>(std::lround(documentSize.height() * zoom)));
  const QRect inside = page & area;
  if (inside.isEmpty() || picture.size() != area.size())
    return;
  const std::size_t rowBytes = static_cast<std::size_t>(picture.bytesPerLine());
  std::uint8_t* at = picture.bits() + static_cast<std::size_t>(inside.y() - area.y()) * rowBytes +
                     static_cast<std::size_t>(inside.x() - area.x()) * 4;
  mapOverWhiteThroughCube(at, rowBytes, inside.width(), inside.height(),
                          reinterpret_cast<const float*>(cube.constData()), CMYK::cubeDimension);
}

/// Every pixel of the 32-bit `image` is opaque.
static bool isOpaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QRgb all = 0xff000000u;
    for (int x = 0; x < image.width(); ++x)
      all &= row[x];
    if ((all & 0xff000000u) != 0xff000000u)
      return false;
  }
  return true;
}

/// A tile in the window's own format, drawn without a conversion on every
/// frame: opaque RGB32 when every pixel is opaque (copied to the screen as
/// it is, with nothing drawn beneath it), else premultiplied ARGB32.
static QImage shownTile(QImage tile) {
  tile.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (isOpaque(tile))
    tile.reinterpretAsFormat(QImage::Format_RGB32);
  return tile;
}

/// The tile covers its whole square with opaque pixels.
static bool isOpaqueTile(const QImage& tile) {
  return tile.format() == QImage::Format_RGB32;
}

/// Cuts `picture` of the zoomed rectangle `area` (whole tiles) into tiles.
static QHash<QPoint, QImage> cutTiles(const QImage& picture, QRect area, int side) {
  QHash<QPoint, QImage> tiles;
  for (int y = 0; y < area.height(); y += side)
    for (int x = 0; x < area.width(); x += side)
      tiles.insert(QPoint((area.x() + x) / side, (area.y() + y) / side),
                   shownTile(picture.copy(x, y, side, side)));
  return tiles;
}

/// The document pixel that the device pixel `at` of a view at `zoom`
/// shows, when the view shows whole document pixels (zoom 1, or 2 and up,
/// where each device pixel shows the document pixel under its centre).
static int documentIndexAt(int at, double zoom) {
  return static_cast<int>(std::floor((at + 0.5) / zoom));
}

/// The first device pixel of a view at `zoom` (1, or 2 and up) that shows
/// the document pixel `index`.
static int deviceIndexOf(int index, double zoom) {
  int at = static_cast<int>(std::ceil(index * zoom - 0.5));
  while (documentIndexAt(at, zoom) < index)
    ++at;
  while (documentIndexAt(at - 1, zoom) >= index)
    --at;
  return at;
}

/// `at` divided by the tile side, rounded down.
static int tileIndexOf(int at) {
  return static_cast<int>(std::floor(static_cast<double>(at) / CanvasView::tileSide));
}

/// Where the pixels of a tile of one view come from in the tiles of a view
/// at another zoom: both show whole document pixels, so each pixel is the
/// same document pixel's composite. For each of the tile's columns and rows,
/// the device column or row of the other view; -1 beyond the document.
struct TileMapping {
  std::vector<int> columns;
  std::vector<int> rows;
};

/// The device pixels of one axis of tile `index` of a view at `zoom`, in a
/// view at `sourceZoom`, over a document `length` pixels long.
static std::vector<int> axisMapping(int index, double zoom, double sourceZoom, int length) {
  std::vector<int> mapped(std::size_t(CanvasView::tileSide), -1);
  for (int i = 0; i < CanvasView::tileSide; ++i) {
    const int pixel = documentIndexAt(index * CanvasView::tileSide + i, zoom);
    if (pixel >= 0 && pixel < length)
      mapped[std::size_t(i)] = deviceIndexOf(pixel, sourceZoom);
  }
  return mapped;
}

/// The tiles of `source` (at `sourceZoom`) hold every pixel tile `key` of a
/// view at `zoom` over a document of `documentSize` shows: how to copy them;
/// none when one is missing or could not be drawn.
static std::optional<TileMapping> mappingFrom(const QHash<QPoint, QImage>& source,
                                              double sourceZoom, QPoint key, double zoom,
                                              QSize documentSize) {
  TileMapping mapping{axisMapping(key.x(), zoom, sourceZoom, documentSize.width()),
                      axisMapping(key.y(), zoom, sourceZoom, documentSize.height())};
  const auto span = [](const std::vector<int>& mapped) {
    int first = -1, last = -1;
    for (const int at : mapped)
      if (at >= 0) {
        first = first < 0 ? at : std::min(first, at);
        last = std::max(last, at);
      }
    return std::pair{first, last};
  };
  const auto [left, right] = span(mapping.columns);
  const auto [top, bottom] = span(mapping.rows);
  if (left < 0 || top < 0)
    return mapping;
  for (int row = tileIndexOf(top); row <= tileIndexOf(bottom); ++row)
    for (int column = tileIndexOf(left); column <= tileIndexOf(right); ++column) {
      const auto tile = source.constFind(QPoint(column, row));
      if (tile == source.constEnd() || tile->isNull())
        return std::nullopt;
    }
  return mapping;
}

/// Copies a tile's pixels out of the tiles of `source` as `mapping` says,
/// transparent beyond the document; null when it cannot be allocated.
static QImage copiedTile(const QHash<QPoint, QImage>& source, const TileMapping& mapping) {
  constexpr int side = CanvasView::tileSide;
  QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
  if (tile.isNull())
    return {};
  tile.fill(Qt::transparent);
  // The columns inside the document are one run; each reads one source
  // tile column (its slot) at an offset.
  int first = side, last = -1;
  for (int x = 0; x < side; ++x)
    if (mapping.columns[std::size_t(x)] >= 0) {
      first = std::min(first, x);
      last = x;
    }
  if (first > last)
    return shownTile(std::move(tile));
  const int firstTileColumn = tileIndexOf(mapping.columns[std::size_t(first)]);
  const int lastTileColumn = tileIndexOf(mapping.columns[std::size_t(last)]);
  std::vector<int> slot(static_cast<std::size_t>(side));
  std::vector<int> offset(static_cast<std::size_t>(side));
  for (int x = first; x <= last; ++x) {
    const int column = mapping.columns[std::size_t(x)];
    const int tileColumn = tileIndexOf(column);
    slot[std::size_t(x)] = tileColumn - firstTileColumn;
    offset[std::size_t(x)] = column - tileColumn * side;
  }
  std::vector<const QRgb*> from(std::size_t(lastTileColumn - firstTileColumn + 1));
  for (int y = 0; y < side; ++y) {
    const int sourceRow = mapping.rows[std::size_t(y)];
    if (sourceRow < 0)
      continue;
    const int tileRow = tileIndexOf(sourceRow);
    // Both 32-bit layouts keep a pixel in the same four bytes.
    for (std::size_t k = 0; k < from.size(); ++k)
      from[k] =
          reinterpret_cast<const QRgb*>(source.constFind(QPoint(firstTileColumn + int(k), tileRow))
                                            ->constScanLine(sourceRow - tileRow * side));
    auto* to = reinterpret_cast<QRgb*>(tile.scanLine(y));
    for (int x = first; x <= last; ++x)
      to[x] = from[std::size_t(slot[std::size_t(x)])][offset[std::size_t(x)]];
  }
  return shownTile(std::move(tile));
}

QImage CanvasView::CompositeInputs::compose(QRect area) const {
  QImage picture = alone ? drawMaskAloneRegion(document, *alone, area, zoom, display, &drafts)
                         : drawViewRegion(document, area, zoom, display, &drafts, &caches);
  if (!picture.isNull() && !cube.isEmpty())
    proofRegion(picture, area, zoom, QSize(document.width, document.height), cube);
  return picture;
}

void CanvasView::requestComposite(const CanvasDisplayState& state) {
  ++wholeComposites_;
  pictureStale_ = true;
  ++pictureGeneration_;
  sourceTiles_.clear();
  // The picture of another document is not shown while this one is made,
  // and the pictures of its layers are let go.
  if (!state.documentID || pictureDocumentID_ != state.documentID) {
    if (pictureDocumentID_)
      pictureCache_->clear();
    pictureDocumentID_.reset();
    tiles_.clear();
    staleTiles_.clear();
    ++tileGeneration_;
  }
  update();
  startComposite();
}

QRect CanvasView::visibleTiles() const {
  const double scale = std::max(session_.viewport().viewport().backingScale, 1.0);
  const QRect bounds = QRectF(QPointF(0, 0), QSizeF(size()) * scale).toAlignedRect();
  const QRect zoomed = bounds.translated(-documentOriginInDevicePixels());
  const auto down = [](int at) {
    return static_cast<int>(std::floor(static_cast<double>(at) / tileSide)) * tileSide;
  };
  const QPoint first(down(zoomed.left()), down(zoomed.top()));
  const QPoint last(down(zoomed.right()) + tileSide - 1, down(zoomed.bottom()) + tileSide - 1);
  // Only tiles that show some of the document.
  const double zoom = session_.viewport().viewport().zoom;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || !(zoom > 0))
    return {};
  const QRect page(0, 0, static_cast<int>(std::ceil(document->width * zoom)),
                   static_cast<int>(std::ceil(document->height * zoom)));
  const QRect shown = page & QRect(first, last);
  if (shown.isEmpty())
    return {};
  return QRect(QPoint(down(shown.left()), down(shown.top())),
               QPoint(down(shown.right()) + tileSide - 1, down(shown.bottom()) + tileSide - 1));
}

CanvasView::CompositeInputs CanvasView::compositeInputs() const {
  return {*session_.document(),
          compositeDisplayOf(session_),
          draftsNow(),
          session_.viewport().viewport().zoom,
          caches_,
          adjustmentCache_,
          pictureCache_,
          proofCube_,
          session_.pixelCommit().maskAloneImage()};
}

void CanvasView::startComposite() {
  if (compositing_)
    return;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document) {
    pictureDocumentID_.reset();
    tiles_.clear();
    staleTiles_.clear();
    sourceTiles_.clear();
    ++tileGeneration_;
    pictureStale_ = false;
    return;
  }
  compositing_ = true;
  // The watcher belongs to the view: its result is dropped if the view goes first.
  auto* watcher = new QFutureWatcher<ComposedPicture>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    ComposedPicture composed = watcher->result();
    compositeFinished(composed);
  });
  composedArea_ += visibleTiles();
  watcher->setFuture(runOnPool(canvasWorkPool(), [inputs = compositeInputs(), area = visibleTiles(),
                                                  generation = pictureGeneration_] {
    ComposedPicture composed;
    composed.generation = generation;
    composed.documentID = inputs.document.id;
    composed.zoom = inputs.zoom;
    if (area.isEmpty())
      return composed;
    try {
      const QImage picture = inputs.compose(area);
      if (picture.isNull()) {
        composed.failed = true;
        return composed;
      }
      composed.tiles = cutTiles(picture, area, tileSide);
    } catch (...) {
      // Tiles that cannot be made are composited again on their own.
      composed.failed = true;
    }
    return composed;
  }));
}

void CanvasView::compositeFinished(ComposedPicture& composed) {
  compositing_ = false;
  const std::optional<CanvasDocument>& document = session_.document();
  const bool latest = composed.generation == pictureGeneration_;
  // A superseded picture of the same document is still newer than the one shown.
  const bool fits = document && document->id == composed.documentID;
  if (latest || fits) {
    staleTiles_.clear();
    sourceTiles_.clear();
    if (composed.zoom == session_.viewport().viewport().zoom)
      tiles_ = std::move(composed.tiles);
    else
      tiles_.clear();
    ++tileGeneration_;
    tileZoom_ = session_.viewport().viewport().zoom;
    pictureDocumentID_ = composed.documentID;
    update();
  }
  if (latest) {
    pictureStale_ = false;
    // The view may have moved meanwhile.
    fillTiles();
    session_.textDrafts().prepareTyping();
  } else {
    startComposite();
  }
}

void CanvasView::keepTilesOfZoom(double zoom) {
  if (tileZoom_ == zoom)
    return;
  // Tiles of the picture shown that show whole document pixels stay at hand
  // for the next zoom that does.
  if (!pictureStale_ && !tiles_.isEmpty() && tileZoom_ > 0 && compositeScaleAt(tileZoom_) == 1) {
    sourceTiles_ = std::move(tiles_);
    sourceZoom_ = tileZoom_;
  }
  tiles_.clear();
  staleTiles_.clear();
  ++tileGeneration_;
  tileZoom_ = zoom;
}

void CanvasView::fillTiles() {
  if (filling_ || compositing_)
    return;
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || pictureDocumentID_ != document->id)
    return;
  const double zoom = session_.viewport().viewport().zoom;
  keepTilesOfZoom(zoom);
  const QRect area = visibleTiles();
  if (area.isEmpty())
    return;
  // Missing tiles whose pixels the tiles of another zoom hold are copied
  // from them first; the rest are composited once those are shown.
  QHash<QPoint, TileMapping> copied;
  if (!sourceTiles_.isEmpty() && sourceZoom_ != zoom && compositeScaleAt(zoom) == 1) {
    const QSize documentSize(document->width, document->height);
    for (int row = area.top() / tileSide; row <= area.bottom() / tileSide; ++row)
      for (int column = area.left() / tileSide; column <= area.right() / tileSide; ++column)
        if (!tiles_.contains({column, row}))
          if (std::optional<TileMapping> mapping =
                  mappingFrom(sourceTiles_, sourceZoom_, {column, row}, zoom, documentSize))
            copied.insert({column, row}, std::move(*mapping));
  }
  // The missing tiles of each row are composited together.
  QList<QRect> rows;
  for (int row = area.top() / tileSide; row <= area.bottom() / tileSide && copied.isEmpty();
       ++row) {
    int first = area.right() / tileSide + 1;
    int last = area.left() / tileSide - 1;
    for (int column = area.left() / tileSide; column <= area.right() / tileSide; ++column)
      if (!tiles_.contains({column, row})) {
        first = std::min(first, column);
        last = std::max(last, column);
      }
    if (first <= last)
      rows.append(QRect(first * tileSide, row * tileSide, (last - first + 1) * tileSide, tileSide));
  }
  if (rows.isEmpty() && copied.isEmpty())
    return;
  filling_ = true;
  for (const QRect& row : rows)
    composedArea_ += row;
  auto* watcher = new QFutureWatcher<ComposedPicture>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    ComposedPicture composed = watcher->result();
    tilesFilled(composed);
  });
  watcher->setFuture(
      runOnPool(canvasWorkPool(), [inputs = compositeInputs(), rows, copied, source = sourceTiles_,
                                   generation = tileGeneration_] {
        ComposedPicture composed;
        composed.generation = generation;
        composed.documentID = inputs.document.id;
        composed.zoom = inputs.zoom;
        // One band a tile; a tile that cannot be made says so.
        const QList<QPoint> keys = copied.keys();
        std::vector<QImage> made(std::size_t(keys.size()));
        try {
          forEachBand(std::size_t(keys.size()), int(keys.size()),
                      [&](int, std::size_t first, std::size_t end) {
                        for (std::size_t i = first; i < end; ++i)
                          made[i] = copiedTile(source, *copied.constFind(keys[qsizetype(i)]));
                      });
        } catch (...) {
          made.assign(made.size(), QImage());
        }
        for (qsizetype i = 0; i < keys.size(); ++i)
          composed.tiles.insert(keys[i], std::move(made[std::size_t(i)]));
        for (const QRect& missing : rows) {
          QImage picture;
          try {
            picture = inputs.compose(missing);
          } catch (...) {
            picture = QImage();
          }
          if (picture.isNull()) {
            // A part that cannot be drawn says so.
            for (int x = 0; x < missing.width(); x += tileSide)
              composed.tiles.insert(QPoint((missing.x() + x) / tileSide, missing.y() / tileSide),
                                    QImage());
            continue;
          }
          composed.tiles.insert(cutTiles(picture, missing, tileSide));
        }
        return composed;
      }));
}

void CanvasView::tilesFilled(ComposedPicture& composed) {
  filling_ = false;
  const std::optional<CanvasDocument>& document = session_.document();
  if (composed.generation == tileGeneration_ && composed.zoom == tileZoom_ && document &&
      document->id == composed.documentID && pictureDocumentID_ == composed.documentID) {
    // Only the tiles that arrived are drawn again; one that could not be
    // made, or one made after such a failure, shows or lifts the message
    // over the whole view.
    bool failed = false;
    QRect arrived;
    for (auto it = composed.tiles.constBegin(); it != composed.tiles.constEnd(); ++it) {
      staleTiles_.remove(it.key());
      if (!tiles_.contains(it.key()))
        tiles_.insert(it.key(), *it);
      failed = failed || it->isNull();
      arrived |= QRect(it.key() * tileSide, QSize(tileSide, tileSide));
    }
    if (failed || drawFailed_) {
      update();
    } else if (!arrived.isEmpty()) {
      const double scale = std::max(session_.viewport().viewport().backingScale, 1.0);
      const QRectF device(arrived.translated(documentOriginInDevicePixels()));
      update(QRectF(device.topLeft() / scale, device.size() / scale)
                 .toAlignedRect()
                 .adjusted(-1, -1, 1, 1));
    }
  }
  // What is still missing (the view moved, or the tiles were dropped meanwhile).
  fillTiles();
  // The text shown, the bitmaps its first key writes into are made ready.
  session_.textDrafts().prepareTyping();
}

QRegion CanvasView::opaqueTiles(QRect area) const {
  QRegion covered;
  if (area.isEmpty() || tileZoom_ != session_.viewport().viewport().zoom)
    return covered;
  const QPoint origin = documentOriginInDevicePixels();
  const QRect zoomed = area.translated(-origin);
  auto index = [](int zoomedCoordinate) {
    return static_cast<int>(std::floor(static_cast<double>(zoomedCoordinate) / tileSide));
  };
  for (int row = index(zoomed.top()); row <= index(zoomed.bottom()); ++row)
    for (int column = index(zoomed.left()); column <= index(zoomed.right()); ++column) {
      const QPoint key(column, row);
      const QImage* tile = nullptr;
      if (const auto kept = tiles_.constFind(key); kept != tiles_.constEnd())
        tile = &*kept;
      else if (const auto stale = staleTiles_.constFind(key); stale != staleTiles_.constEnd())
        tile = &*stale;
      if (tile && isOpaqueTile(*tile))
        covered +=
            QRect(origin + QPoint(column * tileSide, row * tileSide), QSize(tileSide, tileSide)) &
            area;
    }
  return covered;
}

void CanvasView::drawDocument(QPainter& painter, QRect area) {
  drawFailed_ = false;
  if (area.isEmpty())
    return;
  const double zoom = session_.viewport().viewport().zoom;
  keepTilesOfZoom(zoom);
  const QPoint origin = documentOriginInDevicePixels();
  const QRect zoomed = area.translated(-origin);
  auto index = [](int zoomedCoordinate) {
    return static_cast<int>(std::floor(static_cast<double>(zoomedCoordinate) / tileSide));
  };
  const int firstColumn = index(zoomed.left());
  const int lastColumn = index(zoomed.right());
  const int firstRow = index(zoomed.top());
  const int lastRow = index(zoomed.bottom());
  if (tiles_.size() > tileBudget) {
    const QRect kept(QPoint(firstColumn, firstRow), QPoint(lastColumn, lastRow));
    for (auto it = tiles_.begin(); it != tiles_.end();)
      it = kept.contains(it.key()) ? std::next(it) : tiles_.erase(it);
  }
  bool missing = false;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const auto tile = tiles_.constFind({column, row});
      if (tile == tiles_.constEnd()) {
        missing = true;
        // A dropped tile shows its old picture until the new one arrives.
        if (const auto stale = staleTiles_.constFind({column, row});
            stale != staleTiles_.constEnd())
          painter.drawImage(origin + QPoint(column * tileSide, row * tileSide), *stale);
        continue;
      }
      if (tile->isNull()) {
        drawFailed_ = true;
        continue;
      }
      painter.drawImage(origin + QPoint(column * tileSide, row * tileSide), *tile);
    }
  // Missing tiles are composited on the pool, never while painting.
  if (missing)
    fillTiles();
}

void CanvasView::dropTiles(QRect region) {
  const QRectF zoomed = zoomedReach(region, tileZoom_);
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const QRectF area(it.key() * tileSide, QSizeF(tileSide, tileSide));
    if (!area.intersects(zoomed)) {
      ++it;
      continue;
    }
    if (!it->isNull())
      staleTiles_.insert(it.key(), *it);
    it = tiles_.erase(it);
  }
  sourceTiles_.clear();
  ++tileGeneration_;
}

void CanvasView::patchTiles(QRect region) {
  if (region.isEmpty())
    return;
  patchRegion_ |= region;
  // The picture changed: tiles of another zoom no longer show it.
  sourceTiles_.clear();
  startPatch();
}

void CanvasView::startPatch() {
  if (patching_ || patchRegion_.isEmpty())
    return;
  const std::optional<CanvasDocument>& document = session_.document();
  const double zoom = session_.viewport().viewport().zoom;
  if (!document || pictureDocumentID_ != document->id || tileZoom_ != zoom) {
    // The tiles are gone or of another picture: made anew when shown.
    patchRegion_ = QRect();
    return;
  }
  const QRect region = patchRegion_;
  const QRect zoomed = zoomedReach(region, zoom).toAlignedRect();
  patchRegion_ = QRect();
  patching_ = true;
  composedArea_ += zoomed;
  auto* watcher = new QFutureWatcher<ComposedPicture>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, region, zoomed] {
    watcher->deleteLater();
    ComposedPicture composed = watcher->result();
    patchFinished(composed, region, zoomed);
  });
  watcher->setFuture(runOnPool(canvasWorkPool(), [inputs = compositeInputs(), zoomed,
                                                  generation = tileGeneration_] {
    ComposedPicture composed;
    composed.generation = generation;
    composed.documentID = inputs.document.id;
    composed.zoom = inputs.zoom;
    QImage picture;
    try {
      picture = inputs.compose(zoomed);
    } catch (...) {
      picture = QImage();
    }
    if (!picture.isNull() && picture.size() == zoomed.size())
      composed.tiles.insert(QPoint(), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    composed.failed = composed.tiles.isEmpty();
    return composed;
  }));
}

void CanvasView::patchFinished(ComposedPicture& composed, QRect region, QRect zoomed) {
  patching_ = false;
  const std::optional<CanvasDocument>& document = session_.document();
  const bool fits = document && document->id == composed.documentID &&
                    pictureDocumentID_ == composed.documentID && composed.zoom == tileZoom_;
  if (!fits || composed.generation != tileGeneration_ || composed.failed) {
    // The tiles changed meanwhile, or the part could not be made: the
    // tiles it reaches are made anew.
    if (fits)
      dropTiles(region);
    startPatch();
    fillTiles();
    return;
  }
  const QImage& picture = composed.tiles.constBegin().value();
  const auto down = [](int at) { return int(std::floor(double(at) / tileSide)); };
  for (int row = down(zoomed.top()); row <= down(zoomed.bottom()); ++row)
    for (int column = down(zoomed.left()); column <= down(zoomed.right()); ++column) {
      const auto found = tiles_.find({column, row});
      if (found == tiles_.end() || found->isNull())
        continue;
      const QRect area(column * tileSide, row * tileSide, tileSide, tileSide);
      const QRect part = area & zoomed;
      QImage tile = *found;
      if (tile.format() == QImage::Format_RGB32)
        tile.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
      if (tile.format() != QImage::Format_ARGB32_Premultiplied || tile.size() != area.size()) {
        tiles_.erase(found);
        continue;
      }
      const std::size_t bytes = std::size_t(part.width()) * 4;
      for (int y = part.top(); y <= part.bottom(); ++y)
        std::memcpy(tile.scanLine(y - area.top()) + std::size_t(part.left() - area.left()) * 4,
                    picture.constScanLine(y - zoomed.top()) +
                        std::size_t(part.left() - zoomed.left()) * 4,
                    bytes);
      *found = shownTile(std::move(tile));
    }
  const double scale = std::max(session_.viewport().viewport().backingScale, 1.0);
  const QRectF device(zoomed.translated(documentOriginInDevicePixels()));
  update(QRectF(device.topLeft() / scale, device.size() / scale)
             .toAlignedRect()
             .adjusted(-1, -1, 1, 1));
  // What changed meanwhile, and the tiles still missing.
  startPatch();
  fillTiles();
  // The text shown, the bitmaps its first key writes into are made ready.
  session_.textDrafts().prepareTyping();
}

} // namespace velmora
