// The adjustment and filter edits open in a session, and their change handlers.
#include "session/adjustments/AdjustmentEditController.h"

#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/LevelsSettings.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/LayerStackEdits.h"
#include "platform/Localization.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/Assign.h"
#include "session/core/ProjectBusy.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/tools/ToolSettingsController.h"

#include <QMetaObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace velmora {

// Creates adjustment layers and holds the state of the Levels, Hue/Saturation and filter edits.
// The setters store a value and emit its signal, those of plain values only on a real change.
// Setting the editing id does more: it numbers the request and queues editAdjustmentLayer, which
// fills adjustmentOriginal_ once the editor is open. The cancel methods first offer the work to
// endAdjustmentEditing and drop the edit themselves only when no re-edit is open.
AdjustmentEditController::AdjustmentEditController(SessionCore& core, LayerChoice& layers,
                                                   OpenEdits& opens, ProjectBusy& busy,
                                                   ToolSettingsController& tools,
                                                   ProjectSnapshotController& snapshots,
                                                   ViewportController& viewport,
                                                   CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), busy_(busy), tools_(tools),
      snapshots_(snapshots), viewport_(viewport), feedback_(feedback) {}

// ---- Adding adjustment layers ----

LayerAdjustment AdjustmentEditController::startingAdjustment(AdjustmentKind kind,
                                                             const CanvasDocument& document,
                                                             const PaletteColor& foreground,
                                                             const PaletteColor& background) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  adjustment.levels = LevelsSettings{};
  adjustment.curves = CurvesSettings{};
  const double width = document.width;
  const double height = document.height;
  // Kinds that are not listed get only the neutral Levels and Curves from above; their other
  // fields stay as LayerAdjustment constructs them.
  switch (kind) {
  case AdjustmentKind::gradientMap:
    adjustment.gradientMapSettings = GradientMapSettings{foreground, background, false};
    break;
  case AdjustmentKind::grain:
    adjustment.grainSettings = GrainSettings{25, 1.5, 50, QRandomGenerator::system()->generate()};
    break;
  case AdjustmentKind::addNoise:
    adjustment.noiseSeed = QRandomGenerator::system()->generate();
    break;
  case AdjustmentKind::progressiveBlur:
    adjustment.filterLayerSettings = FilterLayerSettings{};
    // In document pixels: a canvas of 800 by 600 gives a line from (400, 210) to (400, 600).
    adjustment.filterLayerSettings->progressiveStart = QPointF(width / 2, 0.35 * height);
    adjustment.filterLayerSettings->progressiveEnd = QPointF(width / 2, height);
    break;
  case AdjustmentKind::rgbSplit:
    adjustment.filterLayerSettings = FilterLayerSettings{};
    adjustment.filterLayerSettings->rgbSplitCenter = QPointF(width / 2, height / 2);
    // A canvas of 800 by 600 has a diagonal of 1000, so the reach is 500. The lower bound of 1
    // keeps the reach above zero on a tiny canvas.
    adjustment.filterLayerSettings->rgbSplitReach = std::max(std::hypot(width, height) / 2, 1.0);
    break;
  default:
    break;
  }
  return adjustment;
}

void AdjustmentEditController::addAdjustmentLayer(AdjustmentKind kind) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (opens_.transformEdit() || !core_.canBeginEdit() || !document ||
      document->layers.size() >= maximumLayerCount)
    return;
  const BrushSettings& brush = tools_.brushSettings();
  const QString title = localized(adjustmentKindTitle(kind).toUtf8().constData());

  ImageLayer layer = makeBlankLayer(title, document->width, document->height);
  layer.adjustment = startingAdjustment(
      kind, *document, PaletteColor{brush.red, brush.green, brush.blue}, tools_.backgroundColor());
  const ImageLayer* active = layers_.activeLayer();
  // An active folder becomes the parent itself; next to any other active layer the new one shares
  // that layer's parent, which may be none.
  if (active)
    layer.parentID = active->isGroup ? std::optional(active->id) : active->parentID;
  const qsizetype activeIndex = active ? document->indexOfLayer(active->id) : -1;
  // The list runs from bottom to top, so one past the active layer is directly above it: active
  // index 2 inserts at 3. Without an active layer, a list of five inserts at 5, its end.
  const qsizetype index = activeIndex >= 0 ? activeIndex + 1 : document->layers.size();
  const QUuid layerID = layer.id;
  const QString undoName = localized("New %1 Adjustment").arg(title);
  // The limits are tested on a copy of the list with the layer already in it, so a refusal leaves
  // the document, the active layer and any opacity edit as they were.
  LayerList result = document->layers;
  result.insert(index, layer);
  if (refusedByProjectLimits(feedback_, result, undoName))
    return;

  // Ends before the new group starts, so the opacity change does not become part of the step that
  // adds the layer.
  opens_.endOpacityEdit();
  const EditGroup group(core_, undoName);
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers.insert(index, layer); });
  // Comes after the insertion, when the parent folder already holds the new layer.
  if (layer.parentID)
    layers_.unfoldFolder(*layer.parentID);
  layers_.setActiveLayerID(layerID);
  // Every kind but Invert opens its settings right away.
  if (canReEdit(kind))
    setAdjustmentEditingID(layerID);
}

void AdjustmentEditController::setLevels(std::shared_ptr<LevelsEdit> value) {
  levels_ = std::move(value);
  // Runs once the new pointer is in place, so the idle check sees the edit as opened or closed,
  // and before listeners hear of it.
  busy_.resumeFileRequestsIfIdle();
  emit levelsChanged();
}

void AdjustmentEditController::setHueSaturation(std::shared_ptr<HueSaturationEdit> value) {
  hueSaturation_ = std::move(value);
  emit hueSaturationChanged();
}

void AdjustmentEditController::setAdjustmentEditingID(std::optional<QUuid> value) {
  const bool changed = assignChanged(adjustmentEditingID_, std::move(value));
  if (changed) {
    // A new request, or none: a render still running for the last one is
    // dropped when it arrives.
    ++request_;
    // While a re-edit is open its stored original is set, and no opening is queued. The queued
    // call carries its request number: if request 4 is withdrawn before its turn, the counter
    // stands at 5 and the call does nothing.
    if (adjustmentEditingID_ && !adjustmentOriginal_)
      QMetaObject::invokeMethod(
          this,
          [this, layerID = *adjustmentEditingID_, request = request_] {
            if (request == request_)
              editAdjustmentLayer(layerID);
          },
          Qt::QueuedConnection);
  }
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit adjustmentEditingIDChanged();
}

void AdjustmentEditController::setAdjustmentOriginal(std::optional<LayerAdjustment> value) {
  if (assignChanged(adjustmentOriginal_, std::move(value)))
    emit adjustmentOriginalChanged();
}

void AdjustmentEditController::setFilterEdit(std::shared_ptr<FilterEdit> value) {
  filterEdit_ = std::move(value);
  emit filterEditChanged();
}

void AdjustmentEditController::cancelLevels() {
  // True means a re-edit was open and has already been ended, editors included. What follows
  // handles only an edit that does not belong to an adjustment layer.
  if (endAdjustmentEditing(false))
    return;
  // A commit that runs ends the edit itself.
  if (levels_ && !levels_->committing)
    setLevels(nullptr);
}

void AdjustmentEditController::cancelHueSaturation() {
  if (endAdjustmentEditing(false))
    return;
  // Sampling and targeting are modes of the tools, not of the edit, so they have to be switched
  // off separately or they would outlast it.
  tools_.setHueSampleMode(std::nullopt);
  tools_.setHueTargeting(false);
  hueTargetDrag.reset();
  hueSaturationPending.reset();
  if (hueSaturationTask)
    hueSaturationTask->cancel();
  hueSaturationTask.reset();
  if (hueSaturation_)
    setHueSaturation(nullptr);
}

void AdjustmentEditController::cancelFilterEdit() {
  // Tested before the re-edit is ended, so an edit that is being applied stays open whichever way
  // it was opened.
  if (filterEdit_ && filterEdit_->committing)
    return;
  if (endAdjustmentEditing(false))
    return;
  if (filterEdit_)
    setFilterEdit(nullptr);
}

void AdjustmentEditController::setFilterSettings(FilterSettings value) {
  if (assignChanged(filterSettings_, std::move(value)))
    emit filterSettingsChanged();
}

void AdjustmentEditController::setLastFilter(std::optional<FilterKind> value) {
  if (assignChanged(lastFilter_, std::move(value)))
    emit lastFilterChanged();
}

void AdjustmentEditController::setPreparingDepth(bool value) {
  if (assignChanged(preparingDepth_, value))
    emit preparingDepthChanged();
}

} // namespace velmora
