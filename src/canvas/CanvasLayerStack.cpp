#include "canvas/CanvasLayerStack.h"

#include "kernels/RowBands.h"
#include "kernels/SourceOver.h"
#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"

#include <QHash>

#include <cmath>
#include <cstring>

namespace velmora {

/// The document rectangle a plain layer covers; none for a layer the
/// interim stack cannot draw.
static std::optional<QRect> plainPlacement(const ImageLayer& layer) {
  if (!layer.isVisible || layer.isGroup || layer.adjustment || !layer.asset ||
      layer.asset->image.isNull() || layer.blendMode != LayerBlendMode::normal)
    return std::nullopt;
  const LayerTransform& t = layer.transform;
  const QImage& image = layer.asset->image.image();
  if (t.rotation != 0 || t.flipX || t.flipY || t.size.width() != image.width() ||
      t.size.height() != image.height() || t.origin.x() != std::floor(t.origin.x()) ||
      t.origin.y() != std::floor(t.origin.y()))
    return std::nullopt;
  if (image.format() != QImage::Format_RGBA8888_Premultiplied)
    return std::nullopt;
  return QRect(static_cast<int>(t.origin.x()), static_cast<int>(t.origin.y()), image.width(),
               image.height());
}

QImage drawLayerStack(const CanvasDocument& document, QRect region) {
  region &= QRect(0, 0, document.width, document.height);
  if (region.isEmpty())
    return {};
  QImage target(region.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  target.fill(Qt::transparent);
  const QHash<QUuid, double> opacities = document.effectiveOpacities();
  QImage faded;
  for (const ImageLayer& layer : document.layersInDrawingOrder()) {
    const std::optional<QRect> placement = plainPlacement(layer);
    if (!placement)
      continue;
    const QRect covered = *placement & region;
    if (covered.isEmpty())
      continue;
    const double opacity = std::clamp(opacities.value(layer.id, layer.opacity), 0.0, 1.0);
    if (opacity <= 0)
      continue;
    const QImage& image = layer.asset->image.image();
    const QPoint inLayer = covered.topLeft() - placement->topLeft();
    const uchar* top = image.constScanLine(inLayer.y()) + inLayer.x() * 4;
    std::size_t topRowBytes = static_cast<std::size_t>(image.bytesPerLine());
    if (opacity < 1) {
      // The covered part of the layer, every channel scaled by the opacity.
      faded = QImage(covered.size(), QImage::Format_RGBA8888_Premultiplied);
      if (faded.isNull())
        continue;
      const auto scale = static_cast<std::uint32_t>(std::lround(opacity * 65536));
      const std::size_t count = static_cast<std::size_t>(covered.width()) * 4;
      forEachRow(static_cast<std::size_t>(covered.height()), [&](std::size_t y) {
        const uchar* from = top + y * topRowBytes;
        uchar* to = faded.scanLine(static_cast<int>(y));
        for (std::size_t i = 0; i < count; ++i)
          to[i] = static_cast<uchar>((from[i] * scale + 32768) >> 16);
      });
      top = faded.constBits();
      topRowBytes = static_cast<std::size_t>(faded.bytesPerLine());
    }
    const QPoint inTarget = covered.topLeft() - region.topLeft();
    uchar* bottom = target.scanLine(inTarget.y()) + inTarget.x() * 4;
    compositeSourceOver(ResampleLayout::rgba8, top, topRowBytes, bottom,
                        static_cast<std::size_t>(target.bytesPerLine()), covered.width(),
                        covered.height());
  }
  return target;
}

} // namespace velmora
