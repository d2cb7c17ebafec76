// The colour picker of a session: its openers, its live writes, its finish and the eyedropper.
#include "session/color/ColorPickerController.h"

#include "model/adjustments/FilterKind.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffects.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/color/ColorPickerState.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectBusy.h"
#include "session/core/SessionCore.h"
#include "session/effects/EffectsController.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// The collaborators are held by reference and not owned, so each must outlive this controller.
ColorPickerController::ColorPickerController(SessionCore& core, ProjectBusy& busy, OpenEdits& opens,
                                             CanvasFeedback& feedback, LayerChoice& layers,
                                             ToolSettingsController& tools,
                                             TextDraftController& texts, EffectsController& effects,
                                             AdjustmentEditController& adjustments,
                                             ViewportController& viewport, QObject* parent)
    : QObject(parent), core_(core), busy_(busy), opens_(opens), feedback_(feedback),
      layers_(layers), tools_(tools), texts_(texts), effects_(effects), adjustments_(adjustments),
      viewport_(viewport) {}

ColorPickerController::~ColorPickerController() = default;

void ColorPickerController::setColorPicker(std::shared_ptr<ColorPickerState> picker) {
  colorPicker_ = std::move(picker);
  emit colorPickerChanged();
}

bool ColorPickerController::isQuiet() const {
  return !busy_.isProjectBusy() && !opens_.isBrushStrokeRunning();
}

// Checks no guard itself: each opener refuses first. The picker is filled completely before
// setColorPicker announces it, so observers of the signal find its colour and text snapshot in
// place.
void ColorPickerController::open(const ColorPickerTarget& target, const PaletteColor& original) {
  auto picker = std::make_shared<ColorPickerState>(target, original);
  // A fresh value: a grey or black original opens with hue 0.
  picker->setHsb(PickerHSB{}.fromRGB(original));
  // A foreground picker counts as a text picker only under the type tool. The snapshot taken here
  // serves twice: Cancel restores the style from it, and textDraftTarget recognises a foreground
  // picker opened while typing by its presence.
  const bool snapshots =
      target.as<ColorPickerTarget::Text>() ||
      (target == ColorPickerTarget::palette(false) && tools_.tool() == NavigationTool::type);
  if (const std::optional<TextDraft>& draft = texts_.textDraft(); snapshots && draft)
    picker->setEditedText(ColorPickerState::EditedText{draft->id, draft->style});
  setColorPicker(std::move(picker));
}

// ---- Opening ----

void ColorPickerController::openPaletteColorPicker(bool background) {
  if (!isQuiet() || layers_.isMaskSelected())
    return;
  open(ColorPickerTarget::palette(background), tools_.paletteColor(background));
}

void ColorPickerController::openTextColorPicker() {
  if (!isQuiet() || colorPicker_ || tools_.tool() != NavigationTool::type)
    return;
  const std::optional<TextDraft>& draft = texts_.textDraft();
  // Without a draft the target carries no identifier. Live writes then find no draft to go to, and
  // finishColorPicker takes the missing identifier to mean the colour of new text.
  open(ColorPickerTarget::text(draft ? std::optional(draft->id) : std::nullopt),
       currentTextColor());
}

void ColorPickerController::openEffectColorPicker(LayerEffectKind kind) {
  if (!isQuiet() || colorPicker_ || !effects_.effectsEditing())
    return;
  open(ColorPickerTarget::effect(kind),
       effects_.effectEditTarget().color(kind).value_or(PaletteColor{0, 0, 0}));
}

void ColorPickerController::openGradientMapColorPicker(bool highlights) {
  const std::shared_ptr<FilterEdit>& edit = adjustments_.filterEdit();
  if (!isQuiet() || colorPicker_ || !edit || edit->kind != FilterKind::gradientMap ||
      edit->committing)
    return;
  const GradientMapSettings& map = edit->settings.gradientMap;
  open(ColorPickerTarget::gradientMap(highlights), highlights ? map.highlights : map.shadows);
}

void ColorPickerController::openVignetteColorPicker() {
  const std::shared_ptr<FilterEdit>& edit = adjustments_.filterEdit();
  if (!isQuiet() || colorPicker_ || !edit || edit->kind != FilterKind::vignette || edit->committing)
    return;
  open(ColorPickerTarget::vignette(), edit->settings.vignetteColor);
}

void ColorPickerController::openDitherColorPicker(bool light) {
  const std::shared_ptr<FilterEdit>& edit = adjustments_.filterEdit();
  if (!isQuiet() || colorPicker_ || !edit || edit->committing ||
      (edit->kind != FilterKind::dither && edit->kind != FilterKind::scanlines))
    return;
  const FilterSettings& s = edit->settings;
  // The target records only light or dark, not which filter it belongs to, so the kind of the open
  // edit decides which settings the start colour is read from.
  const PaletteColor& start = edit->kind == FilterKind::dither
                                  ? (light ? s.dither.light : s.dither.dark)
                                  : (light ? s.scanlines.light : s.scanlines.dark);
  open(ColorPickerTarget::dither(light), start);
}

void ColorPickerController::openVolumetricLightColorPicker() {
  const std::shared_ptr<FilterEdit>& edit = adjustments_.filterEdit();
  if (!isQuiet() || colorPicker_ || !edit || edit->committing ||
      edit->kind != FilterKind::volumetricLight)
    return;
  open(ColorPickerTarget::volumetricLight(), edit->settings.volumetric.color);
}

void ColorPickerController::openRimLightColorPicker(int index) {
  const std::shared_ptr<FilterEdit>& edit = adjustments_.filterEdit();
  // The order of the tests matters: the edit is known to exist and to be a rim light before its
  // list is measured, and the index is within the list before it is used below.
  if (!isQuiet() || colorPicker_ || !edit || edit->committing ||
      edit->kind != FilterKind::rimLight || index < 0 ||
      index >= edit->settings.rimLight.lights.size())
    return;
  open(ColorPickerTarget::rimLight(index), edit->settings.rimLight.lights[index].color);
}

void ColorPickerController::openDialogColorPicker(const QString& title, const PaletteColor& current,
                                                  std::function<void(const PaletteColor&)> change) {
  if (colorPicker_)
    return;
  // Stored only after the refusal above, so a refused call leaves the open dialog picker's
  // callback in place, and before open() notifies, so an observer that writes the colour at once
  // reaches the new callback.
  dialogColorChange = std::move(change);
  open(ColorPickerTarget::dialog(title), current);
}

PaletteColor ColorPickerController::currentTextColor() const {
  const std::optional<TextDraft>& draft = texts_.textDraft();
  if (!draft) {
    const BrushSettings& brush = tools_.brushSettings();
    return {brush.red, brush.green, brush.blue};
  }
  const TextDraft::Range& selection = draft->selection;
  // A selection of 3 characters at 5 looks at character 5. A bare caret at 5 looks at character 4,
  // the one before it, and a caret at 0 stays at 0.
  const std::int64_t position = selection.length >= 1
                                    ? selection.location
                                    : std::max<std::int64_t>(selection.location - 1, 0);
  // Colour runs take precedence over the style's own colour, and the first run that holds the
  // position wins. A run at 2 of length 3 holds positions 2, 3 and 4. The end is tested as a
  // difference, which avoids adding location and length.
  const LayerTextStyle& style = draft->style;
  if (style.colorRuns)
    for (const LayerTextColorRun& run : *style.colorRuns)
      if (position >= run.location && position - run.location < run.length)
        return {run.red, run.green, run.blue};
  return {style.red, style.green, style.blue};
}

// ---- Following the picker ----

bool ColorPickerController::typesInto(const QUuid& id) const {
  // Compares identifiers because the draft may have been closed or replaced since the picker
  // opened; a write must not land in a different draft.
  const std::optional<TextDraft>& draft = texts_.textDraft();
  return tools_.tool() == NavigationTool::type && draft && draft->id == id;
}

std::optional<QUuid> ColorPickerController::textDraftTarget(const ColorPickerState& picker) const {
  if (const auto* text = picker.target.as<ColorPickerTarget::Text>())
    return text->draftID;
  // The background picker never writes to text, and a foreground picker does so only with a
  // snapshot from its opening.
  if (picker.target == ColorPickerTarget::palette(false) && picker.editedText())
    return picker.editedText()->draftID;
  return std::nullopt;
}

void ColorPickerController::applyPickerColorToEffect() {
  // A copy of the pointer, so the picker stays alive even if the write below leads to colorPicker_
  // being replaced.
  const std::shared_ptr<ColorPickerState> picker = colorPicker_;
  if (!picker)
    return;
  if (const std::optional<LayerEffectKind> kind = picker->target.effectKind()) {
    const PaletteColor color = picker->pickedColor();
    effects_.setEffectColor(*kind, color.red, color.green, color.blue);
  }
}

void ColorPickerController::applyPickerColorToText() {
  const std::shared_ptr<ColorPickerState> picker = colorPicker_;
  if (!picker)
    return;
  const std::optional<QUuid> id = textDraftTarget(*picker);
  if (!id || !typesInto(*id))
    return;
  // Uses the draft's selection as it is now, not as it was when the picker opened.
  texts_.setTextColor(texts_.textDraft()->selection, picker->pickedColor());
  feedback_.refreshCanvasPreview();
}

void ColorPickerController::applyPickerColorToDialog() {
  const std::shared_ptr<ColorPickerState> picker = colorPicker_;
  if (!picker || !picker->target.as<ColorPickerTarget::Dialog>() || !dialogColorChange)
    return;
  // The callback may replace itself: it runs from a copy.
  const auto change = dialogColorChange;
  change(picker->pickedColor());
}

void ColorPickerController::applyPickerColorToFilter() {
  const std::shared_ptr<ColorPickerState> picker = colorPicker_;
  if (picker && picker->target.isFilterColor() && filterColorChange)
    filterColorChange(picker->target, picker->pickedColor());
}

// ---- Finishing ----

void ColorPickerController::finishColorPicker(bool apply) {
  // This copy keeps the picker alive once the member is cleared; the target and snapshot
  // references below point into it.
  const std::shared_ptr<ColorPickerState> picker = colorPicker_;
  // Closed first: the target's owners refuse edits while a picker is open.
  setColorPicker(nullptr);
  if (picker) {
    const ColorPickerTarget& target = picker->target;
    // Cancel takes the stored original rather than converting back from the picker's HSB value, so
    // no rounding can creep in.
    const PaletteColor color = apply ? picker->pickedColor() : picker->original;
    const std::optional<ColorPickerState::EditedText>& snapshot = picker->editedText();
    // Undoes the live writes of applyPickerColorToText. Does nothing without a snapshot, or when
    // the type tool no longer edits that draft.
    const auto restoreSnapshot = [&] {
      if (snapshot && typesInto(snapshot->draftID)) {
        texts_.restoreTextColor(snapshot->style);
        feedback_.refreshCanvasPreview();
      }
    };
    if (const auto* palette = target.as<ColorPickerTarget::Palette>()) {
      // The palette colour itself has not been touched while picking, so Cancel has only the
      // draft's text to put back.
      if (!apply)
        restoreSnapshot();
      else if (!layers_.isMaskSelected())
        tools_.setPaletteColor(palette->background, color);
    } else if (const std::optional<LayerEffectKind> kind = target.effectKind()) {
      // Runs for OK and Cancel alike: live writes may already have changed the effect, so Cancel
      // has to write the original over them.
      effects_.setEffectColor(*kind, color.red, color.green, color.blue);
    } else if (const auto* text = target.as<ColorPickerTarget::Text>()) {
      const std::optional<TextDraft>& draft = texts_.textDraft();
      // Two empty identifiers compare equal, so a picker for new text still applies while no draft
      // is open. If a draft was opened, closed or exchanged meanwhile, the comparison fails and
      // nothing is written.
      const std::optional<QUuid> current = draft ? std::optional(draft->id) : std::nullopt;
      if (tools_.tool() == NavigationTool::type && current == text->draftID) {
        if (!text->draftID) {
          // The colour of new text, and the foreground colour with it.
          if (apply) {
            // Each call stores a whole style, so the colour arrives in three steps: from black to
            // (1, 0.5, 0.25) the defaults pass through (1, 0, 0) and (1, 0.5, 0).
            LayerTextStyle defaults = tools_.textDefaults();
            defaults.red = color.red;
            tools_.setTextDefaults(defaults);
            defaults.green = color.green;
            tools_.setTextDefaults(defaults);
            defaults.blue = color.blue;
            tools_.setTextDefaults(defaults);
            // With a mask selected the text defaults still change, but the foreground colour stays
            // as it is.
            if (!layers_.isMaskSelected())
              tools_.setBrushColor(color);
          }
        } else if (!apply) {
          // The whole style is restored because the text may have held several colour runs, which
          // the single original colour could not bring back.
          restoreSnapshot();
        } else {
          texts_.setTextColor(draft->selection, color);
          feedback_.refreshCanvasPreview();
          if (!layers_.isMaskSelected())
            tools_.setBrushColor(color);
        }
      }
    } else if (target.as<ColorPickerTarget::Dialog>()) {
      // Taken out and cleared before the call: the callback may open another dialog picker, and
      // clearing afterwards would wipe the callback that one had just stored.
      const auto change = std::move(dialogColorChange);
      dialogColorChange = nullptr;
      if (change)
        change(color);
    } else if (target.isFilterColor()) {
      // Unlike the dialog callback, this one stays installed for later pickers.
      if (filterColorChange)
        filterColorChange(target, color);
    }
  }
  // The request is a counter; raising it by one gives a new value each time, so repeated requests
  // can be told apart.
  if (texts_.textDraft())
    viewport_.setCanvasFocusRequest(viewport_.canvasFocusRequest() + 1);
}

// ---- The eyedropper ----

std::optional<PaletteColor> ColorPickerController::sampleDocumentColor(QPointF point) const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return std::nullopt;
  const double x = point.x(), y = point.y();
  // Written so that a coordinate that is not a number fails too.
  if (!(x >= 0 && x < document->width && y >= 0 && y < document->height))
    return std::nullopt;
  // This format keeps its bytes in the order red, green, blue, alpha on every platform, which the
  // reads by index below rely on.
  QImage pixel(1, 1, QImage::Format_RGBA8888_Premultiplied);
  if (pixel.isNull())
    return std::nullopt;
  pixel.fill(Qt::transparent);
  // The point (12.7, 5.2) translates by (-12, -5), which puts document pixel (12, 5) onto the
  // bitmap's only pixel. A composite that throws yields no colour instead of passing the exception
  // to the caller.
  try {
    // The clip is the one pixel: only what reaches it is composited.
    DrawingContext context(pixel, QTransform::fromTranslate(-std::floor(x), -std::floor(y)));
    renderDocumentComposite(*document, context, display ? display() : CompositeDisplay{});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const uchar* bytes = pixel.constBits();
  const int alpha = bytes[3];
  if (alpha == 0)
    return std::nullopt;
  // Undoes the premultiplication: channel 64 at alpha 128 gives 0.5 before eightBitLevel. A
  // channel above alpha is capped so the ratio cannot exceed 1, and the zero test above rules out
  // a division by zero.
  const auto straight = [alpha](int channel) {
    return PaletteColor::eightBitLevel(double(std::min(channel, alpha)) / alpha);
  };
  return PaletteColor{straight(bytes[0]), straight(bytes[1]), straight(bytes[2])};
}

void ColorPickerController::sampleIntoColorPicker(QPointF point) {
  const std::shared_ptr<ColorPickerState> picker = colorPicker_;
  if (!picker)
    return;
  if (const std::optional<PaletteColor> color = sampleDocumentColor(point)) {
    // Converts starting from the picker's current value, where open() starts from a fresh one.
    // That is what lets a sampled grey keep the current hue.
    PickerHSB hsb = picker->hsb();
    picker->setHsb(hsb.fromRGB(*color));
  }
}

} // namespace velmora
