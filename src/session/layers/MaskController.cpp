// Layer mask commands, and the live-mask and clipping links between layers.
#include "session/layers/MaskController.h"

#include "kernels/planes/CoverageMask.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/layers/MaskSourceLinks.h"
#include "model/pixels/ImagePixelLimit.h"
#include "model/project/ProjectError.h"
#include "platform/Localization.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectBusy.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// The indices of the siblings of `layer` (same parent), in document order.
QList<qsizetype> siblingIndices(const LayerList& layers, const ImageLayer& layer) {
  // Parents are compared as optionals, so two layers without a parent count as siblings at the top
  // level. The layer's own index is included: with parents none, A, none, the first layer gets 0
  // and 2.
  QList<qsizetype> indices;
  for (qsizetype i = 0; i < layers.size(); ++i)
    if (layers[i].parentID == layer.parentID)
      indices.append(i);
  return indices;
}

/// The layer's new mask pixels: the selection's coverage (reveal) or its
/// complement in the layer's pixel grid of `size`. Throws ExportError::render.
QImage selectionMaskPixels(const SelectionClip& clip, const LayerTransform& placement, QSize size,
                           bool reveal) {
  QImage mask(size, QImage::Format_Grayscale8);
  // QImage reports a failed allocation by being null, not by throwing, so it is turned into an
  // error here.
  if (mask.isNull())
    throw ExportError::render();
  // This is the value for places the selection does not cover: 0 when revealing, 255 when hiding.
  // With an empty selection the mask stays uniform at that value.
  mask.fill(reveal ? 0 : 255);
  if (!clip.coverage || clip.rect.isEmpty())
    return mask;
  const QTransform t = layerPlacementTransform(placement, size.width(), size.height());
  const QImage& coverage = *clip.coverage;
  // The plane takes a raw pointer to the coverage bits, so clip has to stay alive through the
  // sampling call. The rectangle's corner places the coverage on the canvas.
  const CoveragePlane plane{coverage.constBits(), std::size_t(coverage.bytesPerLine()),
                            coverage.width(),     coverage.height(),
                            clip.rect.x(),        clip.rect.y()};
  // Row strides are passed beside the widths because QImage pads its rows to four bytes: a
  // grayscale mask 5 pixels wide has rows of 8 bytes. The last argument asks for the complement
  // when hiding.
  sampleCoverageIntoMask(plane, AffineMap{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()},
                         mask.bits(), std::size_t(mask.bytesPerLine()), mask.width(), mask.height(),
                         !reveal);
  return mask;
}

/// The pixel size a mask of `layer` gets: its picture's, else its placement's
/// rounded. Throws ProjectError::tooLarge, quoting the limit, outside 1 …
/// maxImagePixels pixels.
QSize maskSizeFor(const ImageLayer& layer) {
  // The sides are doubles so that their product cannot overflow an int: 50000 by 50000 is 2.5
  // billion, beyond 32 bits.
  double w = 0;
  double h = 0;
  if (layer.asset) {
    w = layer.asset->image.width();
    h = layer.asset->image.height();
  } else {
    w = std::round(layer.transform.size.width());
    h = std::round(layer.transform.size.height());
  }
  // The comparisons are negated so that a NaN side fails too. A placement width of 0.4 rounds to 0
  // and is refused, while 0.5 rounds to 1 and passes. The casts below rely on this check for their
  // range.
  if (!(w >= 1) || !(h >= 1) || !(w * h <= double(maxImagePixels)))
    throw ProjectError::tooLarge(maxImagePixels);
  return QSize(int(w), int(h));
}

} // namespace

// Only references are kept, so the session objects passed in must outlive the controller.
MaskController::MaskController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                               ProjectBusy& busy, CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), busy_(busy),
      feedback_(feedback) {}

template <typename Change>
void MaskController::editLayer(QUuid layerID, const QString& name, Change&& change,
                               std::optional<bool> maskSelected) {
  const std::optional<CanvasDocument>& document = core_.document();
  // An unknown id stops here, before an opacity edit is ended or a group opened.
  if (!document || document->indexOfLayer(layerID) < 0)
    return;
  opens_.endOpacityEdit();
  const EditGroup group(core_, name);
  core_.modifyDocument([&](CanvasDocument& changed) {
    // The index is looked up again in the document being changed, because ending the opacity edit
    // may have replaced the one tested above.
    std::forward<Change>(change)(changed, changed.layers.edit(changed.indexOfLayer(layerID)));
  });
  // Without a value the edit target stays as it is. The group is still open at this point.
  if (maskSelected)
    layers_.setMaskSelected(*maskSelected);
}

// ---- Layer masks ----

bool MaskController::canEditLayerMask() const {
  return core_.canEditDocument() && layers_.selectedLayerIDs().size() == 1 && layers_.activeLayer();
}

void MaskController::setMaskSelected(const QUuid& layerID, bool mask) {
  // This comes before the busy check, so the effect selection is cleared even when the rest is
  // refused.
  opens_.clearEffectSelection();
  if (busy_.isProjectBusy() || opens_.isImporting() || opens_.isBrushStrokeRunning())
    return;
  if (opens_.hasGradient())
    opens_.commitGradientLater();
  layers_.activateLayer(layerID);
  // The active layer is read again after activation. Asking for the mask of a layer that has none
  // selects its pixels.
  const ImageLayer* active = layers_.activeLayer();
  layers_.setMaskSelected(mask && active && active->mask);
}

void MaskController::toggleMaskAlone(const QUuid& layerID) {
  const ImageLayer* active = layers_.activeLayer();
  // The state is read before setMaskSelected, which may activate another layer and change what
  // these calls answer.
  const bool shown = layers_.viewsMaskAlone() && layers_.isMaskSelected() && active &&
                     active->mask && active->id == layerID;
  setMaskSelected(layerID, true);
  // setMaskSelected can refuse, or find no mask, without saying so; the view changes only if the
  // layer really is active with its mask selected.
  if (layers_.activeLayerID() == layerID && layers_.isMaskSelected())
    layers_.setViewsMaskAlone(!shown);
}

void MaskController::maskFromSelection(bool reveal) {
  const std::optional<CanvasDocument>& document = core_.document();
  // addSolidMask makes its own edit checks, so none are needed before handing over.
  if (!document || !document->selection) {
    addSolidMask(reveal);
    return;
  }
  if (!canEditLayerMask())
    return;
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || layer->mask || document->indexOfLayer(layer->id) < 0)
    return;
  const QUuid layerID = layer->id;
  // The mask is built completely before editLayer is called, so an error thrown on the way is
  // reported with the document still unchanged.
  std::optional<LayerMask> mask;
  try {
    const QSize size = maskSizeFor(*layer);
    const SelectionClip clip = document->selection->clip(document->width, document->height);
    mask.emplace();
    mask->asset = makeMaskAsset(selectionMaskPixels(clip, layer->transform, size, reveal));
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return;
  }
  editLayer(
      layerID, reveal ? localized("Reveal Selection") : localized("Hide Selection"),
      [&](CanvasDocument& changed, ImageLayer& target) {
        // The mask is moved out of the local variable, which is valid only because the change runs
        // once. Clearing the selection here keeps both changes in one undo step.
        target.mask = std::move(mask);
        changed.selection.reset();
      },
      true);
}

void MaskController::addSolidMask(bool reveal) {
  if (!canEditLayerMask())
    return;
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || layer->mask)
    return;
  editLayer(
      layer->id, reveal ? localized("Add Reveal-All Mask") : localized("Add Hide-All Mask"),
      [&](CanvasDocument&, ImageLayer& target) { target.mask = solidLayerMask(reveal); }, true);
}

void MaskController::toggleMaskEnabled() {
  if (!canEditLayerMask())
    return;
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || !layer->mask)
    return;
  // The undo name is chosen from the state before the flip, so an enabled mask gives the disabling
  // name. The edit target is left alone.
  editLayer(
      layer->id,
      layer->mask->isEnabled ? localized("Disable Layer Mask") : localized("Enable Layer Mask"),
      [](CanvasDocument&, ImageLayer& target) { target.mask->isEnabled = !target.mask->isEnabled; },
      std::nullopt);
}

void MaskController::deleteLayerMask() {
  if (!canEditLayerMask())
    return;
  const ImageLayer* layer = layers_.activeLayer();
  if (!layer || !layer->mask)
    return;
  // The final false moves the edit target to the pixels, since no mask remains to be selected.
  editLayer(
      layer->id, localized("Delete Layer Mask"),
      [](CanvasDocument&, ImageLayer& target) { target.mask.reset(); }, false);
}

bool MaskController::canCopyMask(const QUuid& sourceID, const QUuid& targetID) const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!core_.canEditDocument() || sourceID == targetID || !document)
    return false;
  const ImageLayer* source = document->layer(sourceID);
  const ImageLayer* target = document->layer(targetID);
  // A target that already has a mask is accepted, and copyMask then replaces it. Only the target
  // is barred from being a folder.
  return source && source->mask && target && !target->isGroup;
}

void MaskController::copyMask(const QUuid& from, const QUuid& to) {
  // Copies: the arguments may refer into the document, which is replaced below.
  const QUuid sourceID = from;
  const QUuid targetID = to;
  if (!canCopyMask(sourceID, targetID))
    return;
  opens_.commitTransform();
  opens_.endOpacityEdit();
  // The layers are fetched only now, and tested again, because committing the transform may have
  // replaced the document checked above.
  const ImageLayer* source = core_.documentLayer(sourceID);
  const ImageLayer* target = core_.documentLayer(targetID);
  if (!source || !source->mask || !target)
    return;
  LayerMask copy = *source->mask;
  // A mask without a placement of its own lies where its layer lies, so the layer's transform is
  // written into the copy. Otherwise a mask from a layer at (40, 10) would follow the target's
  // position instead of staying at (40, 10).
  copy.placement = source->mask->placement ? source->mask->placement : source->transform;
  const QString name =
      target->mask ? localized("Replace Layer Mask") : localized("Copy Layer Mask");
  const EditGroup group(core_, name);
  core_.modifyDocument([&](CanvasDocument& changed) {
    changed.layers.edit(changed.indexOfLayer(targetID)).mask = std::move(copy);
  });
  // setMaskSelected takes no layer id, so the target has to be active first.
  layers_.activateLayer(targetID);
  layers_.setMaskSelected(true);
}

void MaskController::toggleMaskLink(const QUuid& layerID) {
  if (!core_.canEditDocument())
    return;
  const ImageLayer* layer = core_.documentLayer(layerID);
  // Checked before the commit as well, so a refused command does not commit an open transform.
  if (!layer || !layer->mask)
    return;
  opens_.commitTransform();
  opens_.endOpacityEdit();
  // The earlier pointer may no longer be valid after the two calls above, so the layer is fetched
  // and tested anew.
  layer = core_.documentLayer(layerID);
  if (!layer || !layer->mask)
    return;
  editLayer(
      layerID,
      layer->mask->isLinked ? localized("Unlink Layer Mask") : localized("Link Layer Mask"),
      [](CanvasDocument&, ImageLayer& target) { target.mask->isLinked = !target.mask->isLinked; },
      std::nullopt);
}

// ---- Live masks and clipping masks ----

bool MaskController::clippingGuard() const {
  // Testing the document here lets callers that passed this guard dereference it without a check
  // of their own.
  return core_.canEditDocument() && core_.document();
}

bool MaskController::canSetMaskSource(const QUuid& sourceID, const QUuid& targetID) const {
  if (!clippingGuard() || sourceID == targetID)
    return false;
  const CanvasDocument& document = *core_.document();
  const ImageLayer* source = document.layer(sourceID);
  const ImageLayer* target = document.layer(targetID);
  if (!source || source->isGroup || source->adjustment || !target || target->isGroup)
    return false;
  // The link is tried on a copy of the layer list and the links are judged together, so the
  // document stays untouched whatever the answer.
  LayerList layers = document.layers;
  layers.edit(document.indexOfLayer(targetID)).maskSourceID = sourceID;
  return areValidMaskSourceLinks(layers);
}

bool MaskController::setMaskSource(const QUuid& sourceID, const QUuid& targetID) {
  if (!canSetMaskSource(sourceID, targetID))
    return false;
  const ImageLayer* target = core_.documentLayer(targetID);
  if (!target)
    return false;
  // A link already in place counts as success and adds no undo step.
  if (target->maskSourceID == sourceID)
    return true;
  // Copies: the arguments may be a layer's own ids, and ending a drag may
  // replace the document.
  const QUuid source = sourceID;
  const QUuid targetLayer = targetID;
  opens_.endOpacityEdit();
  core_.editDocument(localized("Create Clipping Mask"), [&](CanvasDocument& changed) {
    changed.layers.edit(changed.indexOfLayer(targetLayer)).maskSourceID = source;
  });
  return true;
}

QSet<QUuid> MaskController::releasedRun(const LayerList& layers, const QUuid& layerID) const {
  QSet<QUuid> run;
  const auto it = std::find_if(layers.begin(), layers.end(),
                               [&](const ImageLayer& l) { return l.id == layerID; });
  // An unknown or unclipped layer yields an empty set, which releaseClippingMask takes as nothing
  // to do.
  if (it == layers.end() || !it->maskSourceID)
    return run;
  const QList<qsizetype> siblings = siblingIndices(layers, *it);
  const qsizetype own = qsizetype(it - layers.begin());
  // The walk goes upward from the layer and ends at the first sibling with another source or none.
  // With A, B, C and D from the bottom, where B and C are clipped to A, releasing B gives B and C,
  // but releasing C gives C alone.
  for (qsizetype k = siblings.indexOf(own); k < siblings.size(); ++k) {
    const ImageLayer& sibling = layers[siblings[k]];
    if (sibling.id != layerID && sibling.maskSourceID != it->maskSourceID)
      break;
    run.insert(sibling.id);
  }
  return run;
}

void MaskController::releaseClippingMask(const QUuid& layerID) {
  if (!clippingGuard())
    return;
  // The run is kept as ids, not indices or pointers, so it still fits if ending the opacity edit
  // replaces the document.
  const QSet<QUuid> run = releasedRun(core_.document()->layers, layerID);
  if (run.isEmpty())
    return;
  opens_.endOpacityEdit();
  core_.editDocument(localized("Release Clipping Mask"), [&](CanvasDocument& changed) {
    for (qsizetype i = 0; i < changed.layers.size(); ++i)
      if (run.contains(changed.layers[i].id))
        changed.layers.edit(i).maskSourceID.reset();
  });
}

std::optional<QUuid> MaskController::clippingBase(const QUuid& layerID) const {
  // There is no check for a missing document here: callers must have passed clippingGuard.
  const CanvasDocument& document = *core_.document();
  return clippingBaseBelow(document.layers, document.indexOfLayer(layerID));
}

bool MaskController::canToggleClipping(const QUuid& layerID) const {
  if (!clippingGuard())
    return false;
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer || layer->isGroup)
    return false;
  // Releasing needs no base, so a clipped layer can be toggled whatever lies beneath it.
  if (layer->maskSourceID)
    return true;
  const std::optional<QUuid> base = clippingBase(layerID);
  return base && canSetMaskSource(*base, layerID);
}

void MaskController::toggleClipping(const QUuid& layerID) {
  if (!clippingGuard())
    return;
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer || layer->isGroup)
    return;
  if (layer->maskSourceID) {
    releaseClippingMask(layerID);
    return;
  }
  // setMaskSource repeats the validity check, so a link that canToggleClipping would refuse is not
  // made here either.
  if (const std::optional<QUuid> base = clippingBase(layerID))
    setMaskSource(*base, layerID);
}

QSet<QUuid> MaskController::clippingTargetIDs() const {
  QSet<QUuid> targets = layers_.selectedLayerIDs();
  // The result is a set, so an active layer that is also selected appears once.
  if (const std::optional<QUuid>& active = layers_.activeLayerID())
    targets.insert(*active);
  return targets;
}

bool MaskController::selectionIsClipped() const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return false;
  const QSet<QUuid> targets = clippingTargetIDs();
  // Separates targets that are all clipped from no target being found in the document; the latter
  // must answer false.
  bool any = false;
  for (const ImageLayer& layer : document->layers) {
    if (!targets.contains(layer.id))
      continue;
    // One unclipped target decides the answer, so a mixed selection is offered clipping, not
    // release.
    if (!layer.maskSourceID)
      return false;
    any = true;
  }
  return any;
}

QString MaskController::clippingCommandTitle() const {
  return selectionIsClipped() ? localized("Release Clipping Mask")
                              : localized("Create Clipping Mask");
}

std::optional<LayerList> MaskController::plannedClippedLayers() const {
  const std::optional<CanvasDocument>& document = core_.document();
  const QSet<QUuid> targets = clippingTargetIDs();
  if (!document || targets.isEmpty())
    return std::nullopt;
  LayerList plan = document->layers;
  for (qsizetype i = 0; i < plan.size(); ++i) {
    const ImageLayer& layer = plan[i];
    // Targets that are already clipped keep the source they have.
    if (!targets.contains(layer.id) || layer.maskSourceID)
      continue;
    // The base is looked up in the plan, not in the document, so links made lower down already
    // count. With A, B and C from the bottom and B and C as targets, B gets A; C then finds B
    // clipped to A and gets A as well. This needs the loop to run upward.
    const std::optional<QUuid> base = clippingBaseBelow(plan, i);
    // A single unclipped folder or a target without a base rejects the whole plan, so the
    // selection is never clipped in part.
    if (layer.isGroup || !base)
      return std::nullopt;
    plan.edit(i).maskSourceID = base;
  }
  if (!areValidMaskSourceLinks(plan))
    return std::nullopt;
  return plan;
}

bool MaskController::canToggleClippingMask() const {
  return clippingGuard() && (selectionIsClipped() || plannedClippedLayers());
}

void MaskController::setClipping() {
  if (!clippingGuard())
    return;
  // The same test picks the command title, so the label and the action agree.
  if (selectionIsClipped()) {
    const LayerList& layers = core_.document()->layers;
    const QSet<QUuid> targets = clippingTargetIDs();
    QSet<QUuid> released;
    for (const ImageLayer& layer : layers)
      if (targets.contains(layer.id))
        released.unite(releasedRun(layers, layer.id));
    opens_.endOpacityEdit();
    // The layers are released in a single edit, so one undo restores their links together.
    core_.editDocument(localized("Release Clipping Mask"), [&](CanvasDocument& changed) {
      for (qsizetype i = 0; i < changed.layers.size(); ++i)
        if (released.contains(changed.layers[i].id))
          changed.layers.edit(i).maskSourceID.reset();
    });
    return;
  }
  std::optional<LayerList> plan = plannedClippedLayers();
  if (!plan)
    return;
  opens_.endOpacityEdit();
  core_.editDocument(localized("Create Clipping Mask"),
                     [&](CanvasDocument& changed) { changed.layers = std::move(*plan); });
}

} // namespace velmora
