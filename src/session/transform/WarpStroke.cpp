/*
 * Runs a smudge or liquify stroke over a canvas-sized bitmap of one layer. The constructor places
 * the layer in `context` and, where it can, makes a warp surface from it. addPoint then turns
 * pointer positions into runs of dabs, which go to the surface or, without one, straight into the
 * bitmap. A dab marks the display tiles it may have touched as stale, and displayStroke reads
 * those again, while syncFromGPU gives out the full-size result from a cached image that a run of
 * dabs clears.
 */
#include "session/transform/WarpStroke.h"

#include "kernels/warp/WarpDabs.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "render/composite/DrawingContext.h"
#include "render/paint/BrushStroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

constexpr int tileSide = BrushStroke::tileSide;

bool isFiniteWarpPoint(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

/// Draws `image` into `bitmap` (a canvas-sized bitmap) where the canvas
/// draws the layer: at `placement`, at full opacity, normally blended.
void drawPlaced(QImage& bitmap, const PixelImage& image, const LayerTransform& placement) {
  // A null image leaves the bitmap as it was, so a layer without pixels gives a transparent
  // canvas.
  if (image.isNull())
    return;
  DrawingContext context(bitmap);
  context.drawImage(image, layerPlacementTransform(placement, image.width(), image.height()),
                    placement.sampling, 1.0f, BlendKernelMode::normal);
}

/// Whether `image`, placed by `placement`, covers a `width` × `height`
/// canvas pixel for pixel in `format`: then it is that canvas's bitmap as it is.
bool coversCanvas(const PixelImage& image, const LayerTransform& placement, int width, int height,
                  QImage::Format format) {
  // Qt compares the origin and size fuzzily, so rounding noise in a placement still counts as
  // covering. The rotation must be exactly 0: a layer turned by 360 is drawn instead.
  return image.format() == format && image.width() == width && image.height() == height &&
         placement.origin == QPointF(0, 0) && placement.size == QSizeF(width, height) &&
         placement.rotation == 0 && !placement.flipX && !placement.flipY;
}

/// A transparent 8-bit premultiplied RGBA bitmap of the canvas.
QImage makeCanvasBitmap(int width, int height) {
  QImage bitmap = makeBitmap(QSize(width, height), QImage::Format_RGBA8888_Premultiplied);
  // The whole buffer is zeroed before the layer is blended over it; leftover bytes would show
  // wherever the layer does not reach.
  std::memset(writablePixels(bitmap), 0, std::size_t(bitmap.sizeInBytes()));
  return bitmap;
}

} // namespace

WarpStroke::~WarpStroke() = default;

std::int64_t WarpStroke::bytesNeeded(int width, int height, BlurToolMode mode, bool deep) {
  if (width < 1 || height < 1)
    return 0;
  // The surface's colours (16 bytes a pixel) and, for a liquify, its
  // displacement field (8); the working bitmap at the layer's depth and,
  // for a deep layer, its 8-bit picture shown while the stroke runs.
  const std::int64_t surface = mode == BlurToolMode::smudge ? 16 : 24;
  const std::int64_t bitmaps = deep ? 8 + 4 : 4;
  // Widening before the multiplication keeps the pixel count from overflowing int. A 4000 × 3000
  // liquify on a deep layer needs 12,000,000 × (24 + 12) = 432,000,000 bytes; a smudge on an 8-bit
  // one needs 12,000,000 × (16 + 4) = 240,000,000.
  return std::int64_t(width) * std::int64_t(height) * (surface + bitmaps);
}

bool WarpStroke::fitsInMemory(int width, int height, BlurToolMode mode, bool deep) {
  // bytesNeeded gives 0 for an empty canvas, which would pass the test below. Refusing it here
  // makes the constructor throw for such a size.
  if (width < 1 || height < 1)
    return false;
  return std::uint64_t(bytesNeeded(width, height, mode, deep)) <= physicalMemoryBytes() / 2;
}

WarpStroke::WarpStroke(const ImageLayer& layer, const PixelImage& image,
                       const std::optional<PixelImage>& deep, const LayerTransform& placement,
                       BlurToolMode mode, const BrushSettings& settings, int width, int height,
                       bool usesSurface)
    : layer(layer), mode(mode), width(width), height(height) {
  // max and clamp let a NaN through, because its comparisons are false, so values that are not
  // finite are replaced first.
  diameter = std::isfinite(settings.diameter) ? std::max(settings.diameter, 2.0) : 2.0;
  hardness = std::isfinite(settings.hardness) ? std::clamp(settings.hardness, 0.0, 0.98) : 0.0;
  strength = std::isfinite(settings.opacity) ? std::clamp(settings.opacity, 0.01, 1.0) : 1.0;
  radius_ = WarpBrush{float(diameter), float(hardness), float(strength)}.radius();

  // Deep pixels are worked on only through a surface, since the dabs on the bitmap take 8-bit
  // pixels. Without a surface a deep layer is warped from its 8-bit image.
  const bool deepSurface = usesSurface && deep && !deep->isNull();
  if (!fitsInMemory(width, height, mode, deepSurface))
    throw ExportError::render();

  if (deepSurface) {
    const QImage::Format format = deep->format();
    const bool floating = isFloatingPointImage(deep->image());
    // coversCanvas is given the image's own format here, so the two formats named below are what
    // decides whether the image is taken as it is.
    if (coversCanvas(*deep, placement, width, height, format) &&
        (format == QImage::Format_RGBA64_Premultiplied ||
         format == QImage::Format_RGBA16FPx4_Premultiplied)) {
      context = deep->image();
    } else {
      context = makeDeepBitmapContext(width, height, floating);
      drawPlaced(context, *deep, placement);
    }
    // constBits leaves the pixels shared with the layer's image; bits() would detach and copy
    // them.
    gpu = WarpSurface::make(context.constBits(), width, height, std::size_t(context.bytesPerLine()),
                            floating ? WarpSurface::Depth::halfFloat : WarpSurface::Depth::sixteen);
    // Dropping the deep bitmap sends the stroke into the 8-bit branch below, which tries for a
    // surface again at that depth.
    if (!gpu)
      context = QImage();
  }
  if (context.isNull()) {
    if (coversCanvas(image, placement, width, height, QImage::Format_RGBA8888_Premultiplied)) {
      context = image.image();
    } else {
      context = makeCanvasBitmap(width, height);
      drawPlaced(context, image, placement);
    }
    // If this fails too, `gpu` stays empty and the dabs run on `context` itself.
    if (usesSurface)
      gpu = WarpSurface::make(context.constBits(), width, height,
                              std::size_t(context.bytesPerLine()), WarpSurface::Depth::eight);
  }
  // What the canvas shows under the changed tiles: the layer as it begins.
  // On the 8-bit path the bitmap is shared until the first dab writes a copy.
  if (context.format() != QImage::Format_RGBA8888_Premultiplied) {
    if (coversCanvas(image, placement, width, height, QImage::Format_RGBA8888_Premultiplied)) {
      displayBase_ = image;
    } else {
      QImage shown = makeCanvasBitmap(width, height);
      drawPlaced(shown, image, placement);
      displayBase_ = PixelImage(std::move(shown));
    }
  } else {
    displayBase_ = PixelImage(context);
  }
  // Until a dab runs, the current pixels are the starting ones, so syncFromGPU can answer without
  // reading the surface.
  cpuImage_ = PixelImage(context);
}

double WarpStroke::spacing() const {
  // At a diameter of 400 a liquify steps 400 × 0.025 = 10 pixels and a smudge 400 × 0.005 = 2. The
  // floor of 1 takes over below a diameter of 40 for a liquify and 200 for a smudge.
  const double step = diameter * (mode == BlurToolMode::smudge ? 0.005 : 0.025);
  return std::max(step, 1.0);
}

void WarpStroke::addPoint(QPointF point) {
  if (context.isNull() || !isFiniteWarpPoint(point))
    return;
  const WarpBrush brush{float(diameter), float(hardness), float(strength)};
  // The first position lays no dab in either mode; it gives the next run its starting point.
  if (!last) {
    last = point;
    if (mode != BlurToolMode::smudge)
      return;
    if (gpu) {
      gpu->pickUp(radius_, point.x(), point.y());
      return;
    }
    warpPickUp({context.bits(), width, height}, brush, point.x(), point.y(), carried);
    return;
  }
  const QPointF from = *last;
  const double distance = std::hypot(point.x() - from.x(), point.y() - from.y());
  const double step = spacing();
  // `last` stays where it is, so short moves are measured from the same place until one ends a
  // full step away.
  if (!(distance >= step))
    return;
  // Rounding up keeps the gaps no wider than a step: a distance of 12 with a step of 5 gives 3
  // dabs, at 4, 8 and 12.
  const auto count = std::int64_t(std::ceil(distance / step));
  QPointF previous = from;
  for (std::int64_t i = 1; i <= count; ++i) {
    const double t = double(i) / double(count);
    // The final dab takes `point` itself, not the interpolated value, so the run ends exactly
    // where the next one starts.
    const QPointF centre = i == count ? point : from + (point - from) * t;
    dab(previous, centre);
    points.push_back(centre);
    previous = centre;
  }
  last = point;
  cpuImage_ = PixelImage();
}

void WarpStroke::dab(QPointF from, QPointF to) {
  const auto d = float(diameter);
  const auto h = float(hardness);
  const auto s = float(strength);
  if (gpu) {
    if (mode == BlurToolMode::smudge)
      gpu->smudge(radius_, to.x(), to.y(), d, h, s);
    else
      gpu->stamp(radius_, from.x(), from.y(), to.x(), to.y(), d, h, s);
  } else {
    // bits() detaches, so the first write gives the bitmap its own copy, and `displayBase_` and
    // images already handed out keep their pixels.
    std::uint8_t* bits = context.bits();
    if (!bits)
      return;
    const WarpBitmap bitmap{bits, width, height};
    const WarpBrush brush{d, h, s};
    if (mode == BlurToolMode::smudge)
      warpSmudge(bitmap, brush, to.x(), to.y(), carried);
    else
      warpPushDab(bitmap, brush, from.x(), from.y(), to.x(), to.y(), scratch);
  }
  markChanged(to);
}

// Marks the tiles under the square of half side `radius_` around the rounded centre, clamped to
// the canvas.
void WarpStroke::markChanged(QPointF centre) {
  const double cx = std::round(centre.x());
  const double cy = std::round(centre.y());
  const double left = std::max(0.0, cx - radius_);
  const double top = std::max(0.0, cy - radius_);
  const double right = std::min(double(width - 1), cx + radius_);
  const double bottom = std::min(double(height - 1), cy + radius_);
  // A dab wholly off the canvas ends here: with a width of 100, a centre at 150 and a radius of
  // 10, left is 140 and right is 99.
  if (!(left <= right && top <= bottom))
    return;
  const std::int64_t perRow = (std::int64_t(width) + tileSide - 1) / tileSide;
  for (auto row = std::int64_t(top) / tileSide; row <= std::int64_t(bottom) / tileSide; ++row)
    for (auto column = std::int64_t(left) / tileSide; column <= std::int64_t(right) / tileSide;
         ++column)
      staleTiles_.insert(row * perRow + column);
}

void WarpStroke::refreshTile(std::int64_t key) {
  const std::int64_t perRow = (std::int64_t(width) + tileSide - 1) / tileSide;
  // The key counts tiles row by row. If tiles were 256 wide, a canvas of 1000 would have 4 a row,
  // and key 6 would be column 2 of row 1, starting at (512, 256). The intersection trims tiles at
  // the right and bottom edges.
  const QRect rect =
      QRect(int(key % perRow) * tileSide, int(key / perRow) * tileSide, tileSide, tileSide) &
      QRect(0, 0, width, height);
  if (rect.isEmpty())
    return;
  QImage tile(rect.size(), QImage::Format_RGBA8888_Premultiplied);
  if (tile.isNull())
    return;
  if (gpu) {
    gpu->readBackEightBit(tile.bits(), std::size_t(tile.bytesPerLine()), rect.x(), rect.y(),
                          rect.width(), rect.height());
  } else {
    // Four bytes a pixel holds here because the constructor keeps a deep bitmap only together with
    // a surface.
    for (int y = 0; y < rect.height(); ++y)
      std::memcpy(tile.scanLine(y), context.constScanLine(rect.y() + y) + rect.x() * 4,
                  std::size_t(rect.width()) * 4);
  }
  displayTiles_[key] = PixelImage(std::move(tile));
}

PixelImage WarpStroke::syncFromGPU() {
  if (context.isNull())
    return {};
  if (!cpuImage_.isNull())
    return cpuImage_;
  if (!gpu) {
    // This shares the bitmap's pixels; the next dab detaches `context`, so the image given out
    // does not change.
    cpuImage_ = PixelImage(context);
    return cpuImage_;
  }
  // The surface reads the layer from `context`, which stays as it began.
  QImage pixels = makeBitmap(context.size(), context.format());
  gpu->readBack(writablePixels(pixels), std::size_t(pixels.bytesPerLine()));
  cpuImage_ = PixelImage(std::move(pixels));
  return cpuImage_;
}

std::shared_ptr<const BrushStroke> WarpStroke::displayStroke() {
  if (context.isNull())
    return nullptr;
  if (display_ && staleTiles_.empty())
    return display_;
  for (const std::int64_t key : staleTiles_)
    refreshTile(key);
  staleTiles_.clear();

  // A new object is built each time tiles changed, because the previous one may still be held by a
  // caller.
  auto shown = std::make_shared<BrushStroke>();
  LayerTransform grid;
  grid.origin = QPointF(0, 0);
  grid.size = QSizeF(width, height);
  grid.sampling = layer.transform.sampling;
  shown->layer = layer;
  ImportedImage base;
  base.image = displayBase_;
  base.name = layer.name;
  shown->layer.asset = std::move(base);
  // The base already has the layer drawn in place, so the layer's own placement is replaced by one
  // that fills the canvas; otherwise it would be applied twice.
  shown->layer.transform = grid;
  shown->isMask = false;
  shown->width = width;
  shown->height = height;
  shown->canvas = QRectF(0, 0, width, height);
  shown->sourceRect = QRect(0, 0, width, height);
  shown->paintTransform = grid;
  shown->source = displayBase_;
  shown->maskBackground = 1;
  const std::int64_t perRow = (std::int64_t(width) + tileSide - 1) / tileSide;
  // `displayTiles_` keeps the tiles from the whole stroke, not just those refreshed now. Their
  // size comes from the image, as edge tiles are smaller.
  for (const auto& [key, image] : displayTiles_) {
    const QRect rect(int(key % perRow) * tileSide, int(key / perRow) * tileSide, image.width(),
                     image.height());
    shown->tiles.emplace(key, BrushStroke::Tile{rect, QImage(), image, PixelImage()});
  }
  shown->allocatedBounds = QRect(0, 0, width, height);
  display_ = std::move(shown);
  return display_;
}

} // namespace velmora
