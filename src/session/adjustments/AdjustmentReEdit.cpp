// Reopening an adjustment layer in the editor of its kind, writing the editor's changes into the
// layer and ending the re-edit.
#include "session/adjustments/AdjustmentEditController.h"

#include "io/encoders/ImageExporter.h"
#include "model/document/CanvasDocument.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerHierarchy.h"
#include "model/pixels/ImportedImage.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>

namespace velmora {

// Carries a re-edit from its request to its end. An editing id without a stored original is a
// waiting request; editAdjustmentLayer renders what lies beneath the layer, and its completion
// handler opens the editor, stores the original and begins the edit group. With both fields set
// the re-edit is open: previewAdjustmentEdit writes the editor's settings into the layer, and
// endAdjustmentEditing writes the final ones and clears everything. filterSettingsOf and takenBack
// translate between the layer's fields and the filter editor's settings, so a field added to one
// usually needs its counterpart in the other.
AdjustmentEditors AdjustmentEditors::plain() {
  AdjustmentEditors editors;
  editors.filter = [](FilterKind kind, const ImageLayer& input, const FilterSettings& settings) {
    auto edit = std::make_shared<FilterEdit>();
    edit->layerID = input.id;
    edit->kind = kind;
    edit->settings = settings;
    return edit;
  };
  editors.levels = [](const ImageLayer& input, const LevelsSettings& settings) {
    auto edit = std::make_shared<LevelsEdit>();
    edit->layerID = input.id;
    edit->settings = settings;
    return edit;
  };
  editors.hueSaturation = [](const ImageLayer& input, const HueSaturationSettings& settings) {
    auto edit = std::make_shared<HueSaturationEdit>();
    edit->layerID = input.id;
    edit->settings = settings;
    return edit;
  };
  return editors;
}

namespace {

/// The filter settings a re-edited layer's filter edit starts with: the
/// engine's defaults under the layer's filter-layer settings, with every
/// adjustment value the filter dialog edits taken from the layer.
FilterSettings filterSettingsOf(const LayerAdjustment& adjustment) {
  // The base has to come first: the assignments below overwrite its curves, grain and other
  // fields, so the layer's own values win.
  FilterSettings settings = adjustment.defaultFilterLayerSettings().applyTo(FilterSettings{});
  settings.curves = adjustment.effectiveCurves();
  settings.exposure = adjustment.effectiveExposureSettings();
  settings.gradientMap = adjustment.effectiveGradientMapSettings();
  settings.grain = adjustment.effectiveGrainSettings();
  settings.blackWhite = adjustment.effectiveBlackWhiteSettings();
  settings.colorBalance = adjustment.effectiveColorBalanceSettings();
  // A layer that stores no radius opens at 10, one that stores 25 opens at 25. The same holds for
  // the fallbacks below; takenBack later writes the values of the layer's kind as explicit ones.
  settings.radius = adjustment.blurRadius.value_or(10);
  settings.angle = adjustment.motionAngle.value_or(0);
  settings.distance = adjustment.motionDistance.value_or(10);
  settings.amount = adjustment.noiseAmount.value_or(10);
  settings.gaussian = adjustment.noiseGaussian.value_or(false);
  settings.monochromatic = adjustment.noiseMonochromatic.value_or(false);
  return settings;
}

/// `original` with the fields a filter edit of its kind sets taken from
/// `settings`.
LayerAdjustment takenBack(LayerAdjustment original, const FilterSettings& settings) {
  // Starts from the layer's own filter-layer settings, so the cases that replace a single member,
  // such as the vignette or the lens, keep the other members.
  FilterLayerSettings layer = original.defaultFilterLayerSettings();
  switch (original.kind) {
  case AdjustmentKind::curves:
    original.curves = settings.curves;
    break;
  case AdjustmentKind::exposure:
    original.exposureSettings = settings.exposure;
    break;
  case AdjustmentKind::gradientMap:
    original.gradientMapSettings = settings.gradientMap;
    break;
  case AdjustmentKind::grain:
    original.grainSettings = settings.grain;
    break;
  case AdjustmentKind::blackWhite:
    original.blackWhiteSettings = settings.blackWhite;
    break;
  case AdjustmentKind::colorBalance:
    original.colorBalanceSettings = settings.colorBalance;
    break;
  case AdjustmentKind::addNoise:
    // The noise seed is not part of this exchange: the layer keeps the one it was created with, so
    // changing the amount does not draw a new one.
    original.noiseAmount = settings.amount;
    original.noiseGaussian = settings.gaussian;
    original.noiseMonochromatic = settings.monochromatic;
    break;
  case AdjustmentKind::gaussianBlur:
    original.blurRadius = settings.radius;
    break;
  case AdjustmentKind::motionBlur:
    original.motionAngle = settings.angle;
    original.motionDistance = settings.distance;
    break;
  case AdjustmentKind::progressiveBlur:
  case AdjustmentKind::bloomGlow:
  case AdjustmentKind::rgbSplit:
    // These kinds build the whole filter-layer value anew from the dialog's settings, unlike the
    // cases below, which change one member of the existing value.
    original.filterLayerSettings = FilterLayerSettings::fromFilterSettings(settings);
    break;
  case AdjustmentKind::vignette:
    layer.vignette = VignetteLayerSettings{settings.vignetteAmount,   settings.vignetteColor,
                                           settings.vignetteMidpoint, settings.vignetteRoundness,
                                           settings.vignetteFeather,  settings.vignetteHighlights};
    original.filterLayerSettings = layer;
    break;
  case AdjustmentKind::lensEffects:
    layer.lens = settings.lens;
    original.filterLayerSettings = layer;
    break;
  case AdjustmentKind::tonalContrast:
    layer.tonal =
        TonalLayerSettings{settings.tonalAmount, settings.tonalRadius, settings.tonalShadows,
                           settings.tonalMidtones, settings.tonalHighlights};
    original.filterLayerSettings = layer;
    break;
  case AdjustmentKind::sharpen:
    layer.sharpen = SharpenLayerSettings{settings.sharpenAmount, settings.sharpenRadius};
    original.filterLayerSettings = layer;
    break;
  case AdjustmentKind::reduceNoise:
    layer.reduceNoise = ReduceNoiseLayerSettings{
        settings.reduceNoiseLuminance, settings.reduceNoiseDetail, settings.reduceNoiseColor};
    original.filterLayerSettings = layer;
    break;
  // editedAdjustment handles these kinds itself and does not pass them here. They are listed so
  // that the switch names them, and return unchanged.
  case AdjustmentKind::hsv:
  case AdjustmentKind::levels:
  case AdjustmentKind::invert:
    break;
  }
  return original;
}

/// The snapshot with the layer `layerID` and everything drawn above it
/// hidden: only the layers beneath it keep their own visibility, folders
/// keep theirs. None when no record has the id or it holds no adjustment.
std::optional<ProjectSnapshot> inputSnapshot(ProjectSnapshot snapshot, const QUuid& layerID) {
  const QList<ProjectLayerRecord>& records = snapshot.manifest.layers;
  const auto found = std::find_if(records.begin(), records.end(),
                                  [&](const ProjectLayerRecord& r) { return r.id == layerID; });
  if (found == records.end() || !found->adjustment)
    return std::nullopt;
  QList<LayerHierarchy::Entry> entries;
  LayerHierarchy::entries(std::nullopt, 0, true, LayerHierarchy::RecordsByParent::group(records),
                          false, {}, entries);
  QSet<QUuid> beneath;
  // What counts as beneath follows from the order of the entries, which must run from bottom to
  // top. With A, B, X, C and X being edited, the set is A and B, so X and C are hidden below.
  for (const LayerHierarchy::Entry& entry : entries) {
    if (entry.layer.id == layerID)
      break;
    beneath.insert(entry.layer.id);
  }
  // Visibility is only ever taken away, so a hidden layer beneath stays hidden. Folders are passed
  // over because the edited layer can share a folder with layers beneath it, and hiding that
  // folder would remove them from the input.
  for (ProjectLayerRecord& record : snapshot.manifest.layers)
    if (!record.isFolder() && !beneath.contains(record.id))
      record.isVisible = false;
  return snapshot;
}

/// The rendered input and its thumbnail.
struct ReEditInput {
  PixelImage image;
  PixelImage thumbnail;
};

} // namespace

bool AdjustmentEditController::canReEdit(AdjustmentKind kind) const {
  if (kind == AdjustmentKind::invert)
    return false;
  if (kind == AdjustmentKind::levels)
    return bool(editors.levels);
  if (kind == AdjustmentKind::hsv)
    return bool(editors.hueSaturation);
  // A kind without a FilterKind has no filter editor to open, even when the filter entry is set.
  return filterKindOf(kind) && bool(editors.filter);
}

bool AdjustmentEditController::canRequestAdjustmentEdit(const QUuid& layerID) const {
  const ImageLayer* layer = core_.documentLayer(layerID);
  return layer && layer->adjustment && canReEdit(layer->adjustment->kind) &&
         !opens_.transformEdit() && core_.canBeginEdit();
}

bool AdjustmentEditController::requestAdjustmentEdit(const QUuid& layerID) {
  // The guard has to be asked before the id is set, because a waiting request itself closes it.
  if (!canRequestAdjustmentEdit(layerID))
    return false;
  setAdjustmentEditingID(layerID);
  return true;
}

void AdjustmentEditController::withdrawRequest(const QUuid& layerID) {
  // Once the original is stored the editor and the edit group are open, and clearing the id alone
  // would strand them; that state is left to endAdjustmentEditing.
  if (adjustmentEditingID_ == layerID && !adjustmentOriginal_)
    setAdjustmentEditingID(std::nullopt);
}

bool AdjustmentEditController::withdrawAdjustmentRequest() {
  if (!adjustmentEditingID_ || adjustmentOriginal_)
    return false;
  setAdjustmentEditingID(std::nullopt);
  return true;
}

void AdjustmentEditController::editAdjustmentLayer(const QUuid& layerID) {
  // The id may have changed since this call was queued, and an open re-edit must not be started a
  // second time.
  if (adjustmentEditingID_ != layerID || adjustmentOriginal_)
    return;
  // A request that can open nothing is put down at once: left standing it
  // would close the edit guard for good.
  if (levels_ || hueSaturation_ || filterEdit_)
    return withdrawRequest(layerID);
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer || !layer->adjustment || !canReEdit(layer->adjustment->kind))
    return withdrawRequest(layerID);
  std::optional<ProjectSnapshot> snapshot = snapshots_.makeProjectSnapshot();
  if (snapshot)
    snapshot = inputSnapshot(std::move(*snapshot), layerID);
  if (!snapshot)
    return withdrawRequest(layerID);

  // Copied now and compared when the render arrives. The id alone would not do: asking for the
  // same layer again gives the same id but a higher number.
  const std::uint64_t request = request_;
  // The job owns its snapshot, so edits made to the document while it renders do not reach it.
  const QFuture<ReEditInput> rendered =
      ImageExporter::shared().run([snapshot = std::move(*snapshot)] {
        ReEditInput input;
        input.image = ImageExporter::makeRaster(snapshot, false, false).image;
        input.thumbnail = PixelImage(makeThumbnail(input.image.image()));
        return input;
      });
  whenFinished(this, rendered, [this, layerID, request](const QFuture<ReEditInput>& done) {
    // A newer request, or the same one answered meanwhile: the render is dropped.
    if (request != request_ || adjustmentEditingID_ != layerID || adjustmentOriginal_)
      return;
    try {
      // result() rethrows what the job threw, which is why it is called inside the try block.
      const ReEditInput input = done.result();
      // The document may have changed during the render, so the layer is looked up afresh instead
      // of keeping the earlier pointer, and the opening conditions are tested again.
      const ImageLayer* current = core_.documentLayer(layerID);
      if (!current || !current->adjustment || !canReEdit(current->adjustment->kind) || levels_ ||
          hueSaturation_ || filterEdit_)
        return withdrawRequest(layerID);
      // A copy, since previews overwrite the adjustment in the layer and a cancel needs the values
      // from before them.
      const LayerAdjustment stored = *current->adjustment;
      ImportedImage asset;
      asset.image = input.image;
      asset.thumbnail = input.thumbnail;
      asset.name = QStringLiteral("Adjustment input");
      // openEditor can throw, so it runs before the original is stored: withdrawRequest in the
      // handlers below acts only while no original is set. The edit group opens last, so a failed
      // opening leaves no group behind.
      openEditor(stored, makePixelLayer(asset, 0, 0));
      setAdjustmentOriginal(stored);
      core_.beginEdit(localized("Edit %1 Adjustment")
                          .arg(localized(adjustmentKindTitle(stored.kind).toUtf8().constData())));
    } catch (const UserError& error) {
      withdrawRequest(layerID);
      feedback_.reportError(error.message());
    } catch (const std::exception&) {
      withdrawRequest(layerID);
      feedback_.reportError(ExportError::render().message());
    }
  });
}

void AdjustmentEditController::openEditor(const LayerAdjustment& adjustment,
                                          const ImageLayer& input) {
  switch (adjustment.kind) {
  case AdjustmentKind::levels:
    setLevels(editors.levels(input, adjustment.effectiveLevels()));
    return;
  case AdjustmentKind::hsv:
    setHueSaturation(editors.hueSaturation(input, effectiveHueSaturationSettings(adjustment)));
    return;
  default:
    // The filter kind and the filter entry are both used unchecked here. The caller's canReEdit
    // test on the same layer guarantees them, so a new caller has to make that test too.
    setFilterEdit(
        editors.filter(*filterKindOf(adjustment.kind), input, filterSettingsOf(adjustment)));
    return;
  }
}

std::optional<LayerAdjustment> AdjustmentEditController::editedAdjustment() const {
  if (!adjustmentOriginal_)
    return std::nullopt;
  // Starting from the stored settings keeps each field the open editor does not set, and the kind
  // with them.
  LayerAdjustment edited = *adjustmentOriginal_;
  switch (edited.kind) {
  case AdjustmentKind::invert:
    return edited;
  case AdjustmentKind::levels:
    if (!levels_)
      return std::nullopt;
    edited.levels = levels_->settings;
    return edited;
  case AdjustmentKind::hsv:
    // Without its editor there is nothing to read: a preview then reports false, and ending the
    // re-edit falls back to the stored settings.
    if (!hueSaturation_)
      return std::nullopt;
    edited.hsvSettings = hueSaturation_->settings;
    return edited;
  default:
    if (!filterEdit_)
      return std::nullopt;
    return takenBack(std::move(edited), filterEdit_->settings);
  }
}

bool AdjustmentEditController::previewAdjustmentEdit(bool preview) {
  if (!adjustmentEditingID_ || !adjustmentOriginal_)
    return false;
  const std::optional<LayerAdjustment> edited = editedAdjustment();
  if (!edited)
    return false;
  // With the preview off the layer shows its stored settings while the editor keeps its own, so
  // switching it on again writes those back.
  setLayerAdjustment(*adjustmentEditingID_, preview ? *edited : *adjustmentOriginal_);
  return true;
}

bool AdjustmentEditController::endAdjustmentEditing(bool commit) {
  if (!adjustmentEditingID_ || !adjustmentOriginal_)
    return false;
  const QUuid layerID = *adjustmentEditingID_;
  // Has to be read before the editors are closed below, because editedAdjustment takes the
  // settings from them. Should no editor be open, a commit keeps the stored settings.
  LayerAdjustment kept =
      commit ? editedAdjustment().value_or(*adjustmentOriginal_) : *adjustmentOriginal_;
  // Settings that grow the layer's record (curve points) past what a
  // project holds are not kept: the layer goes back to its settings before.
  if (const std::optional<CanvasDocument>& document = core_.document();
      document && kept != *adjustmentOriginal_) {
    // The limits are tested on a copy of the layer list holding the new settings. Unchanged
    // settings skip the test, so a cancel cannot be refused.
    LayerList result = document->layers;
    if (const qsizetype index = document->indexOfLayer(layerID); index >= 0) {
      result.edit(index).adjustment = kept;
      const QString undoName =
          localized("Edit %1 Adjustment")
              .arg(localized(adjustmentKindTitle(kept.kind).toUtf8().constData()));
      // A refusal only changes what is kept; the re-edit still ends, and the write below replaces
      // previewed settings with the stored ones.
      if (refusedByProjectLimits(feedback_, result, undoName))
        kept = *adjustmentOriginal_;
    }
  }
  // Belongs before endEdit, so that this last write falls into the group opened with the editor.
  setLayerAdjustment(layerID, kept);

  // Runs for every kind, not just Hue/Saturation; with nothing set, these resets have no effect.
  if (hueSaturationTask)
    hueSaturationTask->cancel();
  hueSaturationTask.reset();
  hueSaturationPending.reset();
  tools_.setHueSampleMode(std::nullopt);
  tools_.setHueTargeting(false);
  hueTargetDrag.reset();
  if (levels_)
    setLevels(nullptr);
  if (hueSaturation_)
    setHueSaturation(nullptr);
  if (filterEdit_)
    setFilterEdit(nullptr);

  // The group closes after the last write. The id is cleared last because its setter runs the idle
  // hook, and by then the editors, the group and the original are gone.
  core_.endEdit();
  setAdjustmentOriginal(std::nullopt);
  setAdjustmentEditingID(std::nullopt);
  // The request is a counter, so adding one gives a value that differs from the last and repeated
  // requests can be told apart.
  viewport_.setCanvasFocusRequest(viewport_.canvasFocusRequest() + 1);
  feedback_.redrawCanvas();
  return true;
}

void AdjustmentEditController::setLayerAdjustment(const QUuid& layerID,
                                                  const LayerAdjustment& adjustment) {
  const std::optional<CanvasDocument>& document = core_.document();
  // An invalid adjustment stops here, before any write, so the layer keeps what it has and the
  // canvas is not redrawn.
  if (!document || !adjustment.isValid())
    return;
  const qsizetype index = document->indexOfLayer(layerID);
  if (index < 0)
    return;
  // Equal settings make no document edit, for instance when a preview is switched off before
  // anything was changed. The canvas is redrawn either way.
  if (document->layers[index].adjustment != adjustment)
    core_.editDocument(QString(), [&](CanvasDocument& changed) {
      changed.layers.edit(index).adjustment = adjustment;
    });
  feedback_.redrawCanvas();
}

} // namespace velmora
