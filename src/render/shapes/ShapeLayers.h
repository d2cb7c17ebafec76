// ShapeLayers: shape layers drawn again at a new size, for a committed transform and for the
// preview of one being dragged.
#pragma once

#include "model/layers/ImageLayer.h"
#include "platform/PixelImage.h"

#include <QHash>
#include <QSizeF>
#include <QUuid>

#include <cstdint>
#include <utility>

namespace velmora {

/// The most pixels a shape layer's bitmap may have: 200 megapixels.
inline constexpr std::int64_t shapePixelLimit = 200'000'000;

/// Whether a bitmap of `width` × `height` pixels stays within shapePixelLimit.
inline bool fitsShapePixelLimit(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= shapePixelLimit / height;
}

/// A layer is a live shape layer while it carries a shape whose image is the
/// very image object of its pixels.
bool isLiveShapeLayer(const ImageLayer& layer);

/// Makes a live shape layer's pixels match the size of its transform (each
/// side rounded, at least 1): a rectangle or ellipse is rendered again with
/// its own corner radius in pixels, so corners keep their radius; a line,
/// which cannot be, loses its `shape` and keeps its pixels. A mask that
/// followed the layer's own placement gets that placement first, so it stays
/// where it was. Nothing changes for any other layer, when the size already
/// matches, beyond shapePixelLimit, or when a bitmap or thumbnail cannot be
/// made. True when the layer changed.
bool refreshShapeLayer(ImageLayer& layer);

/// The last preview made per layer: its pixel size and image.
using ShapePreviewCache = QHash<QUuid, std::pair<QSizeF, PixelImage>>;

/// The image to draw a live rounded rectangle shape layer with while a
/// transform shows it at `transform`, whose size differs from the pixel
/// size by half a pixel or more: the shape rendered at that size scaled to
/// at most 2048 pixels on its longer side, its radius scaled alike, so the
/// corners keep their radius however the box is stretched. Reused from
/// `cache` while the previewed size stays; a new one replaces the layer's
/// entry. Null in every other case and when rendering fails.
PixelImage shapeTransformPreview(const ImageLayer& layer, const LayerTransform& transform,
                                 ShapePreviewCache& cache);

} // namespace velmora
