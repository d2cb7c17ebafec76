#include "canvas/CanvasDisplayState.h"

#include "session/adjustments/AdjustmentEditController.h"

#include "canvas/CanvasLayerStack.h"
#include "canvas/CompositeSignature.h"
#include "canvas/ExactAdjustments.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/filters/FilterLayerStages.h"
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

#include <algorithm>
#include <cmath>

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

CanvasDisplayState CanvasDisplayState::of(const EditorSession& session, DrawingOrderMemo* order) {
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

  // The one empty set of effects the layers drawn from their previews share.
  const SharedOptional<LayerEffects> shownEffectsOnly = LayerEffects();
  const QHash<QUuid, double> opacities = document->effectiveOpacities();
  const LayerList drawn = order ? order->drawn(*document) : document->layersInDrawingOrder();
  state.layers.reserve(drawn.size());
  for (const ImageLayer& layer : drawn) {
    if (!layer.asset && !layer.adjustment)
      continue;
    // Made in place: the list holds room for every layer drawn.
    Layer& entry = state.layers.emplaceBack();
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
    // Effects all absent or switched off draw nothing: the layer changes
    // within its own rectangle, as one without effects.
    if (layer.effects && hasActiveEffect(*layer.effects))
      entry.effects = *layer.effects;
    // A layer drawn from its effects preview shows their values only
    // through the preview; a draft over it draws them itself, or shows the
    // preview where it keeps no live picture of them.
    const bool drafted = (state.drafts.stroke && state.drafts.stroke->layer.id == layer.id) ||
                         (state.drafts.text && state.drafts.text->layerID == layer.id);
    if (drawsEffectsPreview(layer)) {
      if (!drafted)
        entry.effects = shownEffectsOnly;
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
    ImageLayer shown;
    shown.transform = entry.transform;
    entry.bounds = shown.placementBounds();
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

bool CanvasDisplayState::showsBegunStrokeOver(const Layer& layer, const Layer& previous,
                                              const CanvasDisplayState& before) const {
  if (!drafts.stroke || drafts.stroke->layer.id != layer.id ||
      drafts.strokeEffectsExact.isEmpty() || previous.effectsPreviewID == 0 ||
      !drafts.isBegunPixelStroke(before.drafts))
    return false;
  Layer probe = previous;
  probe.effects = layer.effects;
  return probe == layer;
}

std::optional<QRectF> CanvasDisplayState::changedRegion(const CanvasDisplayState& before) const {
  if (documentID != before.documentID || size != before.size || folderMasks != before.folderMasks ||
      maskAlone != before.maskAlone)
    return std::nullopt;
  QHash<QUuid, const Layer*> old;
  QSet<QUuid> maskSources;
  for (const QList<Layer>* list : {&before.layers, &layers})
    for (const Layer& layer : *list)
      if (layer.maskSourceID)
        maskSources.insert(*layer.maskSourceID);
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
  // The layers whose change the region holds, by id: the adjustment layers
  // above them carry it further.
  QSet<QUuid> changed;
  // An adjustment layer that changes re-renders all it covers.
  const auto add = [&](const Layer& layer) {
    if (layer.effects || layer.adjustment || maskSources.contains(layer.id))
      return false;
    region |= layer.bounds;
    changed.insert(layer.id);
    return true;
  };
  for (const Layer& layer : layers) {
    const Layer* previous = old.value(layer.id);
    if (previous && (*previous == layer || showsBegunStrokeOver(layer, *previous, before)))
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
      drafts.changedRegion(before.drafts, layerBounds, effectsSpread,
                           viewport == before.viewport ? compositeScaleAt(viewport.zoom) : 0);
  if (!drafted)
    return std::nullopt;
  if (!drafted->isEmpty())
    for (const CanvasDrafts* each : {&drafts, &before.drafts}) {
      // The shape and a new text box are drawn with the active layer; a
      // draft on a layer not listed counts as under every adjustment.
      if (each->stroke)
        changed.insert(each->stroke->layer.id);
      if (each->text)
        changed.insert(each->text->layerID.value_or(QUuid()));
      if (each->shape || (each->text && !each->text->layerID))
        changed.insert(each->activeLayerID.value_or(QUuid()));
    }
  region |= *drafted;
  if (region.isEmpty())
    return region;
  const std::optional<double> reach = adjustmentReach(changed);
  if (!reach)
    return std::nullopt;
  return region.adjusted(-*reach, -*reach, *reach, *reach);
}

std::optional<double> CanvasDisplayState::adjustmentReach(const QSet<QUuid>& changed) const {
  // The lowest changed layer: the adjustments above it read its change. One
  // not drawn (a folder, a layer gone) lies beneath them all.
  qsizetype lowest = layers.size();
  for (const QUuid& id : changed) {
    const auto at = std::find_if(layers.cbegin(), layers.cend(),
                                 [&](const Layer& layer) { return layer.id == id; });
    lowest = std::min(lowest, at == layers.cend() ? 0 : qsizetype(at - layers.cbegin()));
  }
  const double scale = compositeScaleAt(viewport.zoom);
  if (!(scale > 0) || !std::isfinite(scale))
    return std::nullopt;
  // Each adjustment gives the composite beneath it its margin around what
  // it draws: a change spreads that far, in the device pixels of the scale
  // the canvas composites at. One that reads the whole document, or whose
  // canvas preview is made over the part drawn only, spreads everywhere.
  int margin = 0;
  for (qsizetype i = lowest; i < layers.size(); ++i) {
    const Layer& layer = layers[i];
    if (!layer.adjustment || !layer.visible)
      continue;
    if (adjustmentReadsWholeDocument(*layer.adjustment) ||
        isExactAdjustmentKind(layer.adjustment->kind))
      return std::nullopt;
    margin += adjustmentMargin(*layer.adjustment, scale);
    if (margin > 1 << 20)
      return std::nullopt;
  }
  // A whole device pixel more: the composite's clip is grown to whole pixels.
  return margin > 0 ? (margin + 1) / scale : 0.0;
}

} // namespace velmora
