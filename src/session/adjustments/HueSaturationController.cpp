/*
 * Runs a Hue/Saturation edit from opening to commit or cancel, with the eyedropper and targeted
 * drag that change its settings on the canvas. Every settings change goes through update, which
 * leaves one pending preview job; startPreview renders jobs one at a time on the pool and starts
 * the newest pending one when a render ends. The edit, its task and the pending job live in
 * AdjustmentEditController, while rendering_ and committing_ here guard against overlapping work.
 * Commit renders the original pixels again at full size and stores them only if its edit is still
 * the open one.
 */
#include "session/adjustments/HueSaturationController.h"

#include "model/export/ExportError.h"
#include "model/pixels/DeepMerge.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/HueSaturationJob.h"
#include "session/color/ColorPickerController.h"
#include "session/color/PickerHSB.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionComposite.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QPointer>

#include <algorithm>

namespace velmora {

namespace {

/// The least saturation (max − min) / max of a colour sampling accepts.
constexpr double leastUsableSaturation = 0.02;
/// Hue or saturation units per view point of a targeted drag.
constexpr double unitsPerPoint = 0.5;

// The ranges a targeted drag can pick, without master. Their order settles ties, as the first of
// equal weights wins.
constexpr ColorRange hueRanges[] = {ColorRange::reds,  ColorRange::yellows, ColorRange::greens,
                                    ColorRange::cyans, ColorRange::blues,   ColorRange::magentas};

double wrapped(double x) {
  // fmod keeps the sign of its argument, so -30 stays -30 and needs the added turn to become 330;
  // 390 becomes 30.
  const double r = std::fmod(x, 360.0);
  return r < 0 ? r + 360 : r;
}

/// The weight the colour cube gives `which` at `hue`: its band's, one minus
/// it for the edited range while invertRange is on.
double blendWeight(const HueSaturationSettings& settings, ColorRange which, double hue) {
  const bool inverted = settings.invertRange && which == settings.range;
  const HueBand band = settings.band(which);
  // The band's width measured forwards around the circle, so that bands across 0 work: from 315 to
  // 45 the difference is -270, which wraps to 90.
  const double total = wrapped(band.falloffEnd - band.falloffStart);
  // Ends that coincide, or lie a full turn apart, wrap to 0 and count as a band that holds every
  // hue.
  if (!(total > 0))
    return inverted ? 0 : 1;
  // For the band from 315 to 45, hue 10 lies 55 past the start and is inside, while hue 60 lies
  // 105 past it, more than 90, and is outside.
  if (wrapped(hue - band.falloffStart) > total)
    return inverted ? 1 : 0;
  const double weight = band.weight(hue);
  return inverted ? 1 - weight : weight;
}

} // namespace

HueSaturationController::HueSaturationController(EditorSession& session, QObject* parent)
    : QObject(parent), session_(session) {
  // Re-edited Hue/Saturation layers open on the rendered input, placed where
  // it lies; the edit captures no layer of the document.
  session.adjustmentEdits().editors.hueSaturation = [](const ImageLayer& input,
                                                       const HueSaturationSettings& settings) {
    auto edit = std::make_shared<HueSaturationEdit>(input, std::nullopt, input.transform);
    // Without a captured layer, commit has nothing to store into and only closes such an edit.
    edit->captured.reset();
    edit->settings = settings;
    return edit;
  };
}

void HueSaturationController::begin() {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  // One edit at a time: a second begin while one is open only beeps, if a beep handler is set.
  if (adjustments.hueSaturation() || !s.canEditLayerPixels(false)) {
    if (beep)
      beep();
    return;
  }
  // A gradient still being placed is applied first; the edit then opens on the pixels it left,
  // so its own commit is not dropped as made on a changed layer.
  if (s.gradient().gradientEdit()) {
    // The commit calls back later, when this controller may be gone; QPointer is then null.
    // Calling begin again repeats all the checks on the document as it is by then.
    QPointer<HueSaturationController> self(this);
    s.gradient().commitGradient([self] {
      if (self)
        self->begin();
    });
    return;
  }
  // A transform in progress is committed before the layer is read, so the edit opens on the
  // placement it leaves.
  s.transform().commitTransform();
  const std::optional<CanvasDocument>& document = s.document();
  const ImageLayer* active = s.layerSelection().activeLayer();
  if (!document || !active)
    return;
  // Only the id is carried across the GIF preparation. The layer is looked up again afterwards
  // instead of being read through the earlier pointer.
  const QUuid layerID = active->id;
  s.gifTimelines().prepareGIFFrameForEditing(layerID);
  const ImageLayer* layer = s.document()->layer(layerID);
  if (!layer)
    return;
  const ImageLayer captured = s.pixelCommit().editablePixels(*layer);
  if (!captured.asset || captured.asset->image.isNull())
    return;
  try {
    std::optional<SelectionClip> clip;
    if (s.document()->selection)
      clip = s.document()->selection->clip(s.document()->width, s.document()->height);
    auto edit = std::make_shared<HueSaturationEdit>(captured, std::move(clip),
                                                    displayedTransform(s, *layer));
    // The edit is published only once it is complete; a UserError thrown before this shows its
    // message and leaves no edit open.
    adjustments.setHueSaturation(std::move(edit));
  } catch (const UserError& error) {
    s.paint().setBrushError(error.message());
  }
}

void HueSaturationController::update(const HueSaturationSettings& settings, bool preview) {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  const std::shared_ptr<HueSaturationEdit> edit = adjustments.hueSaturation();
  if (!edit || committing_)
    return;
  // Compared before the new values are stored. The signal depends on a change, but the preview
  // below is requested even without one.
  const bool changed = edit->settings != settings || edit->preview != preview;
  edit->settings = settings;
  edit->preview = preview;
  if (changed)
    emit settingsChanged();
  // When the adjustment controller takes over the preview, nothing is rendered here.
  if (adjustments.previewAdjustmentEdit(preview))
    return;
  if (!edit->original)
    return;
  // With the preview off or settings that change nothing, the original pixels are the right
  // picture. The running task, the waiting job and the finished preview are all dropped, and the
  // new brush revision makes the view draw again. rendering_ stays set until the cancelled task
  // reports back.
  if (!preview || settings.isIdentity()) {
    if (adjustments.hueSaturationTask)
      adjustments.hueSaturationTask->cancel();
    adjustments.hueSaturationTask.reset();
    adjustments.hueSaturationPending.reset();
    edit->preparedPreview.reset();
    s.viewport().setBrushRevision(s.viewport().brushRevision() + 1);
    return;
  }
  HueSaturationJob job;
  // The deep source is preferred when there is one; otherwise the 8-bit preview source is used.
  job.image = edit->hdrPreviewSource ? *edit->hdrPreviewSource : edit->previewSource;
  job.settings = settings;
  job.selection = edit->selection;
  job.pixelToDocument = edit->previewPixelToDocument;
  // There is a single waiting place, and a newer job overwrites the older. If A is rendering while
  // B and then C arrive, B is never rendered and C follows A.
  adjustments.hueSaturationPending = std::move(job);
  startPreview(edit);
}

void HueSaturationController::startPreview(const std::shared_ptr<HueSaturationEdit>& edit) {
  AdjustmentEditController& adjustments = session_.adjustmentEdits();
  // Nothing starts for an edit that is no longer open, without a waiting job, or during another
  // render; in the last case the job waits for the completion handler below.
  if (adjustments.hueSaturation() != edit || !adjustments.hueSaturationPending || rendering_)
    return;
  const HueSaturationJob job = std::move(*adjustments.hueSaturationPending);
  adjustments.hueSaturationPending.reset();
  rendering_ = true;
  // The worker gets its own copy of the job, so later changes to the edit do not reach a render
  // under way.
  const QFuture<AdjustedPixels> future = runOnPool(*pool, [job] { return job.adjustedPixels(); });
  adjustments.hueSaturationTask = QFuture<void>(future);
  // A weak reference, so a running render does not keep a closed edit and its images alive.
  const std::weak_ptr<HueSaturationEdit> weak = edit;
  whenFinished(this, future, [this, weak](const QFuture<AdjustedPixels>& done) {
    EditorSession& s = session_;
    AdjustmentEditController& adjustments = s.adjustmentEdits();
    // Cleared first and for cancelled tasks too; if it stayed set, no later preview could start.
    rendering_ = false;
    // A task cancelled meanwhile was already let go of.
    const bool cancelled = done.isCanceled();
    if (!cancelled)
      adjustments.hueSaturationTask.reset();
    std::optional<QImage> image;
    if (!cancelled) {
      try {
        // result() rethrows what the worker threw, so its errors are reported here on the
        // controller's side.
        image = done.result().image;
      } catch (const UserError& error) {
        s.paint().setBrushError(error.message());
      } catch (const std::exception&) {
        s.paint().setBrushError(ExportError::render().message());
      }
    }
    const std::shared_ptr<HueSaturationEdit> edit = weak.lock();
    if (!edit || adjustments.hueSaturation() != edit)
      return;
    // Only while the edit still wants a preview: Preview may have been
    // switched off, or the settings become an identity, while this rendered.
    if (image && edit->preview && !edit->settings.isIdentity() && !committing_) {
      edit->preparedPreview = PixelImage(std::move(*image));
      s.viewport().setBrushRevision(s.viewport().brushRevision() + 1);
    }
    // Picks up the job that arrived during this render, and returns at once if there is none.
    startPreview(edit);
  });
}

void HueSaturationController::clearCanvasTools() {
  ToolSettingsController& tools = session_.toolSettings();
  tools.setHueSampleMode(std::nullopt);
  tools.setHueTargeting(false);
  // Drops a drag in progress too, so that further pointer moves no longer change settings.
  session_.adjustmentEdits().hueTargetDrag.reset();
}

void HueSaturationController::commit() {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  // committing_ is tested first, so a repeated commit does not reach the adjustment controller. A
  // re-edited adjustment layer ends there and needs no pixels rendered here.
  if (committing_ || adjustments.endAdjustmentEditing(true))
    return;
  const std::shared_ptr<HueSaturationEdit> edit = adjustments.hueSaturation();
  if (!edit)
    return;
  clearCanvasTools();
  // Preview work is dropped before the full render. A result that still arrives is ignored,
  // because the completion handler checks committing_.
  adjustments.hueSaturationPending.reset();
  if (adjustments.hueSaturationTask)
    adjustments.hueSaturationTask->cancel();
  adjustments.hueSaturationTask.reset();
  if (edit->settings.isIdentity() || !edit->original || !edit->captured) {
    // False, because the project has not been marked busy yet.
    finish(false);
    return;
  }
  // From here until the render ends, update, range sampling and new targeted drags do nothing, so
  // the settings being committed stay as they are.
  committing_ = true;
  emit settingsChanged();
  s.busyState().setProjectBusy(true);

  HueSaturationJob job;
  // The full-size original with its own mapping, not the reduced preview source, so the selection
  // falls on the right pixels.
  job.image = edit->original->image;
  job.settings = edit->settings;
  job.selection = edit->selection;
  job.pixelToDocument = edit->pixelToDocument;
  job.thumbnail = true;
  std::optional<PixelImage> deep;
  try {
    deep = mergeEditIntoDeep(edit->original->image, edit->original->raster.get(),
                             edit->original->deep);
  } catch (const UserError& error) {
    s.paint().setBrushError(error.message());
    // The project is already marked busy, so this early end has to release it as well.
    finish(true);
    return;
  }
  const QString name = edit->original->name;
  // Deep layers are rendered from their merged deep pixels. For 8-bit layers the asset is put
  // together here, with the full image standing in when no thumbnail was made.
  const QFuture<ImportedImage> future = runOnPool(*pool, [job, deep, name] {
    if (deep)
      return job.renderDeep(*deep, name);
    AdjustedPixels pixels = job.adjustedPixels();
    ImportedImage asset;
    asset.image = PixelImage(pixels.image);
    asset.thumbnail = PixelImage(pixels.thumbnail ? *pixels.thumbnail : pixels.image);
    asset.name = name;
    return asset;
  });
  const std::weak_ptr<HueSaturationEdit> weak = edit;
  whenFinished(this, future, [this, weak](const QFuture<ImportedImage>& done) {
    EditorSession& s = session_;
    const std::shared_ptr<HueSaturationEdit> edit = weak.lock();
    try {
      // Transform and mask are taken from the layer as it is now, so changes made to them during
      // the render are kept. The captured layer goes along as the state the pixels were rendered
      // from.
      const ImportedImage asset = done.result();
      // A cancelled edit (Esc, the tab closed) keeps the document as it was.
      if (edit && s.adjustmentEdits().hueSaturation() == edit && s.document())
        if (const ImageLayer* current = s.document()->layer(edit->layerID))
          s.pixelCommit().storePixelEdit(*edit->captured, asset, current->transform, current->mask,
                                         localized("Hue/Saturation"));
    } catch (const UserError& error) {
      s.paint().setBrushError(error.message());
    } catch (const std::exception&) {
      s.paint().setBrushError(ExportError::render().message());
    }
    // finish would close whichever edit is open. If this commit's edit was cancelled or replaced,
    // only the committing and busy states are released, and another open edit is left alone.
    if (edit && s.adjustmentEdits().hueSaturation() == edit)
      finish(true);
    else if (committing_) {
      committing_ = false;
      s.busyState().setProjectBusy(false);
      s.busyState().resumeProjectWaitersIfNotBusy();
    }
  });
}

// `wasBusy` says whether the caller had marked the project busy; releasing it also resumes the
// work that was waiting for it. Setting a null edit then closes this one, and the new brush
// revision redraws the canvas without the preview.
void HueSaturationController::finish(bool wasBusy) {
  EditorSession& s = session_;
  committing_ = false;
  if (wasBusy) {
    s.busyState().setProjectBusy(false);
    s.busyState().resumeProjectWaitersIfNotBusy();
  }
  s.adjustmentEdits().setHueSaturation(nullptr);
  s.viewport().setBrushRevision(s.viewport().brushRevision() + 1);
}

// Returns true only when an adjustment layer's edit was ended; closing an ordinary edit gives
// false. A commit still rendering is not waited for: its handler finds the edit gone, stores
// nothing and releases the busy state.
bool HueSaturationController::cancel() {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  if (adjustments.endAdjustmentEditing(false))
    return true;
  clearCanvasTools();
  if (adjustments.hueSaturation()) {
    adjustments.cancelHueSaturation();
    s.viewport().setBrushRevision(s.viewport().brushRevision() + 1);
  }
  return false;
}

std::optional<double> HueSaturationController::usableHue(QPointF point) const {
  const std::optional<PaletteColor> color = session_.colorPicking().sampleDocumentColor(point);
  if (!color)
    return std::nullopt;
  // Near-greys have no dependable hue. RGB 200, 198, 197 has a saturation of 3 / 200 = 0.015 and
  // is refused, while 200, 180, 180 has 0.1 and is accepted.
  const PickerHSB hsb = PickerHSB{}.fromRGB(*color);
  if (!(hsb.saturation > leastUsableSaturation))
    return std::nullopt;
  return hsb.hue;
}

void HueSaturationController::sampleHueRange(QPointF point) {
  const std::shared_ptr<HueSaturationEdit> edit = session_.adjustmentEdits().hueSaturation();
  const std::optional<HueSampleMode> mode = session_.toolSettings().hueSampleMode();
  if (!edit || !mode || committing_)
    return;
  // Changes are made to a copy, because update compares it with the edit's settings to tell
  // whether anything changed.
  HueSaturationSettings settings = edit->settings;
  // Master and Colorize skip the sampling altogether and end in the same beep as a colour without
  // a usable hue.
  const std::optional<double> hue =
      settings.range == ColorRange::master || settings.colorize ? std::nullopt : usableHue(point);
  if (!hue) {
    if (beep)
      beep();
    return;
  }
  HueBand band = settings.band(settings.range);
  switch (*mode) {
  case HueSampleMode::replace:
    // centered returns a new band, whereas include and exclude change this one in place.
    band = band.centered(*hue);
    break;
  case HueSampleMode::add:
    band.include(*hue);
    break;
  case HueSampleMode::remove:
    band.exclude(*hue);
    break;
  }
  settings.bands[settings.range] = band;
  update(settings, edit->preview);
}

bool HueSaturationController::beginHueTargetDrag(QPointF point) {
  AdjustmentEditController& adjustments = session_.adjustmentEdits();
  const std::shared_ptr<HueSaturationEdit> edit = adjustments.hueSaturation();
  // The edit is tested first in the chain, so a hue found here also proves that the edit exists
  // for the code below.
  const std::optional<double> hue =
      edit && session_.toolSettings().hueTargeting() && !edit->settings.colorize && !committing_
          ? usableHue(point)
          : std::nullopt;
  if (!hue) {
    if (beep)
      beep();
    return false;
  }
  HueSaturationSettings settings = edit->settings;
  // Reds remain the choice if every range has weight 0, since only a weight above `best` replaces
  // it.
  ColorRange picked = ColorRange::reds;
  double best = 0;
  for (const ColorRange range : hueRanges)
    if (const double weight = blendWeight(settings, range, *hue); weight > best) {
      best = weight;
      picked = range;
    }
  // find is used rather than operator[], which would add an empty entry to the settings just by
  // picking a range.
  const auto entry = settings.adjustments.find(picked);
  const RangeAdjustment shift =
      entry != settings.adjustments.end() ? entry->second : RangeAdjustment{};
  // The values at the start of the drag are kept, because each later move is measured from them.
  adjustments.hueTargetDrag = HueTargetDrag{picked, shift.hue, shift.saturation};
  settings.range = picked;
  update(settings, edit->preview);
  return true;
}

void HueSaturationController::updateHueTargetDrag(bool changeHue, double distance) {
  AdjustmentEditController& adjustments = session_.adjustmentEdits();
  const std::shared_ptr<HueSaturationEdit> edit = adjustments.hueSaturation();
  // Non-finite distances are turned away here, as std::clamp would pass a NaN on into the
  // settings.
  if (!edit || !adjustments.hueTargetDrag || !std::isfinite(distance))
    return;
  const HueTargetDrag drag = *adjustments.hueTargetDrag;
  HueSaturationSettings settings = edit->settings;
  RangeAdjustment& shift = settings.adjustments[drag.range];
  if (changeHue)
    shift.hue = std::clamp(drag.hue + distance * unitsPerPoint, -180.0, 180.0);
  else
    shift.saturation = std::clamp(drag.saturation + distance * unitsPerPoint, -100.0, 100.0);
  update(settings, edit->preview);
}

void HueSaturationController::endHueTargetDrag() {
  // The shifted values are already in the edit's settings, so only the starting values are
  // discarded.
  session_.adjustmentEdits().hueTargetDrag.reset();
}

} // namespace velmora
