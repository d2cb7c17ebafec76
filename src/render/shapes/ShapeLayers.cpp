/*
 * Renders a shape layer's bitmap anew when its transform asks for another pixel size, either for
 * good or as a preview. Both paths first check that the layer's pixels are still the shape's own,
 * then turn the transform's sides into whole pixels and draw with the layer's style. The committed
 * path replaces the asset and the shape's image together, which keeps the layer live; the preview
 * path leaves the layer alone and writes only to the caller's cache.
 */
#include "render/shapes/ShapeLayers.h"

#include "model/document/Thumbnail.h"
#include "platform/UserError.h"
#include "render/shapes/ShapeDrawing.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmora {

/// The longest side of a transform preview.
static constexpr double previewSide = 2048;

bool isLiveShapeLayer(const ImageLayer& layer) {
  return layer.shape && layer.asset && !layer.shape->image.isNull() &&
         layer.shape->image == layer.asset->image;
}

/// A side of the transform in whole pixels (halves away from zero), at least
/// 1; 0 when it is not finite or beyond any bitmap.
static std::int64_t pixelSide(double side) {
  // The bound is tested before rounding, so the rounded side fits the integer and later an int.
  if (!std::isfinite(side) || side > double(shapePixelLimit))
    return 0;
  return std::max<std::int64_t>(std::llround(side), 1);
}

static ShapeOutline outlineOf(const LayerShapeStyle& style, double radiusScale) {
  return ShapeOutline{style.kind, style.cornerRadius * radiusScale,
                      style.smoothing.value_or(false)};
}

bool refreshShapeLayer(ImageLayer& layer) {
  if (!isLiveShapeLayer(layer))
    return false;
  const std::int64_t width = pixelSide(layer.transform.size.width());
  const std::int64_t height = pixelSide(layer.transform.size.height());
  if (width == 0 || height == 0)
    return false;
  const PixelImage& current = layer.asset->image;
  if (current.width() == width && current.height() == height)
    return false;
  const LayerShapeStyle& style = layer.shape->style;
  // Decided before the limit and style checks, which matter only to shapes that are rendered.
  if (style.kind == ShapeKind::line) {
    layer.shape.reset();
    return true;
  }
  if (!fitsShapePixelLimit(width, height) || !style.isValid())
    return false;
  const PixelImage image = renderShapeBitmap(int(width), int(height), style.red, style.green,
                                             style.blue, outlineOf(style, 1));
  if (image.isNull())
    return false;
  PixelImage thumbnail;
  try {
    thumbnail = PixelImage(makeThumbnail(image.image()));
  } catch (const UserError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Every step that can fail lies above, so a false return leaves the layer as it was.
  if (layer.mask && !layer.mask->placement)
    layer.mask->placement = layer.transform;
  layer.asset = ImportedImage{image, thumbnail, layer.asset->name, nullptr, std::nullopt};
  // The shape must hold the same image as the asset, or isLiveShapeLayer would refuse the layer
  // from here on.
  layer.shape->image = image;
  return true;
}

PixelImage shapeTransformPreview(const ImageLayer& layer, const LayerTransform& transform,
                                 ShapePreviewCache& cache) {
  if (!isLiveShapeLayer(layer))
    return {};
  const LayerShapeStyle& style = layer.shape->style;
  if (style.kind != ShapeKind::rectangle || !(style.cornerRadius > 0) || !style.isValid())
    return {};
  const double width = transform.size.width();
  const double height = transform.size.height();
  // The negated comparisons refuse NaN as well as sides below one pixel.
  if (!(width >= 1) || !(height >= 1) || !std::isfinite(width) || !std::isfinite(height))
    return {};
  const PixelImage& current = layer.asset->image;
  if (std::abs(width - current.width()) < 0.5 && std::abs(height - current.height()) < 0.5)
    return {};
  // A 4096 × 1024 box gives k = 0.5: a 2048 × 512 preview whose radius of 40 is drawn as 20.
  // Capped at 1, so small boxes are not enlarged.
  const double k = std::min(previewSide / std::max(width, height), 1.0);
  const std::int64_t previewWidth = pixelSide(width * k);
  const std::int64_t previewHeight = pixelSide(height * k);
  if (previewWidth == 0 || previewHeight == 0)
    return {};
  const QSizeF size{double(previewWidth), double(previewHeight)};
  // Sizes are compared after rounding, so a drag that moves less than a preview pixel reuses the
  // image.
  if (const auto cached = cache.constFind(layer.id);
      cached != cache.cend() && cached->first == size)
    return cached->second;
  const PixelImage image = renderShapeBitmap(int(previewWidth), int(previewHeight), style.red,
                                             style.green, style.blue, outlineOf(style, k));
  if (image.isNull())
    return {};
  cache.insert(layer.id, std::pair(size, image));
  return image;
}

} // namespace velmora
