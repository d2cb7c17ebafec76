// ColorPickerController: the session's one colour picker: opening it on a colour, following it and
// finishing it.
#pragma once

#include "model/tools/PaletteColor.h"
#include "render/composite/CompositeDisplay.h"
#include "session/color/ColorPickerTarget.h"
#include "session/color/ColorPicking.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class AdjustmentEditController;
class CanvasFeedback;
class ColorPickerState;
class EffectsController;
class LayerChoice;
class OpenEdits;
class ProjectBusy;
class SessionCore;
class TextDraftController;
class ToolSettingsController;
class ViewportController;

/// At most one picker is open per session (`colorPicker`). Each opener
/// checks its guard and refuses silently; "quiet" below means the project is
/// not busy and no brush stroke runs. A picker ends only through
/// `finishColorPicker`: OK hands the target the picked colour (on the 8-bit
/// grid), Cancel the colour it opened with, exactly. Picking itself records
/// no undo step: what a write does to the history is the target owner's
/// business. Main thread only.
class ColorPickerController : public QObject, public ColorPicking {
  Q_OBJECT

public:
  ColorPickerController(SessionCore& core, ProjectBusy& busy, OpenEdits& opens,
                        CanvasFeedback& feedback, LayerChoice& layers,
                        ToolSettingsController& tools, TextDraftController& texts,
                        EffectsController& effects, AdjustmentEditController& adjustments,
                        ViewportController& viewport, QObject* parent = nullptr);
  ~ColorPickerController() override;

  /// The open picker; null at the start. Notifies on every assignment.
  const std::shared_ptr<ColorPickerState>& colorPicker() const override { return colorPicker_; }
  void setColorPicker(std::shared_ptr<ColorPickerState> picker);
  /// The change callback of the dialog swatch the picker edits; kept until
  /// a dialog picker is finished or another dialog picker replaces it.
  std::function<void(const PaletteColor&)> dialogColorChange;
  /// What the session shows differently from its document, for the
  /// eyedropper's composite; installed by the session.
  std::function<CompositeDisplay()> display;
  /// Writes a colour into the open filter edit's settings for a filter
  /// colour's target; installed by the session.
  std::function<void(const ColorPickerTarget&, const PaletteColor&)> filterColorChange;

  // ---- Opening ----
  /// The foreground (false) or background (true) colour. Quiet, no mask
  /// selected. Replaces an open picker without finishing it. With the type
  /// tool and a text draft, the foreground picker keeps the draft's style to
  /// restore on Cancel.
  void openPaletteColorPicker(bool background);
  /// The text colour of the draft (none: of new text) from
  /// `currentTextColor`. Quiet, no picker open, the type tool current.
  void openTextColorPicker();
  /// The colour of the edited effect of `kind` (black when the layer lacks
  /// it). Quiet, no picker open, an effect editor open.
  void openEffectColorPicker(LayerEffectKind kind);
  /// The colours of a filter edit. Quiet, no picker open, a filter edit of
  /// the kind that is not committing, starting from the colour in its
  /// settings. Dither and scanlines share the dark (false) and light (true)
  /// colours' picker; the rim light's is that of the light at `index`.
  void openGradientMapColorPicker(bool highlights);
  void openRimLightColorPicker(int index);
  void openDitherColorPicker(bool light);
  void openVignetteColorPicker();
  void openVolumetricLightColorPicker();
  /// A dialog's swatch named `title` of colour `current`; `change` hears
  /// each colour handed over. No picker open (busy or not).
  void openDialogColorPicker(const QString& title, const PaletteColor& current,
                             std::function<void(const PaletteColor&)> change);
  /// The colour the text picker starts from: without a draft the foreground
  /// colour; with one, the colour of the character at the selection's start
  /// (before the caret for an empty selection).
  PaletteColor currentTextColor() const;

  // ---- Following the picker ----
  /// Each writes the picked colour to the open picker's target when it is
  /// of its case; nothing otherwise.
  /// The effect's colour, through the effect editor.
  void applyPickerColorToEffect();
  /// The draft's selected text, for a text target or a foreground picker
  /// opened while typing; only while the type tool edits that draft.
  void applyPickerColorToText();
  /// Calls `dialogColorChange`.
  void applyPickerColorToDialog();
  /// Hands a filter colour's target the picked colour (`filterColorChange`).
  void applyPickerColorToFilter();

  // ---- Finishing ----
  /// Closes the picker and hands its target the colour: the picked one
  /// (`apply`) or the original. The foreground and background colours change
  /// only here, on OK and without a mask selected; Cancel of a picker opened
  /// while typing puts the draft's whole style back. Afterwards, with a text
  /// draft, the canvas is asked to take the keyboard back, also when no
  /// picker was open.
  void finishColorPicker(bool apply) override;

  // ---- The eyedropper ----
  /// The colour the document shows at the pixel holding (x, y), straight
  /// and on the 8-bit grid; none without a document, outside the canvas, for
  /// a point that is not finite, or where the composite is fully
  /// transparent. Only that pixel is composited (with what effects and
  /// adjustment layers around it need); nothing is kept between samples.
  std::optional<PaletteColor> sampleDocumentColor(QPointF point) const;
  /// With a picker open and a colour at `point`, moves the picker to it
  /// keeping the hue of a grey (and the saturation of black). No guard.
  void sampleIntoColorPicker(QPointF point);

signals:
  void colorPickerChanged();

private:
  /// The project is not busy and no brush stroke runs.
  bool isQuiet() const;
  /// Stores a new picker on `target` starting from `original`.
  void open(const ColorPickerTarget& target, const PaletteColor& original);
  /// The text draft's identifier the target's text writes go to, if any.
  std::optional<QUuid> textDraftTarget(const ColorPickerState& picker) const;
  /// The type tool is current and edits the draft `id`.
  bool typesInto(const QUuid& id) const;

  SessionCore& core_;
  ProjectBusy& busy_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  LayerChoice& layers_;
  ToolSettingsController& tools_;
  TextDraftController& texts_;
  EffectsController& effects_;
  AdjustmentEditController& adjustments_;
  ViewportController& viewport_;
  std::shared_ptr<ColorPickerState> colorPicker_;
};

} // namespace velmora
