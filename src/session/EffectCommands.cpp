// The layer effect commands of EditorSession: adding, selecting, copying,
// showing, hiding, removing and editing effects, and the colour picker's
// close.
#include "session/EditorSession.h"

#include "platform/Localization.h"
#include "session/ColorPickerState.h"

#include <cmath>

namespace velmora {

namespace {

/// The first layer of the session's document with `id`; null without a
/// document or such a layer.
const ImageLayer* findLayer(const EditorSession& session, const QUuid& id) {
  return session.document() ? session.document()->layer(id) : nullptr;
}

/// A layer that can carry effects: not a folder, and with pixels.
bool takesEffects(const ImageLayer& layer) {
  return !layer.isGroup && layer.asset.has_value();
}

/// "Add Stroke", "Cancel Drop Shadow", …: the localized phrase with the
/// effect's title as its argument.
QString undoName(const char* phrase, LayerEffectKind kind) {
  return localized(phrase).arg(title(kind));
}

/// A set holding only the new effect of `kind` with its defaults; strokes and
/// colour overlays take `background`.
LayerEffects defaultEffect(LayerEffectKind kind, const PaletteColor& background) {
  // Exactly one slot is filled, so the result can serve as the source of replaceSlot() in
  // addEffect(). The background channels are passed on as they are; applyEditedEffects() refuses a
  // set that is not valid.
  const auto [r, g, b] = background;
  LayerEffects effects;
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

/// A channel rounded to the nearest multiple of 1/255, halves away from 0.
double toEightBitLevel(double channel) {
  // For example 0.5 gives 127.5, rounds to 128 and comes back as 128/255, about 0.502.
  return std::round(channel * 255) / 255;
}

/// The common steps of a parameter edit: with the editor open on an effect
/// the edited layer has, `write` changes a copy of the layer's effects, which
/// is written as an "Edit" step.
template <typename Write> void editOpenEffect(EditorSession& session, Write write) {
  // The parameter setters rely on these checks: a call with no open editor, or after the effect
  // has gone, changes nothing.
  const std::optional<LayerEffectSelection> editing = session.effectsEditing();
  if (!editing)
    return;
  const ImageLayer* layer = findLayer(session, editing->layerID);
  if (!layer || !layer->effects || !layer->effects->contains(editing->kind))
    return;
  // The document is written only through applyEditedEffects(), so a value that makes the set
  // invalid is dropped and the layer keeps its old one.
  LayerEffects edited = *layer->effects;
  write(edited);
  session.applyEditedEffects(edited, layer->id, undoName("Edit %1", editing->kind));
}

/// The colour picker is open on the colour of an effect.
bool picksEffectColor(const EditorSession& session) {
  return session.colorPicker() && session.colorPicker()->target.effectKind().has_value();
}

} // namespace

LayerEffects EditorSession::activeLayerEffects() const {
  const ImageLayer* layer = activeLayer();
  return layer && layer->effects ? *layer->effects : LayerEffects{};
}

bool EditorSession::canAddEffect() const {
  if (transformEdit_ || !canBeginEdit())
    return false;
  const ImageLayer* layer = activeLayer();
  return layer && takesEffects(*layer);
}

// A selection counts only while its layer is the active one and still has that effect.
// effectSelection_ can outlive both, so it is checked here before use.
std::optional<LayerEffectSelection> EditorSession::validEffectSelection() const {
  if (!effectSelection_ || !activeLayerID_ || effectSelection_->layerID != *activeLayerID_ ||
      !activeLayer())
    return std::nullopt;
  if (!activeLayerEffects().contains(effectSelection_->kind))
    return std::nullopt;
  return effectSelection_;
}

// The single path by which the commands here write effects to a layer; without `layerID` the
// active layer is meant. A refused edit returns silently, so a caller that depends on the outcome
// must look at the state afterwards, as addEffect() does.
void EditorSession::applyEditedEffects(const LayerEffects& effects,
                                       const std::optional<QUuid>& layerID,
                                       const QString& undoName) {
  if (transformEdit_ || !canBeginEdit() || !effects.isValid())
    return;
  if (!document_ || document_->layers.isEmpty())
    return;
  const std::optional<QUuid> targetID = layerID ? layerID : activeLayerID_;
  if (!targetID)
    return;
  const ImageLayer* layer = findLayer(*this, *targetID);
  if (!layer || !takesEffects(*layer))
    return;
  // An empty set is stored as no set: removing a layer's only effect leaves `effects` null rather
  // than holding an empty value.
  std::optional<LayerEffects> value;
  if (!effects.isEmpty())
    value = effects;
  // An unchanged set adds no undo step and leaves a running opacity edit alone. Cancelling an
  // editor in which nothing was altered therefore leaves no "Cancel" entry.
  if (layer->effects == value)
    return;
  endOpacityEdit();
  const QUuid id = *targetID;
  editDocument(undoName, [&](CanvasDocument& document) {
    document.layers[document.indexOfLayer(id)].effects = value;
  });
}

// Adds the effect if the layer lacks it, then opens its editor. For a kind the layer already has,
// the set stays equal, no "Add" step is written and only the editor opens.
void EditorSession::addEffect(LayerEffectKind kind) {
  if (!canAddEffect() || !activeLayerID_)
    return;
  const QUuid layerID = *activeLayerID_;
  if (effectsEditing_ == LayerEffectSelection{layerID, kind})
    return;
  // Cancelling another editor may write this layer, so it has to come before the effects are read;
  // otherwise `before` would carry the cancelled values back in.
  endEffectEdit(false);
  const LayerEffects before = activeLayerEffects();
  LayerEffects added = before;
  if (!added.contains(kind))
    added.replaceSlot(kind, defaultEffect(kind, backgroundColor_));
  applyEditedEffects(added, layerID, undoName("Add %1", kind));
  selectEffect(kind, layerID, true);
  // The original goes with an open editor only: when the add was refused
  // (an out-of-range background colour) no editor opened.
  if (effectsEditing_ == LayerEffectSelection{layerID, kind})
    setEffectsEditingOriginal(before);
}

// Makes the effect's layer the only selected one and the effect the selection. With `openEditor`
// its editor opens too, after an editor open on another effect is cancelled. Nothing happens when
// the layer lacks the effect.
void EditorSession::selectEffect(LayerEffectKind kind, const QUuid& layerID, bool openEditor) {
  if (transformEdit_ || !canBeginEdit())
    return;
  const ImageLayer* layer = findLayer(*this, layerID);
  if (!layer || !layer->effects || !layer->effects->contains(kind))
    return;
  const LayerEffectSelection selection{layerID, kind};
  if (openEditor && effectsEditing_ != selection)
    endEffectEdit(false);
  activateLayer(layerID);
  setSelectedLayerIDs({layerID});
  setMaskSelected(false);
  setEffectSelection(selection);
  if (!openEditor || effectsEditing_ == selection)
    return;
  if (picksEffectColor(*this))
    finishColorPicker(false);
  // Looked up again because cancelling the other editor may have written the document since
  // `layer` was found. The set recorded here is what endEffectEdit(false) restores from.
  const ImageLayer* current = findLayer(*this, layerID);
  setEffectsEditingOriginal(current && current->effects ? *current->effects : LayerEffects{});
  setEffectsEditing(selection);
}

// Parameter edits are already in the document by now, so applying only settles an open colour pick
// and closes the editor, while cancelling writes the old values back as a further step.
void EditorSession::endEffectEdit(bool apply) {
  if (!effectsEditing_)
    return;
  const LayerEffectSelection edited = *effectsEditing_;
  // The picker goes first, while effectsEditing_ is still set: its colour is written through
  // editOpenEffect(), which does nothing without an open editor.
  if (picksEffectColor(*this))
    finishColorPicker(apply);
  if (!apply && effectsEditingOriginal_) {
    const ImageLayer* layer = findLayer(*this, edited.layerID);
    if (layer && layer->effects) {
      // Only the edited kind goes back; the layer's other effects stay as they are now. If a
      // stroke was added and then cancelled, the original has no stroke, so the slot empties.
      LayerEffects restored = *layer->effects;
      restored.replaceSlot(edited.kind, *effectsEditingOriginal_);
      applyEditedEffects(restored, edited.layerID, undoName("Cancel %1", edited.kind));
    }
  }
  setEffectsEditing(std::nullopt);
  setEffectsEditingOriginal(std::nullopt);
  // A cancelled add leaves the selection pointing at an effect that is gone; it is dropped here.
  if (!validEffectSelection())
    setEffectSelection(std::nullopt);
}

bool EditorSession::canCopyEffect(LayerEffectKind kind, const QUuid& sourceID,
                                  const QUuid& targetID) const {
  if (transformEdit_ || !canBeginEdit() || sourceID == targetID || !document_)
    return false;
  const ImageLayer* source = findLayer(*this, sourceID);
  if (!source || !source->effects || !source->effects->contains(kind))
    return false;
  const ImageLayer* target = findLayer(*this, targetID);
  return target && takesEffects(*target);
}

void EditorSession::copyEffect(LayerEffectKind kind, const QUuid& sourceID, const QUuid& targetID) {
  if (!canCopyEffect(kind, sourceID, targetID))
    return;
  // A copy, not a reference: ending the editor and writing the target both change the document
  // this set lives in.
  const LayerEffects source = *findLayer(*this, sourceID)->effects;
  // An editor open on the slot about to be overwritten is closed first. Left open, its later
  // cancel would put the earlier effect back over the copy.
  if (effectsEditing_ == LayerEffectSelection{targetID, kind})
    endEffectEdit(true);
  const ImageLayer* target = findLayer(*this, targetID);
  if (!target)
    return;
  // Only the slot of `kind` is replaced, so the target keeps its other effects.
  LayerEffects copied = target->effects.value_or(LayerEffects{});
  copied.replaceSlot(kind, source);
  applyEditedEffects(copied, targetID, undoName("Copy %1", kind));
  selectEffect(kind, targetID, false);
}

void EditorSession::toggleEffect(LayerEffectKind kind, const QUuid& layerID) {
  const ImageLayer* layer = findLayer(*this, layerID);
  if (!layer || !layer->effects)
    return;
  const bool wasShown = layer->effects->isEnabled(kind);
  LayerEffects toggled = *layer->effects;
  toggled.setEnabled(!wasShown, kind);
  applyEditedEffects(toggled, layerID, undoName(wasShown ? "Hide %1" : "Show %1", kind));
}

void EditorSession::removeEffect() {
  const std::optional<LayerEffectSelection> selection = validEffectSelection();
  if (!selection || transformEdit_ || !canBeginEdit())
    return;
  if (!findLayer(*this, selection->layerID) || !findLayer(*this, selection->layerID)->effects)
    return;
  // The editor is closed directly rather than through endEffectEdit(false), which could write a
  // "Cancel" step just before the removal. An open colour pick is still cancelled while
  // effectsEditing_ is set.
  if (effectsEditing_ == selection) {
    if (picksEffectColor(*this))
      finishColorPicker(false);
    setEffectsEditing(std::nullopt);
    setEffectsEditingOriginal(std::nullopt);
  }
  // Looked up again: finishing a colour pick may have changed the layer.
  const ImageLayer* layer = findLayer(*this, selection->layerID);
  if (layer && layer->effects) {
    LayerEffects removed = *layer->effects;
    // An empty set as the source clears the slot.
    removed.replaceSlot(selection->kind, LayerEffects{});
    applyEditedEffects(removed, selection->layerID, undoName("Remove %1", selection->kind));
  }
  setEffectSelection(std::nullopt);
}

// ---- Parameter edits ----

LayerEffects EditorSession::effectEditTarget() const {
  if (!effectsEditing_)
    return {};
  const ImageLayer* layer = findLayer(*this, effectsEditing_->layerID);
  return layer && layer->effects ? *layer->effects : LayerEffects{};
}

void EditorSession::setStrokeSize(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.stroke)
      e.stroke->size = value;
  });
}

// Turns percent into a fraction: 75 is stored as 0.75. Nothing is clamped here; a set that
// isValid() rejects is dropped by applyEditedEffects(). The other opacity setters work alike.
void EditorSession::setStrokeOpacity(double percent) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.stroke)
      e.stroke->opacity = percent / 100;
  });
}

void EditorSession::setStrokeInside(bool inside) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.stroke)
      e.stroke->inside = inside;
  });
}

void EditorSession::setShadowOpacity(double percent) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->opacity = percent / 100;
  });
}

void EditorSession::setShadowAngle(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->angle = value;
  });
}

void EditorSession::setShadowDistance(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->distance = value;
  });
}

void EditorSession::setShadowBlur(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.shadow)
      e.shadow->blur = value;
  });
}

void EditorSession::setColorOverlayOpacity(double percent) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.colorOverlay)
      e.colorOverlay->opacity = percent / 100;
  });
}

void EditorSession::setInnerShadowOpacity(double percent) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->opacity = percent / 100;
  });
}

void EditorSession::setInnerShadowAngle(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->angle = value;
  });
}

void EditorSession::setInnerShadowDistance(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->distance = value;
  });
}

void EditorSession::setInnerShadowBlur(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.innerShadow)
      e.innerShadow->blur = value;
  });
}

void EditorSession::setOuterGlowSize(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.outerGlow)
      e.outerGlow->size = value;
  });
}

void EditorSession::setOuterGlowOpacity(double percent) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.outerGlow)
      e.outerGlow->opacity = percent / 100;
  });
}

void EditorSession::setInnerGlowSize(double value) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.innerGlow)
      e.innerGlow->size = value;
  });
}

void EditorSession::setInnerGlowOpacity(double percent) {
  editOpenEffect(*this, [&](LayerEffects& e) {
    if (e.innerGlow)
      e.innerGlow->opacity = percent / 100;
  });
}

// The channels are stored unrounded, and the undo name takes the kind of the open editor, not
// `kind`.
void EditorSession::setEffectColor(LayerEffectKind kind, double red, double green, double blue) {
  editOpenEffect(*this, [&](LayerEffects& e) { e.setColor(kind, red, green, blue); });
}

void EditorSession::setEffectColorFromPicker(const ColorPickerState& picker, LayerEffectKind kind) {
  const PaletteColor colour = picker.hsb.rgb();
  editOpenEffect(*this, [&](LayerEffects& e) {
    e.setColor(kind, toEightBitLevel(colour.red), toEightBitLevel(colour.green),
               toEightBitLevel(colour.blue));
  });
}

// ---- Colour picker ----

void EditorSession::finishColorPicker(bool apply) {
  // Keeps the state alive: setColorPicker(nullptr) lets go of the session's pointer, but the
  // target and colours are read after it.
  const std::shared_ptr<ColorPickerState> picker = colorPicker_;
  if (!picker)
    return;
  setColorPicker(nullptr);
  const std::optional<LayerEffectKind> kind = picker->target.effectKind();
  if (!kind)
    return;
  // The colour from before the pick goes back unrounded, so a cancel restores the exact value; an
  // applied colour is rounded to 8-bit levels.
  if (!apply) {
    setEffectColor(*kind, picker->original.red, picker->original.green, picker->original.blue);
    return;
  }
  const PaletteColor picked = picker->hsb.rgb();
  setEffectColor(*kind, toEightBitLevel(picked.red), toEightBitLevel(picked.green),
                 toEightBitLevel(picked.blue));
}

} // namespace velmora
