// The region fills of a raster: gradients, solid colours and clears, redrawn over each tile's base.
#include "render/paint/BrushStroke.h"

#include "kernels/brush/GradientFill.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "render/composite/DrawingContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

/// The smallest rectangle of whole pixels holding `rect`; empty for an
/// empty or unbounded one.
QRect outward(const QRectF& rect) {
  // Returns early so that an empty rectangle does not become one pixel wide through the floor and
  // ceil below.
  if (rect.isEmpty())
    return {};
  // Half the int range keeps the casts below defined and leaves headroom for later sums. The test
  // is negated on purpose: a NaN or infinite edge fails the comparison and so gives the empty
  // rectangle.
  const double limit = double(std::numeric_limits<int>::max() / 2);
  const double left = std::floor(rect.left());
  const double top = std::floor(rect.top());
  const double right = std::ceil(rect.right());
  const double bottom = std::ceil(rect.bottom());
  if (!(std::fabs(left) < limit && std::fabs(top) < limit && std::fabs(right) < limit &&
        std::fabs(bottom) < limit))
    return {};
  // QRect's corner form includes its last pixel, hence the minus one. Edges 2.3 and 5.1 become 2
  // and 6, which gives columns 2 to 5, a width of 4.
  return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

void setColor(float out[4], const QColor& color) {
  const QColor rgb = color.toRgb();
  out[0] = float(rgb.redF());
  out[1] = float(rgb.greenF());
  out[2] = float(rgb.blueF());
  out[3] = float(rgb.alphaF());
}

/// A tile's place in the fill: the tile and whether every one of its pixels
/// is fully inside the canvas.
struct FillTile {
  // Points into `tiles`, so the entry has to stay in place until the fill has published its image.
  BrushStroke::Tile* tile = nullptr;
  /// The tile's own pixels, written in place.
  std::uint8_t* bits = nullptr;
  bool insideCanvas = false;
};

} // namespace

// Fills in three steps: prepare every touched tile, compute the rows in bands, then publish the
// tile images. The paint is recorded before the early returns, so a fill that touches no pixel
// still leaves `canvasPaint` set for `commitInput`. The ramp is captured by value because that
// record outlives this call.
void BrushStroke::fillRegion(const GradientRamp& ramp, bool withinSource) {
  canvasPaint =
      CanvasPaint{[ramp](DrawingContext& context) { context.fillGradient(ramp); }, withinSource};

  // The area, in document and then in raster pixels.
  QRectF area = canvas;
  // Only the selection's rectangle narrows the area here; its soft coverage is applied row by row
  // further down.
  if (selectionClip)
    area = area.intersected(QRectF(selectionClip->rect));
  if (area.isNull() || area.isEmpty())
    return;
  QRect pixels = outward(documentToPixel_.mapRect(area)).intersected(QRect(0, 0, width, height));
  if (withinSource)
    pixels = pixels.intersected(sourceRect);
  if (pixels.isEmpty())
    return;

  // `pixels` was cut to the raster, so its edges are not negative and integer division finds the
  // right tile. With a tile side of 256, pixels 200 to 600 would span columns 0 to 2.
  const std::int64_t firstColumn = pixels.left() / tileSide;
  const std::int64_t lastColumn = pixels.right() / tileSide;
  const std::int64_t firstRow = pixels.top() / tileSide;
  const std::int64_t lastRow = pixels.bottom() / tileSide;
  const std::int64_t columns = lastColumn - firstColumn + 1;
  std::vector<FillTile> grid;
  grid.reserve(std::size_t(columns * (lastRow - firstRow + 1)));
  for (std::int64_t row = firstRow; row <= lastRow; ++row)
    for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
      // Tiles are created and made writable here, before the bands start, so that the row work
      // does not change `tiles`.
      const std::int64_t key = tileKey(column, row);
      ensureTile(key, column, row);
      Tile& tile = tiles.at(key);
      // The canvas drops the old picture; the fill then writes in place.
      tile.image = PixelImage();
      std::uint8_t* bits = writablePixels(tile.context);
      const QRectF r(tile.rect);
      // The map is affine and the canvas rectangle is convex, so four corners inside mean the
      // whole tile is inside, and the per-pixel canvas test can be skipped.
      const bool inside = canvas.contains(pixelToDocument.map(r.topLeft())) &&
                          canvas.contains(pixelToDocument.map(r.topRight())) &&
                          canvas.contains(pixelToDocument.map(r.bottomLeft())) &&
                          canvas.contains(pixelToDocument.map(r.bottomRight()));
      grid.push_back({&tile, bits, inside});
    }

  // Samples sit at pixel centres. The two differences are the document steps for one pixel right
  // and one pixel down. With a plain scale of 2, the origin is (1, 1) and pixel (10, 3) lands on
  // (21, 7).
  const QPointF origin = pixelToDocument.map(QPointF(0.5, 0.5));
  const QPointF alongX = pixelToDocument.map(QPointF(1.5, 0.5)) - origin;
  const QPointF alongY = pixelToDocument.map(QPointF(0.5, 1.5)) - origin;
  const GradientPixels format = isMask ? GradientPixels::grey8 : GradientPixels::rgba8;
  // The rows cover whole tiles, not just `pixels`, because each tile is written anew from its
  // base, including the parts outside the fill.
  const int top = int(firstRow * tileSide);
  const int bottom = std::min(height, int((lastRow + 1) * tileSide));
  // With no selection and no source limit, tiles inside the canvas need no coverage row at all.
  const bool everywhere = !selectionClip && !withinSource;

  forEachRowBand(std::size_t(bottom - top), [&](std::size_t first, std::size_t end) {
    // One scratch row for each band, so bands share no writable memory apart from their own rows
    // of the tiles.
    std::vector<std::uint8_t> cover(tileSide);
    for (std::size_t i = first; i < end; ++i) {
      const int y = top + int(i);
      const std::int64_t row = y / tileSide;
      for (std::int64_t column = 0; column < columns; ++column) {
        // The grid was filled row by row, so the index follows that order: with 3 columns and a
        // first row of 2, row 3 and column 1 give entry 4.
        const FillTile& fill = grid[std::size_t((row - firstRow) * columns + column)];
        const Tile& tile = *fill.tile;
        const int w = tile.rect.width();
        const int local = y - tile.rect.top();
        GradientArea line;
        line.format = format;
        line.width = w;
        line.height = 1;
        line.rowBytes = std::size_t(tile.context.bytesPerLine());
        line.pixels = fill.bits + std::size_t(local) * line.rowBytes;
        line.base = tile.base.image().constScanLine(local);
        line.baseRowBytes = std::size_t(tile.base.image().bytesPerLine());
        // Each row's start is computed from the raster origin, not added up from tile to tile, so
        // neighbouring tiles agree at their seams.
        const QPointF start = origin + alongX * tile.rect.left() + alongY * y;
        line.origin[0] = start.x();
        line.origin[1] = start.y();
        line.stepX[0] = alongX.x();
        line.stepX[1] = alongX.y();
        line.stepY[0] = alongY.x();
        line.stepY[1] = alongY.y();
        if (!(everywhere && fill.insideCanvas)) {
          if (selectionClip) {
            const std::vector<std::uint8_t> plane =
                selectionPlane(QRect(tile.rect.left(), y, w, 1));
            std::copy(plane.begin(), plane.end(), cover.begin());
          } else {
            std::fill(cover.begin(), cover.begin() + w, std::uint8_t(255));
          }
          // Zeroes the coverage outside the source, the filled rectangle or the canvas. The canvas
          // test uses the pixel's centre, so a pixel on the border is either in or out, with no
          // partial share.
          for (int x = 0; x < w; ++x) {
            const int at = tile.rect.left() + x;
            const bool inSource = !withinSource || sourceRect.contains(at, y);
            if (!inSource || !pixels.contains(at, y) ||
                (!fill.insideCanvas && !canvas.contains(start + alongX * x)))
              cover[std::size_t(x)] = 0;
          }
          line.coverage = cover.data();
          line.coverageRowBytes = std::size_t(w);
        }
        fillGradientRows(line, ramp, 0, 1);
      }
    }
  });

  // Images are made only after all rows are written, so none shows a half-filled tile.
  for (FillTile& fill : grid) {
    fill.tile->image = PixelImage(fill.tile->context);
    if (fill.tile->image.isNull())
      throw ExportError::render();
  }
  dirtyDocumentRect = canvas;
}

void BrushStroke::paintGradient(bool withinSource, GradientSettings::Shape shape,
                                const std::array<QColor, 2>& colors, double opacity, QPointF start,
                                QPointF end) {
  GradientRamp ramp;
  ramp.kind = shape == GradientSettings::Shape::radial ? GradientRamp::Kind::radial
                                                       : GradientRamp::Kind::linear;
  ramp.start[0] = start.x();
  ramp.start[1] = start.y();
  ramp.end[0] = end.x();
  ramp.end[1] = end.y();
  setColor(ramp.first, colors[0]);
  setColor(ramp.last, colors[1]);
  // A non-finite opacity counts as 0, because clamping would let NaN through; 1.7 becomes 1.
  ramp.opacity = std::isfinite(opacity) ? float(std::clamp(opacity, 0.0, 1.0)) : 0.0f;
  fillRegion(ramp, withinSource);
}

void BrushStroke::fillColor(bool withinSource, const QColor& color) {
  GradientRamp ramp;
  ramp.kind = GradientRamp::Kind::solid;
  setColor(ramp.first, color);
  // Both ends get the same colour, so the ramp holds one colour whichever end is read.
  std::copy(ramp.first, ramp.first + 4, ramp.last);
  fillRegion(ramp, withinSource);
}

// Sets only the kind, since clearing needs no colour, and otherwise takes the same path as a fill,
// with the same selection and canvas limits.
void BrushStroke::clearPixels(bool withinSource) {
  GradientRamp ramp;
  ramp.kind = GradientRamp::Kind::clear;
  fillRegion(ramp, withinSource);
}

} // namespace velmora
