// The magic wand's clicks.
#include "session/selection/SmartSelectionController.h"

#include "model/selection/DocumentSelection.h"
#include "model/selection/MagicWand.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "render/selection/SmartSelectionSample.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"

#include <QThreadPool>

#include <optional>

namespace velmora {

namespace {

/// What a wand click hands to its worker: plain values only.
struct WandJob {
  CanvasDocument document;
  CompositeDisplay display;
  std::optional<QUuid> activeLayerID;
  WandSettings settings;
  QPointF point;
};

/// The worker's outcome.
struct WandResult {
  /// The sample picture could be drawn; otherwise nothing happens.
  bool sampled = false;
  /// The outline; none when nothing matched or on an error.
  std::optional<QPainterPath> path;
  /// The message of a failure.
  std::optional<QString> error;
};

WandResult runWand(const WandJob& job) {
  WandResult result;
  const QImage sample = smartSelectionSample(job.document, job.display, job.activeLayerID,
                                             job.settings.sampleAllLayers);
  if (sample.isNull())
    return result;
  result.sampled = true;
  try {
    result.path = MagicWand::select(sample, job.settings.tolerance, int(job.settings.sampleSize),
                                    job.settings.contiguous, job.point.x(), job.point.y());
  } catch (const UserError& error) {
    result.error = error.message();
  }
  return result;
}

} // namespace

SmartSelectionController::SmartSelectionController(SessionCore& core, LayerChoice& layers,
                                                   BusyStateController& busy,
                                                   CanvasFeedback& feedback,
                                                   ToolSettingsController& tools,
                                                   SelectionController& selection,
                                                   SelectionEditController& edits, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), busy_(busy), feedback_(feedback),
      tools_(tools), selection_(selection), edits_(edits) {}

void SmartSelectionController::magicWand(QPointF point, SelectionMode mode) {
  // The edit guard covers a document, dialogs, strokes and a running wand.
  if (!core_.canEditDocument() || edits_.selectionMoveOrigin)
    return;
  const CanvasDocument& document = *core_.document();
  const double x = point.x(), y = point.y();
  // Written so that a coordinate that is not a number is off the canvas too.
  if (!(x >= 0 && x < document.width && y >= 0 && y < document.height))
    return;
  WandJob job{document, display ? display() : CompositeDisplay{}, layers_.activeLayerID(),
              tools_.wandSettings(), point};
  const QUuid documentID = document.id;
  busy_.setProjectBusy(true);
  const QFuture<WandResult> future =
      runOnPool(*QThreadPool::globalInstance(), [job = std::move(job)] { return runWand(job); });
  whenFinished(this, future, [this, documentID, mode](const QFuture<WandResult>& done) {
    busy_.setProjectBusy(false);
    WandResult result;
    try {
      result = done.result();
    } catch (...) {
      result = WandResult{};
    }
    const std::optional<CanvasDocument>& current = core_.document();
    if (current && current->id == documentID && result.sampled) {
      if (result.error)
        feedback_.reportError(*result.error);
      else if (result.path && mode == SelectionMode::replace)
        selection_.commitSelection(
            DocumentSelection{*result.path, tools_.selectionAntialiased(), 0},
            localized("Magic Wand"));
      else if (result.path)
        selection_.combineSelection(*result.path, mode, localized("Magic Wand"));
      else if (mode == SelectionMode::replace)
        selection_.deselect();
    }
    emit wandFinished();
  });
}

} // namespace velmora
