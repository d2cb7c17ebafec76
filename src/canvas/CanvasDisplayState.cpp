#include "canvas/CanvasDisplayState.h"

#include "session/adjustments/AdjustmentEditController.h"

#include "canvas/CanvasLayerStack.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "render/paint/BrushStroke.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionComposite.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PixelCommitController.h"
#include "session/tools/ShapeController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QHash>
#include <QSet>

namespace velmora {

std::optional<QRectF> CanvasDisplayState::renderBoundsOf(const EditorSession& session) {
  const std::optional<CanvasDocument>& document = session.document();
  if (!document)
    return std::nullopt;
  const QRectF bounds(0, 0, document->width, document->height);
  // A crop reaching outside the canvas is drawn there too.
  const std::optional<QRectF>& crop = session.transform().cropRect();
  if (session.toolSettings().tool() == NavigationTool::crop && crop)
    return bounds | *crop;
  return bounds;
}

CanvasDisplayState CanvasDisplayState::of(const EditorSession& session) {
  CanvasDisplayState state;
  state.brushRevision = session.viewport().brushRevision();
  state.pixelGrid = session.viewport().showsPixelGrid();
  state.viewport = session.viewport().viewport();
  const std::optional<CanvasDocument>& document = session.document();
  if (!document)
    return state;
  state.drafts = CanvasDrafts::of(session);
  state.documentID = document->id;
  state.size = QSize(document->width, document->height);
  state.renderBounds = renderBoundsOf(session);

  const QHash<QUuid, double> opacities = document->effectiveOpacities();
  for (const ImageLayer& layer : document->layersInDrawingOrder()) {
    if (!layer.asset && !layer.adjustment)
      continue;
    Layer entry;
    entry.id = layer.id;
    entry.transform = layer.transform;
    if (layer.gifAnimation) {
      const std::optional<ImportedImage> frame = session.gifTimelines().displayedImage(layer);
      entry.imageID = frame ? frame->image.serial() : 0;
    } else {
      entry.imageID = layer.asset ? layer.asset->image.serial() : 0;
    }
    if (layer.mask && layer.mask->isEnabled)
      entry.maskID = layer.mask->asset.image.serial();
    entry.maskSourceID = layer.maskSourceID;
    entry.parentID = layer.parentID;
    entry.visible = layer.isVisible;
    entry.opacity = opacities.value(layer.id, layer.opacity);
    entry.blendMode = session.opacityBlend().displayedBlendMode(layer);
    entry.adjustment = layer.adjustment;
    entry.effects = layer.effects;
    // A layer drawn from its effects preview shows their values only
    // through the preview; a draft over it draws them itself.
    const bool drafted = (state.drafts.stroke && state.drafts.stroke->layer.id == layer.id) ||
                         (state.drafts.text && state.drafts.text->layerID == layer.id);
    if (drawsEffectsPreview(layer) && !drafted) {
      entry.effects = LayerEffects();
      if (const std::optional<EffectsPreviewCache::Result> preview =
              session.effects().effectsPreviews().cachedResult(layer.id))
        entry.effectsPreviewID = preview->image.serial();
    }
    // An open edit's preview stands in for the layer's pixels.
    if (const std::optional<ImportedImage> preview = editPreviewImage(session, layer))
      entry.imageID = preview->image.serial();
    entry.maskPlacement = session.transform().displayedMaskPlacement(layer);
    entry.transform = displayedTransform(session, layer);
    if (const PixelImage shape = session.shapes().renderShapeLayer(layer, entry.transform);
        !shape.isNull())
      entry.imageID = shape.serial();
    // A distorted layer is drawn from its preview, which the session keeps
    // while the quad and the layer's pixels stay.
    if (const std::optional<DistortPreview> preview = session.transform().distortPreview(layer)) {
      entry.transform = preview->placement;
      entry.imageID = preview->image.serial();
      entry.maskID = preview->mask.isNull() ? 0 : preview->mask.serial();
    }
    if (const std::optional<PixelImage> mask = session.transform().maskDistortPreview(layer))
      entry.maskID = mask->serial();
    ImageLayer shown = layer;
    shown.transform = entry.transform;
    entry.bounds = shown.placementBounds();
    state.layers.append(std::move(entry));
  }
  for (const ImageLayer& layer : document->layers) {
    if (!layer.isGroup || !layer.mask || layer.mask->asset.image.isNull())
      continue;
    state.folderMasks.append(
        {layer.id, layer.mask->isEnabled ? layer.mask->asset.image.serial() : 0, layer.transform});
  }
  if (const std::optional<ImageLayer> alone = session.pixelCommit().maskAloneImage();
      alone && alone->mask)
    state.maskAlone = alone->mask->asset.image.serial();
  return state;
}

bool CanvasDisplayState::hasSamePicture(const CanvasDisplayState& other) const {
  // The picture is the document's composite whatever region is drawn.
  return documentID == other.documentID && size == other.size && layers == other.layers &&
         folderMasks == other.folderMasks && maskAlone == other.maskAlone && drafts == other.drafts;
}

std::optional<QRectF> CanvasDisplayState::changedRegion(const CanvasDisplayState& before) const {
  if (documentID != before.documentID || size != before.size || folderMasks != before.folderMasks ||
      maskAlone != before.maskAlone)
    return std::nullopt;
  QHash<QUuid, const Layer*> old;
  QSet<QUuid> maskSources;
  for (const QList<Layer>* list : {&before.layers, &layers})
    for (const Layer& layer : *list) {
      if (layer.adjustment)
        return std::nullopt;
      if (layer.maskSourceID)
        maskSources.insert(*layer.maskSourceID);
    }
  for (const Layer& layer : before.layers)
    old.insert(layer.id, &layer);
  // Layers that stay must keep their order.
  QList<QUuid> staying;
  QSet<QUuid> now;
  for (const Layer& layer : layers) {
    now.insert(layer.id);
    if (old.contains(layer.id))
      staying.append(layer.id);
  }
  qsizetype next = 0;
  for (const Layer& layer : before.layers)
    if (now.contains(layer.id) && staying.value(next++) != layer.id)
      return std::nullopt;

  QRectF region;
  const auto add = [&](const Layer& layer) {
    if (layer.effects || maskSources.contains(layer.id))
      return false;
    region |= layer.bounds;
    return true;
  };
  for (const Layer& layer : layers) {
    const Layer* previous = old.value(layer.id);
    if (previous && *previous == layer)
      continue;
    if (!add(layer) || (previous && !add(*previous)))
      return std::nullopt;
  }
  for (const Layer& layer : before.layers)
    if (!now.contains(layer.id) && !add(layer))
      return std::nullopt;

  // A layer under a draft changes within its own rectangle unless its
  // effects or its use as a mask source carry the change further.
  const auto layerBounds = [&](const QUuid& id) -> std::optional<QRectF> {
    QRectF bounds;
    for (const QList<Layer>* list : {&before.layers, &layers})
      for (const Layer& layer : *list) {
        if (layer.id != id)
          continue;
        if (layer.effects || maskSources.contains(id))
          return std::nullopt;
        bounds |= layer.bounds;
      }
    return bounds;
  };
  // A layer whose effects alone carry its change beyond its rectangle.
  const auto effectsSpread = [&](const QUuid& id) -> std::optional<LayerEffects> {
    if (maskSources.contains(id))
      return std::nullopt;
    for (const Layer& layer : layers)
      if (layer.id == id && layer.effects)
        return layer.effects->activeOnly();
    return std::nullopt;
  };
  const std::optional<QRectF> drafted =
      drafts.changedRegion(before.drafts, layerBounds, effectsSpread);
  if (!drafted)
    return std::nullopt;
  return region | *drafted;
}

} // namespace velmora
