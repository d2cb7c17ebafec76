/*
 * Turns pointer samples into painted pixels of one layer or mask while the stroke is still under
 * way. The constructor fixes a raster grid, its mapping to the document and the brush tips; after
 * that each sample becomes dabs, or segments when `gpu` is set, which raise one coverage byte per
 * pixel in lazily made tiles. `compositeTiles` then rebuilds the changed part of each touched tile
 * from its untouched base, the stroke's coverage and the opacity, so repeating it adds no paint
 * twice. The path up to the last but one sample is final, while the stretch to the newest one is a
 * provisional tail that the next sample replaces. `finishPath` turns that tail into final path, so
 * it has to follow the last `addPoint`.
 */
#include "render/paint/BrushStroke.h"

#include "kernels/KernelError.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "model/document/RasterSnapshot.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"
#include "render/composite/DrawingContext.h"
#include "render/paint/RasterCopy.h"
#include "render/paint/StrokeTileMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace velmora {

namespace {

// The raster may be far larger than memory, since tiles are made only where the stroke reaches;
// this bound keeps its sides within an int, and `ensureTile` limits what is really allocated.
constexpr double largestRasterSide = 1'000'000'000;
// In document units; `addPoint` drops samples beyond it in either direction.
constexpr double largestSampleCoordinate = 10'000'000;

/// The smallest rectangle of whole pixels holding `rect`.
QRect integral(const QRectF& rect) {
  // Yields an empty rectangle for empty, NaN or huge input, so callers need only test `isEmpty`.
  if (rect.isEmpty())
    return {};
  const double left = std::floor(rect.left());
  const double top = std::floor(rect.top());
  const double right = std::ceil(rect.right());
  const double bottom = std::ceil(rect.bottom());
  const double limit = double(std::numeric_limits<int>::max() / 2);
  // Written as a negated conjunction so that a NaN edge, for which every comparison is false, also
  // ends here and is not cast to int.
  if (!(std::fabs(left) < limit && std::fabs(top) < limit && std::fabs(right) < limit &&
        std::fabs(bottom) < limit))
    return {};
  // QRect's bottom right corner is inclusive, hence the -1: edges 1.2 and 3.5 become 1 and 4,
  // which are the pixels 1 to 3.
  return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

/// Rounds half away from zero, like the placement of grid tips.
int roundAway(double value) {
  return int(std::round(value));
}

// Maps 0 to 1 onto a byte, rounding to nearest: 0.5 gives 127.5 and so 128. Values outside the
// range are clamped before scaling.
std::uint8_t level(double value) {
  return std::uint8_t(std::clamp(std::lround(std::clamp(value, 0.0, 1.0) * 255.0), 0L, 255L));
}

// A pressure that is not finite counts as full pressure, so such a sample still paints.
double clampedPressure(double pressure) {
  return std::isfinite(pressure) ? std::clamp(pressure, 0.0, 1.0) : 1.0;
}

/// The centripetal Catmull-Rom curve through P1 … P2 at knot t (Barry and Goldman).
QPointF catmullRom(const std::array<QPointF, 4>& p, const std::array<double, 4>& t, double at) {
  // Linear blend between two knots. It divides by their difference, so the knots must be distinct,
  // which `centripetalKnots` ensures.
  const auto mix = [](QPointF a, QPointF b, double ta, double tb, double x) {
    return a * ((tb - x) / (tb - ta)) + b * ((x - ta) / (tb - ta));
  };
  // Three blends of neighbouring points, then two, then one. At t[1] the result is P1 and at t[2]
  // it is P2, so consecutive spans join without a gap.
  const QPointF a1 = mix(p[0], p[1], t[0], t[1], at);
  const QPointF a2 = mix(p[1], p[2], t[1], t[2], at);
  const QPointF a3 = mix(p[2], p[3], t[2], t[3], at);
  const QPointF b1 = mix(a1, a2, t[0], t[2], at);
  const QPointF b2 = mix(a2, a3, t[1], t[3], at);
  return mix(b1, b2, t[1], t[2], at);
}

// Each knot lies the square root of the chord length after the one before: points 4 and then 9
// units apart give knots 0, 2 and 5. The floor of 0.0001 keeps knots apart when a point is
// repeated, as callers do at both ends of a path.
std::array<double, 4> centripetalKnots(const std::array<QPointF, 4>& p) {
  const auto gap = [](QPointF a, QPointF b) {
    return std::max(std::sqrt(std::hypot(b.x() - a.x(), b.y() - a.y())), 0.0001);
  };
  std::array<double, 4> t{0, 0, 0, 0};
  t[1] = gap(p[0], p[1]);
  t[2] = t[1] + gap(p[1], p[2]);
  t[3] = t[2] + gap(p[2], p[3]);
  return t;
}

double distance(QPointF a, QPointF b) {
  return std::hypot(b.x() - a.x(), b.y() - a.y());
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF v = b - a;
  const double length2 = v.x() * v.x() + v.y() * v.y();
  // A segment without length has no direction to project on, and the division below would be by
  // zero.
  if (length2 <= 0)
    return distance(p, a);
  // The clamp holds the foot of the perpendicular on the segment, so a point past an end is
  // measured to that end.
  const double u =
      std::clamp(((p.x() - a.x()) * v.x() + (p.y() - a.y()) * v.y()) / length2, 0.0, 1.0);
  return distance(p, a + v * u);
}

/// The grey tip of `n` × `n` pixels for `settings`.
QImage renderTip(int n, double hardness, const std::array<float, brushFalloffStops>& stops) {
  QImage tip = makeBitmap(QSize(n, n), QImage::Format_Grayscale8);
  renderBrushTip(writablePixels(tip), std::size_t(tip.bytesPerLine()), n, float(hardness), stops);
  return tip;
}

} // namespace

// Everything that depends on the layer's geometry is settled here once. A size, placement or brush
// setting outside its range throws ProjectError::tooLarge before a tile exists.
BrushStroke::BrushStroke(const ImageLayer& layer, bool isMask, const BrushSettings& settings,
                         bool usesGPU, bool canvasWideMask, double canvasWidth, double canvasHeight)
    : layer(layer), isMask(isMask), settings(settings) {
  pixelLimit = documentPixelBudget();
  // When `gpu` stays unset, `addPoint` and `finishPath` take the dab route, and only then are the
  // tip images below made.
  if (usesGPU)
    gpu = BrushCoverage::shared();
  canvas = QRectF(0, 0, canvasWidth, canvasHeight);

  // The pixel grid and its placement.
  LayerTransform placementT = layer.transform;
  double w = 0;
  double h = 0;
  // A folder's or an adjustment layer's mask lies stretched over the layer
  // itself, as the composite shows it: never by a placement of its own, and
  // never beyond its pixels, where nothing painted would show.
  const bool masksOthers = isMask && (layer.isGroup || layer.adjustment);
  const bool ownMaskPlacement = isMask && layer.mask && layer.mask->placement && !masksOthers;
  const bool maskPixelGrid = ownMaskPlacement || (masksOthers && layer.mask);
  // The mask brings its own pixel grid; in the other cases a mask is painted on the grid of the
  // layer's pixels, or of the layer's placed size when it has none.
  if (maskPixelGrid) {
    if (ownMaskPlacement)
      placementT = *layer.mask->placement;
    const PixelImage& maskImage = layer.mask->asset.image;
    // A mask of at most 2 by 2 pixels is too coarse to paint on, so its grid comes from the placed
    // size instead. `sourceRect` is then larger than the mask image.
    if (maskImage.width() > 2 || maskImage.height() > 2) {
      w = maskImage.width();
      h = maskImage.height();
    } else {
      w = std::max(1.0, std::round(placementT.size.width()));
      h = std::max(1.0, std::round(placementT.size.height()));
    }
  } else if (layer.asset && !layer.asset->image.isNull()) {
    w = layer.asset->image.width();
    h = layer.asset->image.height();
  } else {
    w = std::round(placementT.size.width());
    h = std::round(placementT.size.height());
  }
  // The negated form rejects NaN as well as sizes out of range.
  if (!(w >= 1 && w <= documentSideLimit && h >= 1 && h <= documentSideLimit))
    throw ProjectError::tooLarge();
  const QTransform placed = layerPlacementTransform(placementT, w, h);
  bool invertible = false;
  const QTransform inverse = placed.inverted(&invertible);
  // The stroke needs the mapping in both directions: document to raster to find pixels, and raster
  // to document to measure dabs.
  if (!invertible || !std::isfinite(canvasWidth) || !std::isfinite(canvasHeight))
    throw ProjectError::tooLarge();

  // The raster: the pixels, grown to the canvas for pixel strokes.
  double left = 0;
  double top = 0;
  double right = w;
  double bottom = h;
  // Pixel strokes may paint anywhere on the canvas, so the raster grows to hold it. Other masks
  // keep exactly their own grid.
  if (!isMask || (canvasWideMask && !masksOthers)) {
    const QRectF mapped = inverse.mapRect(canvas);
    if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.top()) ||
        !std::isfinite(mapped.right()) || !std::isfinite(mapped.bottom()))
      throw ProjectError::tooLarge();
    // The raster only grows and keeps all old pixels inside. A 100 pixel wide layer placed
    // unscaled at x 50 on a 400 wide canvas sees the canvas from -50 to 350, so the raster is 400
    // wide and `sourceRect` starts at 50.
    if (!mapped.isEmpty()) {
      left = std::min(left, std::floor(mapped.left()));
      top = std::min(top, std::floor(mapped.top()));
      right = std::max(right, std::ceil(mapped.right()));
      bottom = std::max(bottom, std::ceil(mapped.bottom()));
    }
  }
  if (!(right - left >= 1 && right - left <= largestRasterSide && bottom - top >= 1 &&
        bottom - top <= largestRasterSide))
    throw ProjectError::tooLarge();
  // Later code relies on these ranges: the tip sizes and the dab spacing are derived from the
  // diameter without further tests.
  if (!(std::isfinite(settings.diameter) && settings.diameter >= 1 && settings.diameter <= 2100 &&
        settings.hardness >= 0 && settings.hardness <= 1 && std::isfinite(settings.opacity) &&
        settings.opacity >= 0.01 && settings.opacity <= 1))
    throw ProjectError::tooLarge();

  // The value outside the mask's pixels, white unless an existing mask's border says otherwise.
  // `drawBase` fills new mask tiles with it.
  maskBackground = 1;
  if (isMask && layer.mask)
    maskBackground = maskBorderValue(layer.mask->asset.thumbnail);

  width = int(right - left);
  height = int(bottom - top);
  sourceRect = QRect(int(-left), int(-top), int(w), int(h));
  // QTransform applies the left factor first: a raster pixel is shifted into layer pixels and then
  // placed on the document.
  pixelToDocument = QTransform::fromTranslate(left, top) * placed;
  documentToPixel_ = pixelToDocument.inverted();
  // The size grows in the same ratio as the pixel count, which keeps the scale: 100 pixels shown
  // 200 wide and grown to 150 pixels are shown 300 wide. The origin is then taken back half that
  // size from the mapped centre.
  const QSizeF size(placementT.size.width() * width / w, placementT.size.height() * height / h);
  const QPointF centre = placed.map(QPointF((left + right) / 2, (top + bottom) / 2));
  paintTransform = placementT;
  paintTransform.size = size;
  paintTransform.origin = centre - QPointF(size.width() / 2, size.height() / 2);

  if (isMask) {
    // A mask's grey comes from the red component alone; green and blue are ignored.
    const std::uint8_t grey = level(settings.red);
    paintColor = {grey, grey, grey, 255};
  } else {
    paintColor = {level(settings.red), level(settings.green), level(settings.blue), 255};
  }
  const std::array<float, brushFalloffStops> stops = brushFalloffProfile();
  falloff = stops;
  if (isMask)
    source = layer.mask ? layer.mask->asset.image : PixelImage();
  else
    source = layer.asset ? layer.asset->image : PixelImage();

  const double a = pixelToDocument.m11();
  const double b = pixelToDocument.m12();
  const double c = pixelToDocument.m21();
  const double d = pixelToDocument.m22();
  // Lengths of one raster pixel's two sides in document units.
  const double sx = std::hypot(a, b);
  const double sy = std::hypot(c, d);
  // A tip can be copied pixel for pixel only when the raster is neither turned, skewed nor
  // stretched unevenly against the document, since a round brush is then round in raster pixels
  // too.
  if (!gpu && std::fabs(b) < 1e-9 && std::fabs(c) < 1e-9 && sx > 1e-9 &&
      std::fabs(sx - sy) < 1e-9 && settings.diameter / sx >= 1 && settings.diameter / sx <= 3000) {
    // A diameter of 20 at 0.5 document units per pixel needs a tip 40 pixels wide.
    const int n = std::max(1, int(std::ceil(settings.diameter / sx)));
    gridTip = renderTip(n, settings.hardness, stops);
  }
  // Side of the tip image used for dabs that don't lie on the grid. The finer raster axis decides:
  // diameter 60 at 0.5 units per pixel gives 120, while a scale above 1 leaves it at 60. Beyond
  // 160 no image is made and `planDab` describes the dab by a formula instead.
  const double stampSide = settings.diameter / std::min({sx, sy, 1.0});
  if (gridTip.isNull() && !gpu && stampSide <= 160) {
    const int m = std::max(1, int(std::ceil(stampSide)));
    stamp = renderTip(m, settings.hardness, stops);
  }
}

// Tiles at the right and bottom edge are cut to the raster. A tile past the edge comes out empty,
// which `ensureTile` rejects. The products are taken in 64 bits.
QRect BrushStroke::tileRect(std::int64_t column, std::int64_t row) const {
  const std::int64_t x = column * tileSide;
  const std::int64_t y = row * tileSide;
  return QRect(int(x), int(y), int(std::min<std::int64_t>(tileSide, width - x)),
               int(std::min<std::int64_t>(tileSide, height - y)));
}

std::vector<std::int64_t> BrushStroke::tileKeysTouching(const QRect& rect) const {
  std::vector<std::int64_t> keys;
  // Clipping first keeps rows and columns within the grid, so the keys are valid for `ensureTile`.
  const QRect inside = rect.intersected(QRect(0, 0, width, height));
  if (inside.isEmpty())
    return keys;
  // QRect's `bottom` and `right` are the last pixels inside, hence the `<=`: a rectangle that ends
  // just before a tile border doesn't pull in the next tile.
  for (std::int64_t row = inside.top() / tileSide; row <= inside.bottom() / tileSide; ++row)
    for (std::int64_t column = inside.left() / tileSide; column <= inside.right() / tileSide;
         ++column)
      keys.push_back(tileKey(column, row));
  return keys;
}

// Makes the tile's base and picture on first touch and does nothing later. Both bitmaps exist
// before `tiles` and `allocatedBounds` change, so a failed allocation leaves the stroke as it was.
void BrushStroke::ensureTile(std::int64_t key, std::int64_t column, std::int64_t row) {
  if (tiles.count(key))
    return;
  const QRect rect = tileRect(column, row);
  if (rect.isEmpty())
    throw ProjectError::tooLarge();
  // The limit applies to one box around the old pixels and all tiles so far, not to the sum of the
  // tiles. Two far apart dabs can therefore exceed it although little is painted.
  QRect bounds = rect;
  if (allocatedBounds)
    bounds = allocatedBounds->united(rect);
  else if (!source.isNull())
    bounds = sourceRect.united(rect);
  // The area is multiplied in 64 bits, since two sides within the limit could overflow an int
  // product.
  if (bounds.width() > documentSideLimit || bounds.height() > documentSideLimit ||
      std::int64_t(bounds.width()) * bounds.height() > pixelLimit)
    throw ProjectError::tooLarge();

  // The pixels before the stroke and the picture painted over them, the
  // picture a bitmap of its own from the start: the first composite then
  // writes in place instead of copying the base into fresh memory. Where the
  // layer's pixels already hold the tile as they are, the base reads them in
  // place; otherwise it is drawn into a bitmap of its own.
  const QImage::Format format =
      isMask ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
  QImage bitmap = baseInPlace(rect);
  if (bitmap.isNull()) {
    bitmap = StrokeTileMemory::make(StrokeTileMemory::Kind::base, rect.size(), format);
    drawBase(bitmap, rect);
  }
  QImage picture = StrokeTileMemory::make(StrokeTileMemory::Kind::picture, rect.size(), format);
  std::uint8_t* pictureBits = writablePixels(picture);
  // Rows are copied one by one because a bitmap's row may be longer than its pixels, and the two
  // bitmaps may differ in that.
  const std::size_t rowBytes = std::size_t(rect.width()) * (isMask ? 1 : 4);
  for (int y = 0; y < rect.height(); ++y)
    std::memcpy(pictureBits + std::size_t(y) * std::size_t(picture.bytesPerLine()),
                bitmap.constScanLine(y), rowBytes);
  allocatedBounds = bounds;
  Tile tile;
  tile.rect = rect;
  tile.base = PixelImage(bitmap);
  tile.context = std::move(picture);
  tiles.emplace(key, std::move(tile));
}

// Returns a view only if a single image holds the whole tile at one image pixel per raster pixel
// and in the tile's format. A null image means that the caller has to draw the base itself.
QImage BrushStroke::baseInPlace(const QRect& rect) const {
  const QImage::Format format =
      isMask ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
  if (source.isNull() || !sourceRect.contains(rect))
    return {};
  const ImportedImage* painted = isMask ? (layer.mask ? &layer.mask->asset : nullptr)
                                        : (layer.asset ? &*layer.asset : nullptr);
  // In the layer's pixels (or the snapshot's, which match them one to one).
  const QRect area = rect.translated(-sourceRect.topLeft());
  const auto viewOf = [&](const PixelImage& image, QPoint at) -> QImage {
    const QImage& pixels = image.image();
    // `compositeTiles` reads the base as raw bytes of this one format, so pixels in another format
    // can't be viewed in place.
    if (pixels.format() != format)
      return {};
    return imageRegionView(pixels, area.translated(-at));
  };
  // Without a snapshot the image must match the grid in size, since a stretched one has no pixels
  // to view directly.
  if (!(painted && painted->raster && !painted->image.isNull()))
    return source.image().size() == sourceRect.size() ? viewOf(source, QPoint(0, 0)) : QImage();
  // A snapshot: the one patch or the base that holds the whole tile.
  const RasterSnapshot& snapshot = *painted->raster;
  if (snapshot.width != sourceRect.width() || snapshot.height != sourceRect.height() ||
      snapshot.isMask != isMask)
    return {};
  // Patches lie over the snapshot's base, so the first one that meets the tile decides: if it
  // holds the tile wholly it is viewed, and if only partly, the tile mixes several images and has
  // to be drawn.
  for (const BrushPatch& patch : snapshot.patches)
    if (patch.rect.intersects(area))
      return patch.rect.contains(area) && patch.image.width() == patch.rect.width() &&
                     patch.image.height() == patch.rect.height()
                 ? viewOf(patch.image, patch.rect.topLeft())
                 : QImage();
  // Reached only when no patch meets the tile, so the snapshot's base alone shows there.
  if (snapshot.base && snapshot.baseRect.contains(area) &&
      snapshot.base->width() == snapshot.baseRect.width() &&
      snapshot.base->height() == snapshot.baseRect.height())
    return viewOf(*snapshot.base, snapshot.baseRect.topLeft());
  return {};
}

void BrushStroke::drawBase(QImage& bitmap, const QRect& rect) const {
  std::uint8_t* bits = writablePixels(bitmap);
  // For pixel layers the 0 gives transparent pixels; for masks it is the grey outside the mask.
  // What the source doesn't cover keeps this fill.
  const std::uint8_t fill = isMask ? level(maskBackground) : 0;
  std::memset(bits, fill, std::size_t(bitmap.bytesPerLine()) * std::size_t(bitmap.height()));
  const ImportedImage* painted = isMask ? (layer.mask ? &layer.mask->asset : nullptr)
                                        : (layer.asset ? &*layer.asset : nullptr);
  // The source's place seen from the tile's corner; it may start at negative coordinates and reach
  // far beyond the bitmap.
  const QRect placedSource = sourceRect.translated(-rect.topLeft());
  // With a snapshot the pixels are drawn from it straight into the tile, and `source` is not used.
  if (painted && painted->raster && !painted->image.isNull()) {
    painted->raster->draw(bitmap, QRectF(placedSource), bitmap.rect());
    return;
  }
  if (!source.isNull())
    copyImageInto(bitmap, source.image(), placedSource);
}

std::uint8_t BrushStroke::maskBackgroundByte() const {
  // Unlike `level`, this first turns a value that is not finite into 0, so the byte is defined for
  // every background.
  const double background = std::isfinite(maskBackground) ? maskBackground : 0;
  return std::uint8_t(std::lround(std::clamp(background, 0.0, 1.0) * 255));
}

std::vector<BrushPatch> BrushStroke::displayTiles() const {
  std::vector<BrushPatch> patches;
  patches.reserve(tiles.size());
  for (const auto& [key, tile] : tiles)
    if (!tile.image.isNull() && !tile.rect.isEmpty())
      patches.push_back({tile.rect, tile.image});
  return patches;
}

// Gives a part of the raster its own placement with the same scale. If the 200 pixel wide raster
// is shown 400 wide, a part of 50 pixels is shown 100 wide around its own mapped centre. The lower
// bound of 1 avoids dividing by zero on an empty raster.
LayerTransform BrushStroke::placement(const QRectF& rect) const {
  LayerTransform result = paintTransform;
  const QSizeF size(paintTransform.size.width() * rect.width() / std::max(width, 1),
                    paintTransform.size.height() * rect.height() / std::max(height, 1));
  result.size = size;
  result.origin = pixelToDocument.map(rect.center()) - QPointF(size.width() / 2, size.height() / 2);
  return result;
}

// Copies what is needed to show the stroke and place its tiles. Samples, coverage, tips and pixel
// limit stay behind, so the copy is not meant to take further points.
BrushStroke BrushStroke::displayCopy() const {
  BrushStroke copy;
  copy.layer = layer;
  copy.isMask = isMask;
  copy.width = width;
  copy.height = height;
  copy.settings = settings;
  copy.canvas = canvas;
  copy.pixelToDocument = pixelToDocument;
  copy.documentToPixel_ = documentToPixel_;
  copy.sourceRect = sourceRect;
  copy.paintTransform = paintTransform;
  copy.source = source;
  copy.maskBackground = maskBackground;
  copy.allocatedBounds = allocatedBounds;
  for (const auto& [key, tile] : tiles)
    copy.tiles.emplace(key, Tile{tile.rect, QImage(), tile.image, tile.base});
  return copy;
}

// Distance between dab centres in document units. A diameter of 100 gives 1.5 for a hard tip and
// 2.5 for a softer one; the floor of 0.25 bounds the number of dabs for small brushes.
double BrushStroke::depositionSpacing() const {
  const double f = settings.hardness >= 1 ? 0.015 : 0.025;
  return std::max(settings.diameter * f, 0.25);
}

// ---- Sampling ----

void BrushStroke::addPoint(QPointF point, double pressure) {
  // Unusable samples are dropped whole, and the path continues from the last good one.
  if (!std::isfinite(point.x()) || std::fabs(point.x()) > largestSampleCoordinate ||
      !std::isfinite(point.y()) || std::fabs(point.y()) > largestSampleCoordinate)
    return;
  // A repeated point adds no path. A change of pressure alone, without movement, is therefore
  // ignored.
  if (!samples.empty() && samples.back() == point)
    return;
  const double p = clampedPressure(pressure);
  if (gpu) {
    addGPUPoint(point, p);
    return;
  }
  samples.push_back(point);
  pressures.push_back(p);
  // A curve span needs four points, so older samples are done with; the arrays of points and
  // pressures must shrink together.
  if (samples.size() > 4) {
    samples.erase(samples.begin());
    pressures.erase(pressures.begin());
  }
  const std::size_t n = samples.size();
  std::vector<PlannedDab> finals;
  // The very first dab is final at once, so a mere click already paints.
  if (n == 1)
    walkStraight(samples[0], pressures[0], finals);
  // The span that became final ends at the last but one sample, because its shape needed the
  // newest point as neighbour. With three samples the span is s0, s0, s1, s2, the first point
  // standing in for its missing neighbour; with four it is s0 to s3.
  if (n >= 3) {
    const std::array<QPointF, 4> span{samples[0], samples[n - 3], samples[n - 2], samples[n - 1]};
    walkCurve(span, pressures[n - 3], pressures[n - 2], finals);
  }
  // Gathers the tiles touched by both steps, so that each is composited once. Final dabs must come
  // before the tail, which starts where they stop.
  std::set<std::int64_t> keys;
  layFinalDabs(finals, keys);
  if (n >= 2)
    layTail(rasterBoxAround(samples[n - 2], point), planTail(point, p), keys);
  compositeTiles(keys);
}

void BrushStroke::finishPath() {
  if (gpu) {
    finishGPUPath();
    return;
  }
  const std::size_t n = samples.size();
  std::vector<PlannedDab> finals;
  // The last span has no following point, so the end point is repeated as its neighbour. With
  // fewer than two samples there is no open span and only a leftover tail is cleared.
  if (n >= 2) {
    const std::array<QPointF, 4> span{n >= 3 ? samples[n - 3] : samples[0], samples[n - 2],
                                      samples[n - 1], samples[n - 1]};
    walkCurve(span, pressures[n - 2], pressures[n - 1], finals);
  }
  std::set<std::int64_t> keys;
  layFinalDabs(finals, keys);
  if (n < 2) {
    compositeTiles(keys);
    return;
  }
  const QPointF last = samples[n - 1];
  const double lastPressure = pressures[n - 1];
  // Only the end point stays. A second call then lays nothing new, and a later `addPoint`
  // continues from here, as `previous` and `distanceToNext` are kept too.
  samples = {last};
  pressures = {lastPressure};
  compositeTiles(keys);
}

// Puts dabs at even distances along a straight piece and carries the rest over, so the spacing
// doesn't depend on how the path is cut. With spacing 2.5 and 2.5 to go, a piece of length 6 gets
// dabs at 2.5 and 5, and 1.5 remains in `distanceToNext`.
void BrushStroke::walkStraight(QPointF to, double pressure, std::vector<PlannedDab>& dabs) {
  const auto place = [&](QPointF centre, double q) {
    if (std::optional<PlannedDab> dab = planDab(centre, q))
      dabs.push_back(*dab);
  };
  const double spacing = depositionSpacing();
  // The start of the path gets a dab at once, whatever the spacing.
  if (!previous) {
    place(to, pressure);
    distanceToNext = spacing;
  } else {
    const QPointF from = *previous;
    const double length = distance(from, to);
    if (length > 0) {
      double d = distanceToNext;
      while (d <= length) {
        place(from + (to - from) * (d / length),
              previousPressure + (pressure - previousPressure) * d / length);
        d += spacing;
      }
      distanceToNext = d - length;
    }
  }
  previous = to;
  previousPressure = pressure;
}

void BrushStroke::walkCurve(const std::array<QPointF, 4>& span, double q1, double q2,
                            std::vector<PlannedDab>& dabs) {
  const std::array<double, 4> t = centripetalKnots(span);
  // Steps of at most about 2 document units approximate the curve: ends 7 units apart give 4
  // steps.
  const int m = std::max(1, int(std::ceil(distance(span[1], span[2]) / 2)));
  for (int i = 1; i <= m; ++i) {
    // The last step takes the end point itself and not its computed value, so rounding can't shift
    // the start of the next span.
    const QPointF q =
        i == m ? span[2] : catmullRom(span, t, t[1] + (t[2] - t[1]) * double(i) / double(m));
    walkStraight(q, q1 + (q2 - q1) * double(i) / double(m), dabs);
  }
}

QRect BrushStroke::rasterBoxAround(QPointF a, QPointF b) const {
  const double reach = settings.diameter / 2 + 2;
  // Normalising lets the points come in any order, and the margin gives even a single point a box.
  // Half the diameter covers the tip, the 2 its soft rim and rounding.
  const QRectF box = QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach);
  const QRectF onCanvas = box.intersected(canvas);
  if (onCanvas.isEmpty())
    return {};
  return integral(documentToPixel_.mapRect(onCanvas)).intersected(QRect(0, 0, width, height));
}

// Steps like `walkStraight` but is const: `previous` and `distanceToNext` must stay, because the
// final path starts from them. Keep the arithmetic the same in both, or `layFinalDabs` can no
// longer recognise the tail's dabs.
std::vector<BrushStroke::PlannedDab> BrushStroke::planTail(QPointF to, double pressure) const {
  std::vector<PlannedDab> dabs;
  const auto place = [&](QPointF centre, double q) {
    if (std::optional<PlannedDab> dab = planDab(centre, q))
      dabs.push_back(*dab);
  };
  // Without a start point the whole tail is one dab at `to`.
  if (!previous) {
    place(to, pressure);
    return dabs;
  }
  const QPointF start = *previous;
  const double length = distance(start, to);
  if (length > 0 && distanceToNext <= length) {
    const double spacing = depositionSpacing();
    for (double d = distanceToNext; d <= length; d += spacing)
      place(start + (to - start) * (d / length),
            previousPressure + (pressure - previousPressure) * d / length);
  }
  return dabs;
}

void BrushStroke::layTail(QRect reach, std::vector<PlannedDab> dabs,
                          std::set<std::int64_t>& touched) {
  // Keep the tail's whole reach in one copy per tile; a dab that reaches
  // further grows what is kept before it is laid.
  for (const std::int64_t key : tileKeysTouching(reach)) {
    const auto tile = tiles.find(key);
    const auto plane = coverage.find(key);
    // A tile that has no coverage yet needs no early copy; `layDabs` makes its plane and keeps the
    // zeros before the tail writes there.
    if (tile == tiles.end() || plane == coverage.end())
      continue;
    const QRect rect = tile->second.rect;
    keepTailCoverage(key, plane->second, rect.width(),
                     reach.intersected(rect).translated(-rect.topLeft()));
  }
  // The dabs are remembered only after they are laid, so `tailDabs` describes what the coverage
  // holds.
  layDabs(dabs, true, touched);
  tailDabs = std::move(dabs);
}

void BrushStroke::layFinalDabs(const std::vector<PlannedDab>& dabs,
                               std::set<std::int64_t>& touched) {
  // The tail was laid over the coverage the final path starts from, so when
  // its dabs are the path's first ones, the coverage already holds them.
  const bool confirmed =
      tailDabs.size() <= dabs.size() && std::equal(tailDabs.begin(), tailDabs.end(), dabs.begin());
  // If three tail dabs equal the first three of five final ones, only the last two are laid. If
  // one differs, the tail is undone and all five are laid.
  const std::size_t laid = confirmed ? tailDabs.size() : 0;
  tailDabs.clear();
  if (confirmed) {
    // The tail's paint is now final, so the old bytes must go; restoring them later would erase
    // it.
    tailBackup.clear();
  } else {
    const std::set<std::int64_t> restored = restoreTail();
    // Restored tiles count as touched even if no final dab reaches them, or the old tail would
    // stay visible there.
    touched.insert(restored.begin(), restored.end());
  }
  if (laid == 0) {
    layDabs(dabs, false, touched);
    return;
  }
  layDabs(std::vector<PlannedDab>(dabs.begin() + std::ptrdiff_t(laid), dabs.end()), false, touched);
}

// Writes the kept bytes back over the tail's paint, marks those areas as dirty and forgets them.
// Kept rectangles are in tile pixels, and a plane's row is as wide as its tile.
std::set<std::int64_t> BrushStroke::restoreTail() {
  std::set<std::int64_t> restored;
  for (auto& [key, backup] : tailBackup) {
    const auto tile = tiles.find(key);
    const auto plane = coverage.find(key);
    if (tile == tiles.end() || plane == coverage.end() || backup.rect.isEmpty())
      continue;
    const std::size_t rowBytes = std::size_t(tile->second.rect.width());
    const std::size_t rectWidth = std::size_t(backup.rect.width());
    for (int y = 0; y < backup.rect.height(); ++y)
      std::memcpy(plane->second.data() + std::size_t(backup.rect.top() + y) * rowBytes +
                      std::size_t(backup.rect.left()),
                  backup.bytes.data() + std::size_t(y) * rectWidth, rectWidth);
    auto dirty = dirtyTiles.find(key);
    if (dirty == dirtyTiles.end())
      dirtyTiles.emplace(key, backup.rect);
    else
      dirty->second |= backup.rect;
    restored.insert(key);
  }
  tailBackup.clear();
  return restored;
}

// Saves coverage bytes before the tail overwrites them, so it has to be called before each tail
// dab is stamped. Each tile keeps one rectangle in tile pixels, which holds the bytes from before
// the tail.
void BrushStroke::keepTailCoverage(std::int64_t key, const CoveragePlane& plane, int rowBytes,
                                   const QRect& local) {
  if (local.isEmpty())
    return;
  const auto copyOut = [&plane, rowBytes](const QRect& rect) {
    std::vector<std::uint8_t> bytes(std::size_t(rect.width()) * std::size_t(rect.height()));
    for (int y = 0; y < rect.height(); ++y)
      std::memcpy(bytes.data() + std::size_t(y) * std::size_t(rect.width()),
                  plane.data() + std::size_t(rect.top() + y) * std::size_t(rowBytes) +
                      std::size_t(rect.left()),
                  std::size_t(rect.width()));
    return bytes;
  };
  auto found = tailBackup.find(key);
  if (found == tailBackup.end()) {
    tailBackup.emplace(key, TailBackup{local, copyOut(local)});
    return;
  }
  TailBackup& kept = found->second;
  // These bytes are kept already. Copying them again would store the tail's own paint as the old
  // state.
  if (kept.rect.contains(local))
    return;
  // The tail has only drawn inside the kept rectangle, so the plane still
  // holds the old bytes everywhere else: copy the grown rectangle from the
  // plane, then lay the kept bytes back over their part of it.
  const QRect grown = kept.rect | local;
  std::vector<std::uint8_t> bytes = copyOut(grown);
  const std::size_t keptWidth = std::size_t(kept.rect.width());
  // The kept part starts inside the grown rows: kept columns 10 to 19 within grown columns 5 to 19
  // begin at byte 5 of each 15 byte row.
  for (int y = 0; y < kept.rect.height(); ++y)
    std::memcpy(bytes.data() + std::size_t(kept.rect.top() - grown.top() + y) * grown.width() +
                    std::size_t(kept.rect.left() - grown.left()),
                kept.bytes.data() + std::size_t(y) * keptWidth, keptWidth);
  kept = TailBackup{grown, std::move(bytes)};
}

// ---- Dabs ----

BrushStroke::CoveragePlane& BrushStroke::coverageOf(std::int64_t key, const QRect& rect) {
  // One byte per pixel of the tile, starting at 0 for untouched. The plane lives as long as the
  // stroke, so all its dabs gather in it.
  auto found = coverage.find(key);
  if (found != coverage.end())
    return found->second;
  try {
    return coverage.emplace(key, CoveragePlane(std::size_t(rect.width()) * rect.height(), 0))
        .first->second;
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

// Decides whether a tail dab is already the final one, so a new field that changes what a dab
// paints has to join this list. Tip and falloff are compared by address, which is enough between
// plans that use the same stroke's images.
bool BrushStroke::PlannedDab::operator==(const PlannedDab& other) const {
  const auto fields = [](const PlannedDab& d) {
    const DabShape& s = d.shape;
    return std::tie(d.reach, d.onGrid, d.tipOrigin, d.canvasPixels, s.mapping[0], s.mapping[1],
                    s.mapping[2], s.mapping[3], s.origin[0], s.origin[1], s.centre[0], s.centre[1],
                    s.radius, s.hardness, s.antialias, s.canvasWidth, s.canvasHeight, s.kind,
                    s.grey, s.alpha, s.lighten, s.stamp, s.stampSize, s.stampRowBytes, s.falloff);
  };
  return fields(*this) == fields(other);
}

// Works out a dab without painting, so the tail can be planned and compared first. None is
// returned when pressure leaves no opacity or the dab misses the canvas or the raster.
std::optional<BrushStroke::PlannedDab> BrushStroke::planDab(QPointF centre, double pressure) const {
  const double p = clampedPressure(pressure);
  // Pressure can't shrink the dab below one document unit: at diameter 20 a pressure of 0.01 is
  // raised to 0.05, which gives radius 0.5.
  const double sizeFactor =
      settings.pressureSize && settings.diameter > 1 ? std::max(p, 1 / settings.diameter) : 1.0;
  const double strength = settings.pressureOpacity ? p : 1.0;
  if (settings.pressureOpacity && p <= 0)
    return std::nullopt;
  // `gridTip` was rendered at full size and strength, so a dab that pressure changes has to take
  // the shape route.
  const bool full = sizeFactor == 1 && strength == 1;
  const double radius = settings.diameter / 2 * sizeFactor;
  const QRectF dab(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  if (!dab.intersects(canvas))
    return std::nullopt;
  const QRectF canvasInRaster = documentToPixel_.mapRect(canvas);
  PlannedDab planned;
  planned.onGrid = full && !gridTip.isNull();
  QRectF area;
  if (planned.onGrid) {
    // The tip is laid on whole pixels: a centre at 10.3 with a tip 5 pixels wide gives 7.8, so the
    // tip starts at pixel 8.
    const QPointF at = documentToPixel_.map(centre);
    planned.tipOrigin = QPoint(roundAway(at.x() - gridTip.width() / 2.0),
                               roundAway(at.y() - gridTip.height() / 2.0));
    area = QRectF(planned.tipOrigin, QSizeF(gridTip.size()));
  } else {
    area = documentToPixel_.mapRect(dab.intersected(canvas));
  }
  planned.reach =
      integral(area.intersected(canvasInRaster)).intersected(QRect(0, 0, width, height));
  if (planned.reach.isEmpty())
    return std::nullopt;
  // Pixels whose centre lies on the canvas.
  planned.canvasPixels = QRect(QPoint(int(std::ceil(canvasInRaster.left() - 0.5)),
                                      int(std::ceil(canvasInRaster.top() - 0.5))),
                               QPoint(int(std::ceil(canvasInRaster.right() - 0.5)) - 1,
                                      int(std::ceil(canvasInRaster.bottom() - 0.5)) - 1));
  // A grid dab is described by its origin alone; its shape keeps the defaults, which compare
  // equal.
  if (planned.onGrid)
    return planned;

  // The shape is measured in document units. Its `origin` is left open, as it depends on the tile,
  // and `layDabs` fills it in.
  DabShape& shape = planned.shape;
  shape.mapping[0] = float(pixelToDocument.m11());
  shape.mapping[1] = float(pixelToDocument.m12());
  shape.mapping[2] = float(pixelToDocument.m21());
  shape.mapping[3] = float(pixelToDocument.m22());
  shape.centre[0] = float(centre.x());
  shape.centre[1] = float(centre.y());
  shape.radius = float(radius);
  shape.hardness = float(settings.hardness);
  // The shorter side of a raster pixel in document units, with a floor so that it can't reach
  // zero.
  shape.antialias =
      float(std::max(std::min(std::hypot(pixelToDocument.m11(), pixelToDocument.m12()),
                              std::hypot(pixelToDocument.m21(), pixelToDocument.m22())),
                     0.001));
  shape.canvasWidth = float(canvas.width());
  shape.canvasHeight = float(canvas.height());
  const bool hard = settings.hardness >= 1;
  shape.lighten = hard;
  // The order of the cases matters. A hard tip under reduced strength is a disc even when a stamp
  // exists, with the strength in `grey`; stamp and falloff carry it in `alpha`. The last case is a
  // soft tip too large for a stamp, or one whose raster has a grid tip instead.
  if (strength < 1 && hard) {
    shape.kind = DabShape::Kind::disc;
    shape.grey = float(strength);
  } else if (!stamp.isNull()) {
    shape.kind = DabShape::Kind::stamp;
    shape.alpha = float(strength);
    // The plan only points at the stroke's image, as it does at the falloff below, so both must
    // stay in place and unchanged until the dab is laid.
    shape.stamp = stamp.constBits();
    shape.stampSize = stamp.width();
    shape.stampRowBytes = std::size_t(stamp.bytesPerLine());
  } else if (hard) {
    shape.kind = DabShape::Kind::disc;
    shape.grey = 1;
  } else {
    shape.kind = DabShape::Kind::falloff;
    shape.alpha = float(strength);
    shape.falloff = &*falloff;
  }
  return planned;
}

void BrushStroke::stampDab(QPointF centre, double pressure, std::set<std::int64_t>& touched) {
  // A single dab that is final and leaves the path and its tail alone. It only changes coverage;
  // the tiles added to `touched` still have to be composited.
  if (const std::optional<PlannedDab> dab = planDab(centre, pressure))
    layDabs({*dab}, false, touched);
}

void BrushStroke::layDabs(const std::vector<PlannedDab>& dabs, bool tail,
                          std::set<std::int64_t>& touched) {
  // Raises coverage only and shows nothing yet. Changed areas gather in `dirtyTiles` and tiles in
  // `touched`, and `compositeTiles` works from both.
  for (const PlannedDab& dab : dabs)
    for (const std::int64_t key : tileKeysTouching(dab.reach)) {
      // Splits the key back into its column and row.
      ensureTile(key, key % tilesPerRow(), key / tilesPerRow());
      const QRect rect = tiles.at(key).rect;
      const QRect inside = dab.reach.intersected(rect);
      if (inside.isEmpty())
        continue;
      const QRect local = inside.translated(-rect.topLeft());
      // Dirty areas are in tile pixels and grow to one box per tile until the next composite.
      auto dirty = dirtyTiles.find(key);
      if (dirty == dirtyTiles.end())
        dirtyTiles.emplace(key, local);
      else
        dirty->second |= local;
      CoveragePlane& plane = coverageOf(key, rect);
      const std::size_t rowBytes = std::size_t(rect.width());
      // Must come before the stamping below, as it copies the bytes that the dab is about to
      // change.
      if (tail)
        keepTailCoverage(key, plane, rect.width(), local);
      touched.insert(key);
      if (dab.onGrid) {
        // Keeps the tip off pixels whose centre is beyond the canvas. A canvas from 0.3 to 9.6 in
        // raster pixels keeps pixels 0 to 9; with its right edge at 9.5, pixel 9 drops out.
        const QRect clipped = local.intersected(dab.canvasPixels.translated(-rect.topLeft()));
        // The kernel takes exclusive ends, hence the +1 on QRect's inclusive right and bottom.
        if (!clipped.isEmpty())
          stampTipIntoCoverage(plane.data(), rowBytes, clipped.left(), clipped.top(),
                               clipped.right() + 1, clipped.bottom() + 1, gridTip.constBits(),
                               std::size_t(gridTip.bytesPerLine()), dab.tipOrigin.x() - rect.left(),
                               dab.tipOrigin.y() - rect.top(), settings.hardness >= 1);
      } else {
        // One plan serves several tiles, so a copy receives the document position of this tile's
        // corner, from which pixels are counted.
        DabShape shape = dab.shape;
        const QPointF corner = pixelToDocument.map(QPointF(rect.topLeft()));
        shape.origin[0] = float(corner.x());
        shape.origin[1] = float(corner.y());
        stampDabIntoCoverage(plane.data(), rowBytes, local.left(), local.top(), local.right() + 1,
                             local.bottom() + 1, shape);
      }
    }
}

std::vector<std::uint8_t> BrushStroke::selectionPlane(const QRect& rasterRect) const {
  // Needs `selectionClip` to be set. The plane starts at 0, so all pixels outside the clip, or
  // under a clip without coverage, count as not selected.
  std::vector<std::uint8_t> plane(std::size_t(rasterRect.width()) * rasterRect.height(), 0);
  const SelectionClip& clip = *selectionClip;
  if (!clip.coverage || clip.rect.isEmpty() || clip.coverage->isNull())
    return plane;
  const QImage& cover = *clip.coverage;
  // The smaller of the two sizes bounds the reads, in case image and rectangle disagree.
  const int cw = std::min(cover.width(), clip.rect.width());
  const int ch = std::min(cover.height(), clip.rect.height());
  // When raster and document differ by whole pixels only, bytes are taken over directly. With
  // raster left 10, a shift of 5 and the clip starting at 12, the first pixel reads column 3.
  const bool translation = pixelToDocument.type() <= QTransform::TxTranslate &&
                           pixelToDocument.dx() == std::floor(pixelToDocument.dx()) &&
                           pixelToDocument.dy() == std::floor(pixelToDocument.dy());
  for (int y = 0; y < rasterRect.height(); ++y) {
    std::uint8_t* out = plane.data() + std::size_t(y) * rasterRect.width();
    if (translation) {
      const int dy = rasterRect.top() + y + int(pixelToDocument.dy()) - clip.rect.top();
      if (dy < 0 || dy >= ch)
        continue;
      const std::uint8_t* row = cover.constScanLine(dy);
      for (int x = 0; x < rasterRect.width(); ++x) {
        const int dx = rasterRect.left() + x + int(pixelToDocument.dx()) - clip.rect.left();
        if (dx >= 0 && dx < cw)
          out[x] = row[dx];
      }
      continue;
    }
    for (int x = 0; x < rasterRect.width(); ++x) {
      // Otherwise the coverage pixel under each raster pixel's centre is taken, without smoothing.
      const QPointF q =
          pixelToDocument.map(QPointF(rasterRect.left() + x + 0.5, rasterRect.top() + y + 0.5));
      // Kept as doubles until the range test has passed, so only small, valid numbers are
      // converted to int.
      const double fx = std::floor(q.x()) - clip.rect.left();
      const double fy = std::floor(q.y()) - clip.rect.top();
      if (fx >= 0 && fy >= 0 && fx < cw && fy < ch)
        out[x] = cover.constScanLine(int(fy))[int(fx)];
    }
  }
  return plane;
}

std::optional<BrushStroke::CloneSource> BrushStroke::clonePiece(std::int64_t key,
                                                                const Tile& tile) {
  // Cached by tile, because a tile is composited again with nearly each sample. The key says
  // nothing about the clone, so a changed `clone` requires `clonePieces` to be emptied.
  if (const auto found = clonePieces.find(key); found != clonePieces.end())
    return found->second;
  if (!clone || clone->image.isNull() || !(clone->placed.width() > 0) ||
      !(clone->placed.height() > 0))
    return std::nullopt;
  // The clone's placement is in raster pixels when `inGrid` is set and in document units
  // otherwise, so the tile is brought into the same space.
  const QRectF placedTile =
      clone->inGrid ? QRectF(tile.rect) : pixelToDocument.mapRect(QRectF(tile.rect));
  // Image pixels per unit of the placement. An image 1000 wide placed 500 wide gives 2, so a tile
  // starting 50 units into it starts at image pixel 100.
  const double kx = clone->image.width() / clone->placed.width();
  const double ky = clone->image.height() / clone->placed.height();
  const QRectF wanted((placedTile.left() - clone->placed.left()) * kx,
                      (placedTile.top() - clone->placed.top()) * ky, placedTile.width() * kx,
                      placedTile.height() * ky);
  // The margin of two pixels gives the smooth sampling neighbours at the tile's edge, which avoids
  // seams between tiles.
  const QRect rect = integral(wanted.adjusted(-2, -2, 2, 2))
                         .intersected(QRect(0, 0, clone->image.width(), clone->image.height()));
  if (rect.isEmpty())
    return std::nullopt;
  PixelImage piece;
  if (cloneRender)
    piece = cloneRender(rect);
  else
    piece = PixelImage(clone->image.image().copy(rect));
  if (piece.isNull())
    return std::nullopt;
  // The piece is placed where its whole-pixel cut lies, not where the tile does: a cut at pixel 98
  // with 2 pixels per unit starts 49 units into the clone.
  CloneSource made{piece,
                   QRectF(clone->placed.left() + rect.left() / kx,
                          clone->placed.top() + rect.top() / ky, rect.width() / kx,
                          rect.height() / ky),
                   clone->inGrid};
  clonePieces[key] = made;
  return made;
}

void BrushStroke::compositeTiles(const std::set<std::int64_t>& keys) {
  // The rectangle describes this call alone; it stays unset if no tile was composited.
  dirtyDocumentRect.reset();
  const std::uint8_t strength = level(settings.opacity);
  for (const std::int64_t key : keys) {
    const auto found = tiles.find(key);
    if (found == tiles.end())
      continue;
    Tile& tile = found->second;
    const auto plane = coverage.find(key);
    if (plane != coverage.end()) {
      const QRect whole(QPoint(0, 0), tile.rect.size());
      // Without a dirty entry the whole tile is composited; with one, only its box is. The entry
      // is used up here.
      QRect q = whole;
      if (const auto dirty = dirtyTiles.find(key); dirty != dirtyTiles.end()) {
        q = dirty->second.intersected(whole);
        dirtyTiles.erase(dirty);
      }
      // Nothing changed in this tile, so its present image stays and it adds nothing to
      // `dirtyDocumentRect`.
      if (q.isEmpty())
        continue;
      const QImage& base = tile.base.image();
      const std::size_t pixelBytes = isMask ? 1 : 4;
      const std::size_t outRow = std::size_t(tile.context.bytesPerLine());
      const std::size_t baseRow = std::size_t(base.bytesPerLine());
      const std::size_t offset = std::size_t(q.left()) * pixelBytes;
      BrushTileComposite job;
      job.width = q.width();
      job.height = q.height();
      job.grey = isMask;
      // Base, coverage and output point at the top left pixel of the dirty box but keep the row
      // length of the whole tile.
      job.base = base.constBits() + std::size_t(q.top()) * baseRow + offset;
      job.baseRowBytes = baseRow;
      job.outRowBytes = outRow;
      job.coverage = plane->second.data() + std::size_t(q.top()) * tile.rect.width() + q.left();
      job.coverageRowBytes = std::size_t(tile.rect.width());
      std::vector<std::uint8_t> selection;
      if (selectionClip) {
        // The selection is made for the dirty box only, so its rows are as long as that box and
        // not as the tile.
        selection = selectionPlane(q.translated(tile.rect.topLeft()));
        job.selection = selection.data();
        job.selectionRowBytes = std::size_t(q.width());
      }
      job.strength = strength;
      // Declared out here because `job` points at its bytes until `compositeBrushTile` has run.
      QImage piece;
      // A mask takes clone pixels only in a blur stroke; in other strokes it is painted with its
      // grey even if a clone is set.
      const bool usesClone = clone && !(isMask && !isBlur);
      if (!usesClone) {
        // A healing stroke without clone pixels is shown as a dark veil that ignores the brush's
        // colour and opacity: grey 31 at strength 115 of 255.
        if (settings.healing && !isMask) {
          const std::uint8_t grey = level(0.12);
          std::memcpy(job.color, std::array<std::uint8_t, 4>{grey, grey, grey, 255}.data(), 4);
          job.strength = level(0.45);
        } else if (settings.erasing && !isMask) {
          job.effect = BrushTileEffect::erase;
        } else {
          std::memcpy(job.color, paintColor.data(), 4);
        }
      } else if (const std::optional<CloneSource> source = clonePiece(key, tile)) {
        piece = makeBitmap(q.size(), QImage::Format_RGBA8888_Premultiplied);
        piece.fill(Qt::transparent);
        DrawingContext context(piece);
        // Moves the drawing so that raster coordinates land in the small piece; a clone placed in
        // document units also needs the mapping to the raster.
        context.translate(-(tile.rect.left() + q.left()), -(tile.rect.top() + q.top()));
        if (!source->inGrid)
          context.concat(documentToPixel_);
        const QTransform pieceToUser =
            QTransform::fromScale(source->placed.width() / source->image.width(),
                                  source->placed.height() / source->image.height()) *
            QTransform::fromTranslate(source->placed.left(), source->placed.top());
        context.drawImage(source->image, pieceToUser, LayerSampling::smooth, 1,
                          BlendKernelMode::normal);
        // The conversion replaces the bitmap, so the pointer for `job` is taken only afterwards.
        if (isMask)
          piece = piece.convertToFormat(QImage::Format_Grayscale8);
        job.source = piece.constBits();
        job.sourceRowBytes = std::size_t(piece.bytesPerLine());
        job.effect =
            replacesWithClone ? BrushTileEffect::sourceReplace : BrushTileEffect::sourceOver;
      } else {
        // The clone has no pixels for this tile, so the job runs without strength and doesn't fall
        // back to the paint colour.
        job.strength = 0;
      }
      // The picture shown so far gives way to the new one. Dropping it first
      // lets the composite write in place; a holder that still shows it (the
      // canvas) keeps its bytes, and the tile then writes into a copy.
      tile.image = PixelImage();
      std::uint8_t* out = nullptr;
      try {
        out = writablePixels(tile.context);
      } catch (...) {
        // The old image was dropped just above; showing the working bitmap again keeps the tile
        // from vanishing when the write fails.
        tile.image = PixelImage(tile.context);
        throw;
      }
      job.out = out + std::size_t(q.top()) * outRow + offset;
      compositeBrushTile(job);
    }
    // Tiles without coverage get here too and show their plain picture.
    tile.image = PixelImage(tile.context);
    const QRectF shown = pixelToDocument.mapRect(QRectF(tile.rect)).intersected(canvas);
    dirtyDocumentRect = dirtyDocumentRect ? dirtyDocumentRect->united(shown) : shown;
  }
}

// ---- Segment coverage ----

BrushSegment BrushStroke::makeSegment(QPointF from, QPointF to, double startPressure,
                                      double endPressure) const {
  // Uses the same lower bound of one document unit as `planDab`, so small pressures give the same
  // radius on both routes.
  const auto factor = [&](double q) {
    return settings.pressureSize && settings.diameter > 1
               ? std::min(std::max(q, 1 / settings.diameter), 1.0)
               : 1.0;
  };
  const auto strengthOf = [&](double q) { return settings.pressureOpacity ? q : 1.0; };
  const double qa = clampedPressure(startPressure);
  const double qb = clampedPressure(endPressure);
  BrushSegment segment;
  segment.line[0] = float(from.x());
  segment.line[1] = float(from.y());
  segment.line[2] = float(to.x());
  segment.line[3] = float(to.y());
  // Order of the four values: radius at start and end, then strength at start and end.
  segment.dynamics[0] = float(factor(qa) * settings.diameter / 2);
  segment.dynamics[1] = float(factor(qb) * settings.diameter / 2);
  segment.dynamics[2] = float(strengthOf(qa));
  segment.dynamics[3] = float(strengthOf(qb));
  return segment;
}

void BrushStroke::appendCurveSegments(const std::array<QPointF, 4>& span, double q1, double q2,
                                      double u0, double u1, QPointF e0, QPointF e1, int depth,
                                      std::vector<BrushSegment>& out) const {
  const std::array<double, 4> t = centripetalKnots(span);
  // The ends return the samples themselves, so neighbouring spans share exact points.
  const auto at = [&](double u) {
    if (u <= 0)
      return span[1];
    if (u >= 1)
      return span[2];
    return catmullRom(span, t, t[1] + (t[2] - t[1]) * u);
  };
  const double um = (u0 + u1) / 2;
  const QPointF middle = at(um);
  // Three points are tested, because an S-shaped piece can cross its chord in the middle and look
  // flat there.
  const double largest =
      std::max({distanceToSegment(middle, e0, e1), distanceToSegment(at((u0 + um) / 2), e0, e1),
                distanceToSegment(at((um + u1) / 2), e0, e1)});
  // Halving stops once the curve is within 0.2 document units of the chord. The depth limit caps
  // one span at 1024 segments.
  if (largest <= 0.2 || depth > 9) {
    // Pressure runs evenly over the span: from 0.2 to 0.6, the piece between 0.25 and 0.5 goes
    // from 0.3 to 0.4.
    out.push_back(makeSegment(e0, e1, q1 + (q2 - q1) * u0, q1 + (q2 - q1) * u1));
    return;
  }
  // First half before second, so the segments come out in path order.
  appendCurveSegments(span, q1, q2, u0, um, e0, middle, depth + 1, out);
  appendCurveSegments(span, q1, q2, um, u1, middle, e1, depth + 1, out);
}

std::set<std::int64_t> BrushStroke::tileKeys(const std::vector<BrushSegment>& segments) const {
  std::set<std::int64_t> keys;
  for (const BrushSegment& segment : segments) {
    // A segment outside the canvas has an empty box and adds no tile.
    const QRect box = rasterBoxAround(QPointF(segment.line[0], segment.line[1]),
                                      QPointF(segment.line[2], segment.line[3]));
    for (const std::int64_t key : tileKeysTouching(box))
      keys.insert(key);
  }
  return keys;
}

void BrushStroke::gpuStamp(const std::vector<BrushSegment>& committed,
                           const std::vector<BrushSegment>& tail) {
  // Tiles of the previous tail join those of the new segments, since its provisional paint has to
  // be replaced there even if nothing new reaches them.
  const std::set<std::int64_t> tailKeys = tileKeys(tail);
  std::set<std::int64_t> keys = tileKeys(committed);
  keys.insert(tailKeys.begin(), tailKeys.end());
  keys.insert(gpuTailKeys.begin(), gpuTailKeys.end());
  std::vector<BrushCoverage::Job> jobs;
  jobs.reserve(keys.size());
  const bool wantsCap = settings.pressureOpacity && settings.hardness < 1;
  for (const std::int64_t key : keys) {
    ensureTile(key, key % tilesPerRow(), key / tilesPerRow());
    const QRect rect = tiles.at(key).rect;
    CoveragePlane& plane = coverageOf(key, rect);
    auto gpuTile = gpuTiles.find(key);
    if (gpuTile == gpuTiles.end()) {
      try {
        gpuTile =
            gpuTiles.emplace(key, BrushCoverage::makeTile(rect.width(), rect.height(), wantsCap))
                .first;
      } catch (const KernelError&) {
        throw ExportError::render();
      }
    }
    // The jobs hold bare pointers into `gpuTiles` and `coverage` while later turns still add
    // entries, so both containers must keep their elements in place as they grow.
    jobs.push_back(
        {&gpuTile->second, rect.left(), rect.top(), rect.width(), rect.height(), plane.data()});
  }
  const BrushPixelTransform transform{float(pixelToDocument.m11()), float(pixelToDocument.m12()),
                                      float(pixelToDocument.m21()), float(pixelToDocument.m22()),
                                      float(pixelToDocument.dx()),  float(pixelToDocument.dy())};
  withRenderError([&] {
    BrushCoverage::coverage(jobs, committed, tail, transform, float(settings.diameter),
                            float(settings.hardness), float(canvas.width()),
                            float(canvas.height()));
  });
  // Set only after the coverage call succeeded; after an error the next call still knows the tail
  // that was drawn last.
  gpuTailKeys = tailKeys;
  // Only pixels within reach of the new segments or of the last tail changed;
  // the boxes are grown by two pixels for a hard tip's antialiased rim.
  const QRect tailBox = segmentsBox(tail);
  const QRect changed = (segmentsBox(committed) | tailBox | gpuTailBox).adjusted(-2, -2, 2, 2);
  gpuTailBox = tailBox;
  for (const std::int64_t key : keys) {
    const QRect rect = tiles.at(key).rect;
    // May be empty for a tile that was listed but not changed. The entry is made all the same,
    // because without one `compositeTiles` would redo the whole tile.
    const QRect local = changed.intersected(rect).translated(-rect.topLeft());
    auto dirty = dirtyTiles.find(key);
    if (dirty == dirtyTiles.end())
      dirtyTiles.emplace(key, local);
    else
      dirty->second |= local;
  }
  compositeTiles(keys);
}

QRect BrushStroke::segmentsBox(const std::vector<BrushSegment>& segments) const {
  // Starts as a null rectangle, which a union ignores, so no segments give a null box.
  QRect box;
  for (const BrushSegment& segment : segments)
    box |= rasterBoxAround(QPointF(segment.line[0], segment.line[1]),
                           QPointF(segment.line[2], segment.line[3]));
  return box;
}

void BrushStroke::addGPUPoint(QPointF point, double pressure) {
  // Expects a point that `addPoint` has already tested and a clamped pressure; the window of four
  // samples works as it does there.
  samples.push_back(point);
  pressures.push_back(pressure);
  if (samples.size() > 4) {
    samples.erase(samples.begin());
    pressures.erase(pressures.begin());
  }
  const std::size_t n = samples.size();
  std::vector<BrushSegment> committed;
  std::vector<BrushSegment> tail;
  if (n == 1) {
    // A segment without length stands for the first dab, and it is final at once.
    committed.push_back(makeSegment(samples[0], samples[0], pressures[0], pressures[0]));
  } else if (n == 2) {
    // Two points fix no curve yet, so the stretch is shown straight and provisional.
    tail.push_back(makeSegment(samples[0], samples[1], pressures[0], pressures[1]));
  } else {
    const std::array<QPointF, 4> span{samples[0], samples[n - 3], samples[n - 2], samples[n - 1]};
    // The span that just gained its following neighbour becomes final as a curve, and only the
    // newest stretch stays a straight tail.
    appendCurveSegments(span, pressures[n - 3], pressures[n - 2], 0, 1, span[1], span[2], 0,
                        committed);
    tail.push_back(makeSegment(samples[n - 2], samples[n - 1], pressures[n - 2], pressures[n - 1]));
  }
  gpuStamp(committed, tail);
}

void BrushStroke::finishGPUPath() {
  const std::size_t n = samples.size();
  // With a single sample there is no tail, and its dab was committed when it came in.
  if (n < 2)
    return;
  const std::array<QPointF, 4> span{n >= 3 ? samples[n - 3] : samples[0], samples[n - 2],
                                    samples[n - 1], samples[n - 1]};
  std::vector<BrushSegment> committed;
  appendCurveSegments(span, pressures[n - 2], pressures[n - 1], 0, 1, span[1], span[2], 0,
                      committed);
  // The empty tail makes the last provisional stretch give way to the final curve.
  gpuStamp(committed, {});
  const QPointF last = samples[n - 1];
  const double lastPressure = pressures[n - 1];
  samples = {last};
  pressures = {lastPressure};
}

} // namespace velmora
