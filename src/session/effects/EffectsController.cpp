// The layer effect commands: adding, selecting, copying, showing, hiding,
// removing and editing effects.
#include "session/effects/EffectsController.h"

#include "platform/Localization.h"
#include "session/color/ColorPickerState.h"
#include "session/color/ColorPicking.h"
#include "session/color/PaintColors.h"
#include "session/core/Assign.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <cmath>

namespace velmora {

namespace {

/// A layer that can carry effects: not a folder, and with pixels.
bool takesEffects(const ImageLayer& layer) {
  return !layer.isGroup && layer.asset.has_value();
}

/// "Add Stroke", "Cancel Drop Shadow", …: the localized phrase with the
/// effect's title as its argument.
QString undoName(const char* phrase, LayerEffectKind kind) {
  // The phrase keeps its %1, so a translation can put the title wherever its grammar needs it.
  return localized(phrase).arg(title(kind));
}

/// A set holding only the new effect of `kind` with its defaults; strokes and
/// colour overlays take `background`.
LayerEffects defaultEffect(LayerEffectKind kind, const PaletteColor& background) {
  const auto [r, g, b] = background;
  LayerEffects effects;
  // Only the slot of `kind` is filled; `addEffect` moves that one slot into the layer's own set
  // with `replaceSlot`.
  switch (kind) {
  case LayerEffectKind::stroke:
    effects.stroke = StrokeEffect{std::nullopt, 4, r, g, b, 1, false};
    break;
  case LayerEffectKind::shadow:
    effects.shadow = ShadowEffect{std::nullopt, 90, 20, 20, 0, 0, 0, 0.5};
    break;
  case LayerEffectKind::colorOverlay:
    effects.colorOverlay = ColorOverlayEffect{std::nullopt, r, g, b, 1};
    break;
  case LayerEffectKind::innerShadow:
    effects.innerShadow = InnerShadowEffect{std::nullopt, 90, 10, 10, 0, 0, 0, 0.5};
    break;
  case LayerEffectKind::outerGlow:
    effects.outerGlow = OuterGlowEffect{std::nullopt, 20, 1, 1, 1, 0.75};
    break;
  case LayerEffectKind::innerGlow:
    effects.innerGlow = InnerGlowEffect{std::nullopt, 10, 1, 1, 1, 0.75};
    break;
  }
  return effects;
}

} // namespace

// The collaborators are kept by reference, so they must outlive the controller. The preview cache
// is made here and never replaced, which is why `effectsPreviews` can dereference it unchecked.
EffectsController::EffectsController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                                     CanvasFeedback& feedback, const PaintColors& colors,
                                     ColorPicking& picking, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback),
      colors_(colors), picking_(picking),
      effectsPreviews_(std::make_unique<EffectsPreviewCache>()) {}

// Defined here because the header only forward-declares EffectsPreviewCache, and destroying the
// unique_ptr needs the complete type.
EffectsController::~EffectsController() = default;

void EffectsController::setEffectsEditing(std::optional<LayerEffectSelection> selection) {
  // Closes the drag's group while `effectsEditing_` still names the old effect, so edits of the
  // next effect cannot join its step. Setting the same selection again leaves a running drag open.
  if (selection != effectsEditing_)
    endEffectDrag();
  if (assignChanged(effectsEditing_, std::move(selection)))
    emit effectsEditingChanged();
}

void EffectsController::setEffectsEditingOriginal(std::optional<LayerEffects> effects) {
  if (assignChanged(effectsEditingOriginal_, std::move(effects)))
    emit effectsEditingOriginalChanged();
}

void EffectsController::setEffectSelection(std::optional<LayerEffectSelection> selection) {
  if (assignChanged(effectSelection_, std::move(selection)))
    emit effectSelectionChanged();
}

/// The layer of the session's document with `id`; null without a document or
/// such a layer.
/// The common steps of a parameter edit: with the editor open on an effect
/// the edited layer has, `write` changes a copy of the layer's effects, which
/// is written as an "Edit" step.
template <typename Write> void EffectsController::editOpenEffect(Write write) {
  // All parameter setters end here. The check is on the kind the editor is open on, not on the
  // field a setter writes, so each setter also tests that its own effect is present before
  // touching it.
  const std::optional<LayerEffectSelection> editing = effectsEditing_;
  if (!editing)
    return;
  const ImageLayer* layer = core_.documentLayer(editing->layerID);
  if (!layer || !layer->effects || !layer->effects->contains(editing->kind))
    return;
  // Values are written into a copy and not clamped; when `applyEditedEffects` refuses them, the
  // layer still has its previous effects.
  LayerEffects edited = *layer->effects;
  write(edited);
  applyEditedEffects(edited, layer->id, undoName(VELMORA_TR_NOOP("Edit %1"), editing->kind));
}

/// The colour picker is open on the colour of an effect.
bool EffectsController::picksEffectColor() const {
  // A picker aimed at something other than an effect has no effect kind, so the callers leave it
  // open.
  const std::shared_ptr<ColorPickerState>& picker = picking_.colorPicker();
  return picker && picker->target.effectKind().has_value();
}

LayerEffects EffectsController::activeLayerEffects() const {
  const ImageLayer* layer = layers_.activeLayer();
  return layer && layer->effects ? *layer->effects : LayerEffects{};
}

bool EffectsController::canAddEffect() const {
  if (!core_.canEditDocument())
    return false;
  const ImageLayer* layer = layers_.activeLayer();
  return layer && takesEffects(*layer);
}

// The stored selection is not cleared when another layer becomes active or the effect disappears,
// so it is checked against the active layer at each read. Use this rather than `effectSelection`
// before acting on the row.
std::optional<LayerEffectSelection> EffectsController::validEffectSelection() const {
  const std::optional<QUuid>& active = layers_.activeLayerID();
  if (!effectSelection_ || !active || effectSelection_->layerID != *active ||
      !layers_.activeLayer())
    return std::nullopt;
  if (!activeLayerEffects().contains(effectSelection_->kind))
    return std::nullopt;
  return effectSelection_;
}

void EffectsController::applyEditedEffects(const LayerEffects& effects,
                                           const std::optional<QUuid>& layerID,
                                           const QString& undoName) {
  if (!core_.canEditDocument() || !effects.isValid())
    return;
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || document->layers.isEmpty())
    return;
  // An absent `layerID` means the active layer; a given one that no longer exists is refused below
  // and does not fall back to the active layer.
  const std::optional<QUuid> targetID = layerID ? layerID : layers_.activeLayerID();
  if (!targetID)
    return;
  const ImageLayer* layer = core_.documentLayer(*targetID);
  if (!layer || !takesEffects(*layer))
    return;
  // An empty set is stored as no effects at all. Removing a layer's last effect therefore leaves
  // it equal to a layer that never had one, and the comparison below sees no change between the
  // two.
  std::optional<LayerEffects> value;
  if (!effects.isEmpty())
    value = effects;
  if (layer->effects == value)
    return;
  const qsizetype index = document->indexOfLayer(*targetID);
  // The whole layer is copied with its new effects, because the limit check judges the layer as it
  // would be and the edit then puts that same copy at `index`.
  ImageLayer edited = *layer;
  edited.effects = value;
  if (refusedByProjectLimits(feedback_, document->layers, index, edited, undoName))
    return;
  // Comes after the last refusal, so a refused edit leaves an opacity edit running, and before the
  // new group opens, so the two are not nested.
  opens_.endOpacityEdit();
  // During a drag this group nests inside the one `beginEffectDrag` opened, so the many writes of
  // a drag end up as one step.
  core_.editDocument(
      undoName, [&](CanvasDocument& changed) { changed.layers.replace(index, std::move(edited)); });
}

void EffectsController::addEffect(LayerEffectKind kind) {
  if (!canAddEffect() || !layers_.activeLayerID())
    return;
  const QUuid layerID = *layers_.activeLayerID();
  // The editor is already open on this effect. Going on would cancel its edits and replace the
  // state that Cancel returns to.
  if (effectsEditing_ == LayerEffectSelection{layerID, kind})
    return;
  // Must run before `before` is read, since cancelling may rewrite this layer. If the shadow's
  // distance went from 20 to 35 in its open editor, adding a stroke first puts 20 back, and
  // `before` then holds 20.
  endEffectEdit(false);
  const LayerEffects before = activeLayerEffects();
  // An effect already present keeps its values: `added` then equals `before`, no step is recorded
  // and the call just opens the editor.
  LayerEffects added = before;
  if (!added.contains(kind))
    added.replaceSlot(kind, defaultEffect(kind, colors_.backgroundColor()));
  applyEditedEffects(added, layerID, undoName(VELMORA_TR_NOOP("Add %1"), kind));
  // Needs the effect written already, as it returns when the layer lacks `kind`. It stores the
  // effects including the new one as the original; replacing that with `before`, whose slot is
  // empty, is what makes Cancel remove the effect.
  selectEffect(kind, layerID, true);
  // The original goes with an open editor only: when the add was refused
  // (an out-of-range background colour) no editor opened.
  if (effectsEditing_ == LayerEffectSelection{layerID, kind})
    setEffectsEditingOriginal(before);
}

void EffectsController::selectEffect(LayerEffectKind kind, const QUuid& layerID, bool openEditor) {
  if (!core_.canEditDocument())
    return;
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer || !layer->effects || !layer->effects->contains(kind))
    return;
  const LayerEffectSelection selection{layerID, kind};
  // Precedes the new selection because `endEffectEdit` may clear the selection it finds. Without
  // `openEditor` an editor open on another effect stays open.
  if (openEditor && effectsEditing_ != selection)
    endEffectEdit(false);
  layers_.activateLayer(layerID);
  layers_.setSelectedLayerIDs({layerID});
  layers_.setMaskSelected(false);
  setEffectSelection(selection);
  // For an editor already open on this effect the original is left alone, so Cancel still returns
  // to the state at its first opening.
  if (!openEditor || effectsEditing_ == selection)
    return;
  // `endEffectEdit` does nothing without an open editor, so a pick aimed at an effect can still be
  // running here.
  if (picksEffectColor())
    picking_.finishColorPicker(false);
  // Looked up again: cancelling the other editor or finishing the pick may have changed the
  // document, which ends the life of `layer`.
  const ImageLayer* current = core_.documentLayer(layerID);
  // Set before the editor opens, so a listener of `effectsEditingChanged` already finds the
  // matching original.
  setEffectsEditingOriginal(current && current->effects ? *current->effects : LayerEffects{});
  setEffectsEditing(selection);
}

void EffectsController::endEffectEdit(bool apply) {
  if (!effectsEditing_)
    return;
  const LayerEffectSelection edited = *effectsEditing_;
  // The drag's step closes first; otherwise the restoring write below would join it instead of
  // becoming a "Cancel" step of its own.
  endEffectDrag();
  // Finished before the layer is read, so that whatever the pick writes is covered by the restore.
  if (picksEffectColor())
    picking_.finishColorPicker(apply);
  if (!apply && effectsEditingOriginal_) {
    const ImageLayer* layer = core_.documentLayer(edited.layerID);
    if (layer && layer->effects) {
      // Starts from the current effects and takes back one slot: if the stroke was edited and the
      // shadow hidden meanwhile, Cancel undoes the stroke and leaves the shadow hidden. An
      // original without this kind empties the slot.
      LayerEffects restored = *layer->effects;
      restored.replaceSlot(edited.kind, *effectsEditingOriginal_);
      applyEditedEffects(restored, edited.layerID,
                         undoName(VELMORA_TR_NOOP("Cancel %1"), edited.kind));
    }
  }
  setEffectsEditing(std::nullopt);
  setEffectsEditingOriginal(std::nullopt);
  // Cancelling a freshly added effect removes it, and its row can then no longer stay selected.
  if (!validEffectSelection())
    setEffectSelection(std::nullopt);
}

bool EffectsController::canCopyEffect(LayerEffectKind kind, const QUuid& sourceID,
                                      const QUuid& targetID) const {
  if (!core_.canEditDocument() || sourceID == targetID || !core_.document())
    return false;
  // The source must have the effect, while the target only has to be able to carry one; an effect
  // of the same kind there does not block the copy.
  const ImageLayer* source = core_.documentLayer(sourceID);
  if (!source || !source->effects || !source->effects->contains(kind))
    return false;
  const ImageLayer* target = core_.documentLayer(targetID);
  return target && takesEffects(*target);
}

void EffectsController::copyEffect(LayerEffectKind kind, const QUuid& sourceID,
                                   const QUuid& targetID) {
  if (!canCopyEffect(kind, sourceID, targetID))
    return;
  // Taken by value before the editor closes, as closing it can change the document and end the
  // source layer's pointer.
  const LayerEffects source = *core_.documentLayer(sourceID)->effects;
  // Closed with OK because Cancel would record a restoring step for an effect that is overwritten
  // right after.
  if (effectsEditing_ == LayerEffectSelection{targetID, kind})
    endEffectEdit(true);
  const ImageLayer* target = core_.documentLayer(targetID);
  if (!target)
    return;
  LayerEffects copied = target->effects.value_or(LayerEffects{});
  copied.replaceSlot(kind, source);
  applyEditedEffects(copied, targetID, undoName(VELMORA_TR_NOOP("Copy %1"), kind));
  selectEffect(kind, targetID, false);
}

void EffectsController::toggleEffect(LayerEffectKind kind, const QUuid& layerID) {
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer || !layer->effects)
    return;
  // Read before the flip, since the step is named after what the user sees happen: a shown effect
  // gives "Hide".
  const bool wasShown = layer->effects->isEnabled(kind);
  LayerEffects toggled = *layer->effects;
  toggled.setEnabled(!wasShown, kind);
  applyEditedEffects(
      toggled, layerID,
      undoName(wasShown ? VELMORA_TR_NOOP("Hide %1") : VELMORA_TR_NOOP("Show %1"), kind));
}

void EffectsController::removeEffect() {
  const std::optional<LayerEffectSelection> selection = validEffectSelection();
  if (!selection || !core_.canEditDocument())
    return;
  if (!core_.documentLayer(selection->layerID) || !core_.documentLayer(selection->layerID)->effects)
    return;
  // The editor closes without `endEffectEdit`, whose Cancel would write the old values back just
  // before the removal. `setEffectsEditing` still ends an open drag, so the removal is a separate
  // step.
  if (effectsEditing_ == selection) {
    if (picksEffectColor())
      picking_.finishColorPicker(false);
    setEffectsEditing(std::nullopt);
    setEffectsEditingOriginal(std::nullopt);
  }
  // Looked up again: finishing a colour pick may have changed the layer.
  const ImageLayer* layer = core_.documentLayer(selection->layerID);
  if (layer && layer->effects) {
    LayerEffects removed = *layer->effects;
    // Taking the slot from an empty set clears this effect and keeps the others.
    removed.replaceSlot(selection->kind, LayerEffects{});
    applyEditedEffects(removed, selection->layerID,
                       undoName(VELMORA_TR_NOOP("Remove %1"), selection->kind));
  }
  setEffectSelection(std::nullopt);
}

// ---- Parameter edits ----

LayerEffects EffectsController::effectEditTarget() const {
  if (!effectsEditing_)
    return {};
  const ImageLayer* layer = core_.documentLayer(effectsEditing_->layerID);
  return layer && layer->effects ? *layer->effects : LayerEffects{};
}

void EffectsController::setStrokeSize(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.stroke)
      e.stroke->size = value;
  });
}

// Opacity is stored as a fraction: 75 percent becomes 0.75.
void EffectsController::setStrokeOpacity(double percent) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.stroke)
      e.stroke->opacity = percent / 100;
  });
}

void EffectsController::setStrokeInside(bool inside) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.stroke)
      e.stroke->inside = inside;
  });
}

void EffectsController::setShadowOpacity(double percent) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->opacity = percent / 100;
  });
}

void EffectsController::setShadowAngle(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->angle = value;
  });
}

void EffectsController::setShadowDistance(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->distance = value;
  });
}

// The blur counts three times in the room a preview leaves around the layer, so a large one also
// lowers the preview's scale.
void EffectsController::setShadowBlur(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->blur = value;
  });
}

void EffectsController::setColorOverlayOpacity(double percent) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.colorOverlay)
      e.colorOverlay->opacity = percent / 100;
  });
}

void EffectsController::setInnerShadowOpacity(double percent) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->opacity = percent / 100;
  });
}

void EffectsController::setInnerShadowAngle(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->angle = value;
  });
}

void EffectsController::setInnerShadowDistance(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->distance = value;
  });
}

void EffectsController::setInnerShadowBlur(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->blur = value;
  });
}

void EffectsController::setOuterGlowSize(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.outerGlow)
      e.outerGlow->size = value;
  });
}

void EffectsController::setOuterGlowOpacity(double percent) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.outerGlow)
      e.outerGlow->opacity = percent / 100;
  });
}

void EffectsController::setInnerGlowSize(double value) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.innerGlow)
      e.innerGlow->size = value;
  });
}

void EffectsController::setInnerGlowOpacity(double percent) {
  editOpenEffect([&](LayerEffects& e) {
    if (e.innerGlow)
      e.innerGlow->opacity = percent / 100;
  });
}

// The editor must be open on an effect the layer has, but the colour goes to the given `kind`. The
// components are passed on without the division by 100 that opacities get.
void EffectsController::setEffectColor(LayerEffectKind kind, double red, double green,
                                       double blue) {
  editOpenEffect([&](LayerEffects& e) { e.setColor(kind, red, green, blue); });
}

void EffectsController::beginEffectDrag() {
  if (!effectsEditing_ || dragOpen_)
    return;
  // Opened before the flag is set, so the flag stays false if opening throws.
  core_.beginEdit(undoName(VELMORA_TR_NOOP("Edit %1"), effectsEditing_->kind));
  dragOpen_ = true;
}

void EffectsController::endEffectDrag() {
  if (!dragOpen_)
    return;
  // Cleared before the group closes, so a call that comes back in from `endEdit` finds no drag and
  // cannot close a second group.
  dragOpen_ = false;
  core_.endEdit();
}

} // namespace velmora
