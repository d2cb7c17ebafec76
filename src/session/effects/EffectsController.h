// EffectsController: the layer effects of a session's layers and their editor.
#pragma once

#include "model/effects/LayerEffectSelection.h"
#include "model/effects/LayerEffects.h"
#include "model/tools/PaletteColor.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class CanvasFeedback;
class ColorPicking;
class EffectsPreviewCache;
class LayerChoice;
class OpenEdits;
class PaintColors;
class SessionCore;
struct ImageLayer;

/// Every change of a layer's effects goes through `applyEditedEffects`. The
/// commands are refused silently: a refused command changes nothing. Undo
/// names are the localized "Add %1", "Edit %1", "Copy %1", "Hide %1",
/// "Show %1", "Remove %1" and "Cancel %1" with the effect's title. Main
/// thread only.
class EffectsController : public QObject {
  Q_OBJECT

public:
  EffectsController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                    CanvasFeedback& feedback, const PaintColors& colors, ColorPicking& picking,
                    QObject* parent = nullptr);
  ~EffectsController() override;

  /// Layer and effect kind whose effect dialog is open.
  const std::optional<LayerEffectSelection>& effectsEditing() const { return effectsEditing_; }
  void setEffectsEditing(std::optional<LayerEffectSelection> selection);
  /// The layer's effects when the effect dialog opened, restored on cancel.
  const std::optional<LayerEffects>& effectsEditingOriginal() const {
    return effectsEditingOriginal_;
  }
  void setEffectsEditingOriginal(std::optional<LayerEffects> effects);
  /// Effect row selected in the layers panel.
  const std::optional<LayerEffectSelection>& effectSelection() const { return effectSelection_; }
  void setEffectSelection(std::optional<LayerEffectSelection> selection);
  /// The layer-effect previews of this session, made with a side limit of
  /// 1,536 pixels; never null.
  EffectsPreviewCache& effectsPreviews() const { return *effectsPreviews_; }

  /// The active layer's effects; the empty set without an active layer or
  /// when it has none.
  LayerEffects activeLayerEffects() const;
  /// No free transform is open, `canBeginEdit` holds and the active layer is
  /// a layer with pixels that is not a folder.
  bool canAddEffect() const;
  /// `effectSelection` while it names an effect (shown or hidden) of the
  /// active layer; nothing otherwise.
  std::optional<LayerEffectSelection> validEffectSelection() const;
  /// Adds the effect of `kind` with its defaults to the active layer ("Add"),
  /// unless present, and opens its editor; an editor open on another effect
  /// is cancelled first. Cancel then removes the added effect again.
  void addEffect(LayerEffectKind kind);
  /// Selects the effect row of `kind` on layer `layerID`, making that layer
  /// active and selected alone; with `openEditor` also opens its editor,
  /// cancelling an editor open on another effect.
  void selectEffect(LayerEffectKind kind, const QUuid& layerID, bool openEditor);
  /// Closes the effect editor: OK (`apply`) keeps the edits; Cancel puts the
  /// edited effect back as it was when the editor opened ("Cancel"), the
  /// other effects keeping their current state. A colour pick aimed at an
  /// effect is finished the same way first.
  void endEffectEdit(bool apply);
  /// The one write path: checks every present effect, then writes `effects`
  /// (no effects when empty) into the layer `layerID` (the active layer when
  /// absent) as one undo step named `undoName`. Refused with a transform
  /// open, when `canBeginEdit` fails, for an invalid effect, a missing
  /// layer, a folder or a layer without pixels; records nothing when the
  /// layer already has these effects.
  void applyEditedEffects(const LayerEffects& effects, const std::optional<QUuid>& layerID,
                          const QString& undoName);
  /// Whether `copyEffect` may copy the effect of `kind` from `sourceID` onto
  /// `targetID` (also the test of a drag of an effect row).
  bool canCopyEffect(LayerEffectKind kind, const QUuid& sourceID, const QUuid& targetID) const;
  /// Copies the effect of `kind`, shown or hidden, onto the target layer,
  /// replacing its own ("Copy"), then selects the copied row. An editor open
  /// on the overwritten effect is closed with OK first.
  void copyEffect(LayerEffectKind kind, const QUuid& sourceID, const QUuid& targetID);
  /// Hides a shown effect ("Hide") or shows a hidden one ("Show").
  void toggleEffect(LayerEffectKind kind, const QUuid& layerID);
  /// Removes the selected effect ("Remove"); its editor, when open, closes
  /// without restoring.
  void removeEffect();

  /// The effects of the layer whose editor is open; the empty set when none
  /// is open or the layer or its effects are gone.
  LayerEffects effectEditTarget() const;
  // Parameter edits of the open editor's effect, each one "Edit" step. A
  // setter writes its own effect's field (opacities are given in percent),
  // only when the layer has the edited effect; out-of-range values are
  // refused by `applyEditedEffects`.
  void setStrokeSize(double value);
  void setStrokeOpacity(double percent);
  void setStrokeInside(bool inside);
  void setShadowOpacity(double percent);
  void setShadowAngle(double value);
  void setShadowDistance(double value);
  void setShadowBlur(double value);
  void setColorOverlayOpacity(double percent);
  void setInnerShadowOpacity(double percent);
  void setInnerShadowAngle(double value);
  void setInnerShadowDistance(double value);
  void setInnerShadowBlur(double value);
  void setOuterGlowSize(double value);
  void setOuterGlowOpacity(double percent);
  void setInnerGlowSize(double value);
  void setInnerGlowOpacity(double percent);
  /// Writes the colour of the effect of `kind` as given.
  void setEffectColor(LayerEffectKind kind, double red, double green, double blue);

  /// Brackets one drag of a slider or scrub label of the open editor: every
  /// value written until `endEffectDrag` joins one "Edit" step (none when the
  /// effect ends as it began), so a drag cannot push the user's earlier
  /// steps out of the history. Nothing without an open editor or while a
  /// drag is open already. The drag also ends when the editor closes or
  /// moves to another effect.
  void beginEffectDrag();
  /// Closes the drag's step; nothing when no drag is open.
  void endEffectDrag();
  bool isEffectDragOpen() const { return dragOpen_; }

signals:
  void effectsEditingChanged();
  void effectsEditingOriginalChanged();
  void effectSelectionChanged();

private:
  template <typename Write> void editOpenEffect(Write write);
  bool picksEffectColor() const;

  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  const PaintColors& colors_;
  ColorPicking& picking_;
  std::unique_ptr<EffectsPreviewCache> effectsPreviews_;
  std::optional<LayerEffectSelection> effectsEditing_;
  std::optional<LayerEffects> effectsEditingOriginal_;
  std::optional<LayerEffectSelection> effectSelection_;
  bool dragOpen_ = false;
};

} // namespace velmora
