/*
 * Builds the canvas-sized bitmap from either the whole composite or the active layer alone. A null
 * result means failure, while a transparent one means there was nothing to draw, so callers can
 * tell the two apart.
 */
#include "render/selection/SmartSelectionSample.h"

#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"

#include <exception>

namespace velmora {

QImage smartSelectionSample(const CanvasDocument& document, const CompositeDisplay& display,
                            const std::optional<QUuid>& activeLayerID, bool allLayers) {
  if (document.width <= 0 || document.height <= 0)
    return QImage();
  QImage sample(document.width, document.height, QImage::Format_RGBA8888_Premultiplied);
  if (sample.isNull())
    return QImage();
  sample.fill(Qt::transparent);
  try {
    DrawingContext context(sample);
    if (allLayers) {
      if (!renderDocumentCompositeInBands(document, context, display))
        return QImage();
      return sample;
    }
    const ImageLayer* layer = activeLayerID ? document.layer(*activeLayerID) : nullptr;
    // An id that finds no layer ends here too, with the cleared bitmap.
    if (!layer || layer->isGroup)
      return sample;
    const std::optional<ImportedImage> asset = display.imageOf(*layer);
    if (!asset || asset->image.isNull())
      return sample;
    drawLayerInContext(LayerBlendMode::normal, context, nullptr, display.transformOf(*layer),
                       asset->image, PixelImage(), 0, 1);
  } catch (const std::exception&) {
    // Drawing may have stopped halfway, so the partial bitmap is dropped rather than returned.
    return QImage();
  }
  return sample;
}

} // namespace velmora
