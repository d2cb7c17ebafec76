/*
 * Builds a new project snapshot at another pixel size by walking the layers once. For each layer
 * the old placement is scaled to a whole-pixel box, and image, mask and animation frames are all
 * redrawn into or mapped onto that same box. The pixels go through two stages: a resampling to
 * nearly the final size, then a painter pass for the turn, mirror or sub-pixel shift that is left.
 * Size and budget checks come before the bitmaps they cover are made, and the input snapshot is
 * only read.
 */
#include "model/pixels/ImageResizer.h"

#include "kernels/deep/HalfFloat.h"
#include "model/document/GuideRange.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/ImageResampling.h"
#include "model/project/ProjectError.h"
#include "platform/CancellationError.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int maxSide = 30000;
constexpr std::int64_t maxCanvasPixels = 200'000'000;

bool sideInRange(std::int64_t side) {
  return side >= 1 && side <= maxSide;
}

/// Where a layer lands: the whole-pixel box around its scaled corners.
struct ScaledBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Maps the corners of the unit square through the placement, scales them and takes their extremes,
// which also handles turned and mirrored layers. The sides are rounded outwards: corners from x =
// 10 to 35 at sx = 0.5 span 5 to 17.5, giving left 5 and width 13.
ScaledBox scaledBox(const LayerTransform& placement, double sx, double sy) {
  const QTransform unit = layerPlacementTransform(placement, 1, 1);
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const QPointF corner : {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}) {
    const QPointF p = unit.map(corner);
    minX = std::min(minX, p.x() * sx);
    maxX = std::max(maxX, p.x() * sx);
    minY = std::min(minY, p.y() * sy);
    maxY = std::max(maxY, p.y() * sy);
  }
  // These stay doubles until the limits below have passed, so that the casts to int cannot
  // overflow. The negated range tests also reject NaN.
  const double left = std::floor(minX), top = std::floor(minY);
  const double width = std::ceil(maxX) - left, height = std::ceil(maxY) - top;
  // Anything outside the placement's own limits fails its check below.
  if (!std::isfinite(left) || !std::isfinite(top) || std::abs(left) > 2e6 || std::abs(top) > 2e6 ||
      !(width >= 1 && width <= 1e6) || !(height >= 1 && height <= 1e6))
    throw ProjectError::tooLarge();
  return {int(left), int(top), int(width), int(height)};
}

/// `source` resampled to the pixel size at which it covers the scaled
/// placement, so that what is left to draw is a turn, a mirror or a
/// sub-pixel shift.
QImage prescaled(const QImage& source, const LayerTransform& placement, double sx, double sy,
                 LayerSampling sampling) {
  const double turn = placement.rotation * M_PI / 180;
  const double c = std::cos(turn), s = std::sin(turn);
  // The length of the image's horizontal edge after turning and uneven scaling. A 100 × 50 layer
  // turned by 90° with sx = 2 and sy = 1 has that edge upright, so width stays 100, while height
  // becomes 50 × 2 = 100.
  const double width = std::abs(placement.size.width()) * std::hypot(sx * c, sy * s);
  const double height = std::abs(placement.size.height()) * std::hypot(sx * s, sy * c);
  const double w = std::max(1.0, std::round(width)), h = std::max(1.0, std::round(height));
  if (!sideInRange(std::int64_t(w)) || !sideInRange(std::int64_t(h)))
    throw ProjectError::tooLarge();
  const QSize size{int(w), int(h)};
  // Nearest sampling takes Qt's fast scaling, which picks existing pixels and so adds no blended
  // colours; the other modes use the shared resampler.
  if (sampling != LayerSampling::nearest)
    return resampleImage(source, size);
  QImage scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (scaled.isNull())
    throw ExportError::render();
  return scaled;
}

/// `source`, placed at `placement` in the old document, drawn into a new
/// bitmap of `box` in the document scaled by (sx, sy). `blank` is the
/// bitmap before drawing, in the format of the result.
QImage drawScaled(const QImage& source, const LayerTransform& placement, double sx, double sy,
                  const ScaledBox& box, LayerSampling sampling, QImage blank) {
  QImage image = prescaled(source, placement, sx, sy, sampling);
  // Qt applies the leftmost factor first: image pixels to the old document, then to the scaled
  // document, then to coordinates that start at the box's corner. The prescaled size is passed in,
  // so the rounding done there is absorbed here.
  const QTransform toBitmap = layerPlacementTransform(placement, image.width(), image.height()) *
                              QTransform::fromScale(sx, sy) *
                              QTransform::fromTranslate(-box.left, -box.top);
  // A plain whole-pixel move of an image of the box's size: the resampled
  // pixels are the result as they are.
  if (toBitmap.type() <= QTransform::TxTranslate && toBitmap.dx() == 0 && toBitmap.dy() == 0 &&
      image.size() == blank.size() && image.format() == blank.format())
    return image;
  // Grey images are brought to the format of the blank before they are painted onto it.
  if (image.format() == QImage::Format_Grayscale8)
    image = image.convertToFormat(blank.format());
  QPainter painter(&blank);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, sampling != LayerSampling::nearest);
  painter.setRenderHint(QPainter::Antialiasing, sampling != LayerSampling::nearest);
  painter.setTransform(toBitmap);
  painter.drawImage(QPointF(0, 0), image);
  // The painter has to finish before its bitmap is handed back.
  painter.end();
  return blank;
}

QImage transparentBitmap(int width, int height) {
  QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (bitmap.isNull())
    throw ExportError::render();
  // A new QImage holds uninitialised pixels, and whatever the drawing does not cover must stay
  // transparent.
  bitmap.fill(Qt::transparent);
  return bitmap;
}

/// The smallest power of two at least the brightest straight colour of a
/// premultiplied half-float image (1 for none above 1).
float brightnessScale(const QImage& image) {
  // Starting at 1 makes the result at least 1, so dividing by it never brightens. A brightest
  // colour of 5 has log2 of about 2.32, rounded up to 3, and gives 8; exactly 4 gives 4.
  float brightest = 1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const float alpha = halfToFloat(row[4 * x + 3]);
      // Skips pixels with zero or NaN alpha, which have no straight colour to compute.
      if (!(alpha > 0))
        continue;
      for (int c = 0; c < 3; ++c) {
        const float straight = halfToFloat(row[4 * x + c]) / alpha;
        if (straight > brightest && std::isfinite(straight))
          brightest = straight;
      }
    }
  }
  return std::exp2(std::ceil(std::log2(brightest)));
}

/// Multiplies the colour channels of a premultiplied half-float image by a
/// power of two, which half floats hold exactly.
void scaleColour(QImage& image, float factor) {
  // Alpha is left alone, so a later call with the inverse factor undoes this one: a factor of 1/8
  // takes 5 to 0.625, and 8 takes it back.
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      for (int c = 0; c < 3; ++c)
        row[4 * x + c] = floatToHalf(halfToFloat(row[4 * x + c]) * factor);
  }
}

// Takes one of three routes: 16-bit integer, half float, or plain 8-bit when there is no deep
// image. The resulting asset carries no raster, since its pixels are already the finished ones.
ImportedImage resizedImage(const ImportedImage& asset, const LayerTransform& placement, double sx,
                           double sy, const ScaledBox& box, LayerSampling sampling) {
  // The deep pixels may predate the strokes that the 8-bit image shows, so these are merged in
  // before anything is resampled.
  const std::optional<PixelImage> deep =
      mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
  if (deep) {
    const bool floating = isFloatingPointImage(deep->image());
    QImage bitmap = makeDeepBitmapContext(box.width, box.height, floating);
    if (bitmap.isNull())
      throw ExportError::render();
    if (!floating)
      return ImportedImage::fromDeepImage(
          drawScaled(deep->image(), placement, sx, sy, box, sampling, std::move(bitmap)),
          asset.name);
    // Resampling and drawing keep colour at most its alpha; brighter than
    // white is brought within that range for the drawing and back after.
    QImage source = deep->image();
    const float scale = brightnessScale(source);
    if (scale > 1) {
      // The source still shares its pixels with the asset, so it is copied before its colours are
      // changed.
      source = source.copy();
      if (source.isNull())
        throw ExportError::render();
      scaleColour(source, 1 / scale);
    }
    QImage drawn = drawScaled(source, placement, sx, sy, box, sampling, std::move(bitmap));
    if (scale > 1) {
      // drawScaled can return the source itself when it already fills the box; drawn then gets
      // pixels of its own before they are written.
      if (drawn.cacheKey() == source.cacheKey())
        drawn.detach();
      scaleColour(drawn, scale);
    }
    return ImportedImage::fromDeepImage(drawn, asset.name);
  }
  const QImage drawn = drawScaled(asset.image.image(), placement, sx, sy, box, sampling,
                                  transparentBitmap(box.width, box.height));
  ImportedImage result;
  result.image = PixelImage(drawn);
  result.thumbnail = PixelImage(makeThumbnail(drawn));
  result.name = asset.name;
  return result;
}

// A grey mask never matches the RGB32 bitmap's format, so it always goes through the painter.
// Edges that cover a pixel only partly therefore blend towards black.
ImportedImage resizedMask(const ImportedImage& mask, const LayerTransform& placement, double sx,
                          double sy, const ScaledBox& box, LayerSampling sampling) {
  // Drawn opaque over black, where the mask hides, then taken back to grey.
  QImage bitmap(box.width, box.height, QImage::Format_RGB32);
  if (bitmap.isNull())
    throw ExportError::render();
  bitmap.fill(Qt::black);
  QImage drawn = drawScaled(mask.image.image(), placement, sx, sy, box, sampling, bitmap);
  if (drawn.format() != QImage::Format_Grayscale8)
    drawn = drawn.convertToFormat(QImage::Format_Grayscale8);
  if (drawn.isNull())
    throw ExportError::render();
  return makeMaskAsset(drawn);
}

} // namespace

// Validates the request, copies the manifest, then rewrites each layer record in the copy while
// filling the new image, mask and animation maps. Any exception leaves the caller with the
// untouched input, because the result is local until it is returned.
ProjectSnapshot ImageResizer::resize(const ProjectSnapshot& snapshot,
                                     const ImageSizeOptions& options, std::stop_token stop) {
  if (!sideInRange(options.width) || !sideInRange(options.height) ||
      !std::isfinite(options.resolution) || options.resolution < 1 || options.resolution > 9600)
    throw ProjectError::tooLarge();
  const ProjectManifest& old = snapshot.manifest;
  ProjectSnapshot result;
  ProjectManifest& manifest = result.manifest;
  manifest = old;
  manifest.format = QString::fromLatin1(projectFormatIdentifier);
  manifest.version = projectWrittenVersion;
  manifest.colorSpace = QStringLiteral("sRGB");
  manifest.resolution = options.resolution;
  manifest.width = options.width;
  manifest.height = options.height;
  // Only the resolution changes here, so assets are shared and shape and text data survive.
  // Returning before the canvas check below lets a project whose canvas is already above that
  // limit still change its resolution.
  if (options.width == old.width && options.height == old.height) {
    result.images = snapshot.images;
    result.masks = snapshot.masks;
    result.animations = snapshot.animations;
    return result;
  }
  // Sides that are valid alone can still be too much together: 20000 × 10000 just passes, 30000 ×
  // 30000 does not. The old sides are divisors below and so must be at least 1.
  if (std::int64_t(options.width) * options.height > maxCanvasPixels || old.width < 1 ||
      old.height < 1)
    throw ProjectError::tooLarge();

  const double sx = double(options.width) / old.width;
  const double sy = double(options.height) / old.height;
  // Effects take a single factor, so uneven scaling uses the geometric mean: sx = 0.5 and sy = 1
  // give about 0.707.
  const double k = std::sqrt(sx * sy);
  if (manifest.guides)
    for (CanvasGuide& guide : *manifest.guides)
      guide.position *= guide.axis == CanvasGuide::Axis::vertical ? sx : sy;
  if (manifest.guides)
    keepGuidesInRange(*manifest.guides);

  const std::int64_t budget = documentPixelBudget();
  // Layer images and animation frames add to one total and masks to another; each total is held
  // against the full budget.
  std::int64_t imageTotal = 0, maskTotal = 0;
  result.animations = snapshot.animations;
  for (ProjectLayerRecord& record : manifest.layers) {
    if (stop.stop_requested())
      throw CancellationError();
    // Kept as a copy because record.transform is overwritten below, while the image, mask and
    // frames still need the placement they were made for. Inside the loop this name hides the old
    // manifest.
    const LayerTransform old = record.transform;
    const ScaledBox box = scaledBox(old, sx, sy);
    LayerTransform placement;
    placement.origin = QPointF(box.left, box.top);
    placement.size = QSizeF(box.width, box.height);
    placement.sampling = options.sampling;
    if (!placement.isValid())
      throw ProjectError::tooLarge();
    record.transform = placement;

    // The box is checked and counted before the image is redrawn, so an oversized layer fails
    // without its bitmap being allocated.
    if (record.imageFile) {
      if (!sideInRange(box.width) || !sideInRange(box.height) ||
          imageTotal + std::int64_t(box.width) * box.height > budget)
        throw ProjectError::tooLarge();
      imageTotal += std::int64_t(box.width) * box.height;
      const auto found = snapshot.images.constFind(record.id);
      if (found == snapshot.images.cend() || !found->image)
        throw ProjectError::missingImage();
      result.images.insert(record.id, resizedImage(*found, old, sx, sy, box, options.sampling));
    }

    if (record.maskFile) {
      const auto found = snapshot.masks.constFind(record.id);
      if (found == snapshot.masks.cend() || !found->image)
        throw ProjectError::missingImage();
      // A mask with a placement of its own keeps its pixels and has only that placement scaled. A
      // 1 × 1 mask has a single value throughout and is reused as it is.
      const bool redrawn =
          !record.maskPlacement && !(found->image.width() == 1 && found->image.height() == 1);
      const int width = redrawn ? box.width : found->image.width();
      const int height = redrawn ? box.height : found->image.height();
      if (!sideInRange(width) || !sideInRange(height) ||
          maskTotal + std::int64_t(width) * height > budget)
        throw ProjectError::tooLarge();
      maskTotal += std::int64_t(width) * height;
      result.masks.insert(
          record.id, redrawn ? resizedMask(*found, old, sx, sy, box, options.sampling) : *found);
      if (record.maskPlacement)
        record.maskPlacement = LayerTransform::fromUnitAffine(
            layerPlacementTransform(*record.maskPlacement, 1, 1) * QTransform::fromScale(sx, sy),
            *record.maskPlacement);
    }

    if (const auto found = snapshot.animations.constFind(record.id);
        found != snapshot.animations.cend()) {
      // Works on a copy, which shares nothing writable with the input snapshot's entry; the copy
      // replaces the entry of the same id in the result at the end.
      GIFAnimation animation = *found;
      // Every source frame lands where it was, scaled: its old map into the
      // old placement, the scale, then back out of the new placement.
      const QTransform oldAffine =
          animation.geometry
              ? QTransform(animation.geometry->a, animation.geometry->b, animation.geometry->c,
                           animation.geometry->d, animation.geometry->tx, animation.geometry->ty)
              : QTransform();
      // The box is often slightly larger than the scaled layer, and this map makes up for it. A
      // layer from x = 11 to 111 at sx = 0.5 lands on 5.5 to 55.5 in a box from 5 to 56, so with
      // no earlier geometry a is 50/51 and tx is 0.5/51.
      const QTransform affine = oldAffine * layerPlacementTransform(old, 1, 1) *
                                QTransform::fromScale(sx, sy) *
                                layerPlacementTransform(placement, 1, 1).inverted();
      GIFFrameGeometry geometry;
      geometry.width = box.width;
      geometry.height = box.height;
      geometry.a = affine.m11();
      geometry.b = affine.m12();
      geometry.c = affine.m21();
      geometry.d = affine.m22();
      geometry.tx = affine.dx();
      geometry.ty = affine.dy();
      geometry.sampling = options.sampling;
      // Each edited frame counts as a full box against the image total, so ten frames of 1000 ×
      // 1000 add 10,000,000 pixels on top of the layer's own image.
      for (auto& [index, frame] : animation.framePixels) {
        if (!sideInRange(box.width) || !sideInRange(box.height) ||
            imageTotal + std::int64_t(box.width) * box.height > budget)
          throw ProjectError::tooLarge();
        imageTotal += std::int64_t(box.width) * box.height;
        if (!frame.image)
          throw ProjectError::missingImage();
        frame = resizedImage(frame, old, sx, sy, box, options.sampling);
      }
      if (!geometry.isValid())
        throw ProjectError::tooLarge();
      animation.geometry = geometry;
      // The record carries the geometry as well, and both copies must describe the same mapping.
      if (record.gif)
        record.gif->geometry = geometry;
      result.animations.insert(record.id, std::move(animation));
    }

    // The layer is now plain pixels in a new box; kept shape or text data would still describe it
    // at the old size.
    record.shape.reset();
    record.text.reset();
    if (record.effects)
      record.effects = record.effects->scaled(k);
  }
  return result;
}

} // namespace velmora
