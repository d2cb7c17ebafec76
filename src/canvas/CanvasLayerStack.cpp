#include "canvas/CanvasLayerStack.h"

#include "model/CanvasDocument.h"
#include "model/ExportError.h"
#include "render/DocumentComposite.h"
#include "render/DrawingContext.h"
#include "session/EditorSession.h"
#include "session/GIFTimelineController.h"
#include "session/OpacityBlendController.h"
#include "session/TransformController.h"

namespace velmora {

CompositeDisplay compositeDisplayOf(const EditorSession& session) {
  CompositeDisplay display;
  const std::optional<CanvasDocument>& document = session.document();
  if (!document)
    return display;
  for (const ImageLayer& layer : document->layers) {
    const LayerBlendMode mode = session.opacityBlend().displayedBlendMode(layer);
    if (mode != layer.blendMode)
      display.blendModes.insert(layer.id, mode);
    // An animated layer shows the frame its timeline is on.
    if (layer.gifAnimation) {
      std::optional<ImportedImage> frame = session.gifTimelines().displayedImage(layer);
      const bool same = frame && layer.asset && frame->image == layer.asset->image;
      if (!same)
        display.images.insert(layer.id, std::move(frame));
    }
    if (!layer.mask)
      continue;
    const std::optional<LayerTransform> placement =
        session.transform().displayedMaskPlacement(layer);
    if (placement != layer.mask->placement)
      display.maskPlacements.insert(layer.id, placement);
  }
  return display;
}

QImage drawLayerStack(const CanvasDocument& document, QRect region,
                      const CompositeDisplay& display) {
  region &= QRect(0, 0, document.width, document.height);
  if (region.isEmpty())
    return {};
  QImage target(region.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  target.fill(Qt::transparent);
  try {
    DrawingContext context(target, QTransform::fromTranslate(-region.x(), -region.y()));
    renderDocumentComposite(document, context, display);
  } catch (const ExportError&) {
    return {};
  }
  return target;
}

} // namespace velmora
